/*
 * Prints the numbers from x to y for which nasao stays 0.
 */
#include <stdio.h>

int main()
{
    int x, y, n, d, nasao = 0;
    scanf("%d%d", &x, &y);
    n = x;
    while (n <= y) {
        d = 2;
        while (d <= n / 2 && nasao == 0) {
            if (n % d == 0)
                nasao = 1;
            d = d + 1;
        }
        if (nasao == 0)
            printf("%d, ", n);
        /* Left at 1, it would skip the search and the printing for later numbers. */
        nasao = 0;
        n = n + 1;
    }
    return 0;
}
