/*
 * Prints 1, 12, 123, 1234 and 12345 run together on one line.
 */
#include <cstdio>

int main()
{
    for (int n = 1; n <= 5; n++)
        for (int k = 1; k <= n; k++)
            printf("%d", k);
    return 0;
}
