/*
 * Tries divisors on each number from donja up to gornja and prints those for which f stayed 0.
 */
#include <cstdio>

int main()
{
    int donja, gornja, n, d, f = 0;
    scanf("%d %d", &donja, &gornja);
    n = donja;
    do {
        d = 2;
        do {
            if (n % d == 0)
                f = 1;
            d++;
        } while (d <= n / 2 && f == 0);
        if (f == 0)
            printf("%d, ", n);
        // Cleared so that a divisor found for one number does not count against the next.
        f = 0;
        n++;
    } while (n <= gornja);
    return 0;
}
