/*
 * Prints rows of digits growing to 12345 and shrinking back to 1.
 */
#include <cstdio>

int main()
{
    int n, k;
    for (n = 1; n <= 5; n++) {
        for (k = 1; k <= n; k++)
            printf("%d", k);
        printf("\n");
    }
    for (n = 4; n > 0; n--) {
        // The row 12345 has already ended its line, so 1234 needs no newline before it.
        if (n < 4)
            printf("\n");
        for (k = 1; k <= n; k++)
            printf("%d", k);
    }
    return 0;
}
