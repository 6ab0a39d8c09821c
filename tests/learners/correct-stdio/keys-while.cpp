/*
 * Names each 1 or 2 it reads and ends at the first other number, which gets no message.
 */
#include <cstdio>

int main()
{
    int n;
    scanf("%d", &n);
    while (n == 1 || n == 2) {
        if (n == 1)
            puts("Pritisnuli ste tipku 1");
        if (n == 2)
            puts("Pritisnuli ste tipku 2");
        scanf("%d", &n);
    }
    return 0;
}
