/*
 * Prints the numbers from a to b that trial division leaves unmarked.
 */
#include <stdio.h>

int main()
{
    int a, b, n, d, f;
    scanf("%d %d", &a, &b);
    n = a;
    do {
        f = 0;
        d = 2;
        do {
            if (n % d == 0) {
                f = 1;
                break;
            }
            /* 7 goes through 2 to 6, while 9 breaks off at 3. */
            d++;
        } while (d < n);
        if (f == 0)
            printf("%d, ", n);
        n++;
    } while (n <= b);
    return 0;
}
