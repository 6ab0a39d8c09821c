/*
 * Prints the numbers from a to b for which no tried divisor clears prost.
 */
#include <math.h>
#include <stdio.h>

int main()
{
    int a, b, n, d, prost;
    scanf("%d %d", &a, &b);
    n = a;
    do {
        prost = 1;
        d = 2;
        do {
            if (n % d == 0) {
                prost = 0;
                /* One divisor settles it: 15 stops at 3. */
                break;
            }
            d++;
        } while (d <= sqrt(n));
        if (prost == 1)
            printf("%d, ", n);
        n++;
    } while (n <= b);
    return 0;
}
