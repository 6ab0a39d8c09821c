/*
 * Walks n from a to b, with f marking that a divisor was found for the current n.
 */
#include <stdio.h>

int main()
{
    int a, b, n, d, f = 0;
    scanf("%d %d", &a, &b);
    n = a;
    while (n <= b) {
        d = 2;
        while (d <= n / 2) {
            if (n % d == 0) {
                f = 1;
                break;
            }
        }
        if (f == 0)
            printf("%d, ", n);
        f = 0;
        n++;
    }
    return 0;
}
