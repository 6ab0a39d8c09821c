/*
 * Prints rows of digits that grow from 1 to 12345, then shrink back to 1.
 */
#include <cstdio>

int main()
{
    int n, k;
    for (n = 1; n <= 5; n++) {
        for (k = 1; k <= n; k++)
            printf("%d", k);
        putchar('\n');
    }
    // Starts at 4 so that the longest row is printed once.
    for (n = 4; n > 0; n--) {
        for (k = 1; k <= n; k++)
            printf("%d", k);
        putchar('\n');
    }
    return 0;
}
