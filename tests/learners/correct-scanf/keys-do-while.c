/*
 * Reads numbers until one is neither 1 nor 2; a 3 still gets its message before the loop ends.
 */
#include <stdio.h>

int main()
{
    int tipka;
    do {
        scanf("%d", &tipka);
        if (tipka == 1)
            puts("Pritisnuli ste tipku 1");
        if (tipka == 2)
            puts("Pritisnuli ste tipku 2");
        if (tipka == 3)
            puts("Pritisnuli ste tipku 3");
    } while (tipka == 1 || tipka == 2);
    return 0;
}
