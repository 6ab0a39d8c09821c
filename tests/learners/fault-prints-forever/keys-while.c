/*
 * Reads a number; one other than 1 or 2 skips the loop and prints nothing.
 */
#include <stdio.h>

int main()
{
    int n;
    scanf("%d", &n);
    while (n == 1 || n == 2) {
        if (n == 1)
            puts("Pritisnuli ste tipku 1");
        else
            puts("Pritisnuli ste tipku 2");
    }
    return 0;
}
