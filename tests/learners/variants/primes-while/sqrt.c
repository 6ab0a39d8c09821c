/*
 * Prints the numbers from a to b that keep f at 0.
 */
#include <math.h>
#include <stdio.h>

int main()
{
    int a, b, n, d, f;
    scanf("%d %d", &a, &b);
    n = a;
    while (n <= b) {
        /* Set anew so that the mark on 10 does not carry over to 11. */
        f = 0;
        d = 2;
        while (d <= sqrt(n)) {
            if (n % d == 0)
                f = 1;
            d++;
        }
        if (f == 0)
            printf("%d, ", n);
        n++;
    }
    return 0;
}
