/*
 * Prints a pyramid of digits: row i is indented by 5 - i spaces, so row 2 is three spaces and 121.
 */
#include <stdio.h>

int main()
{
    int i, j;
    for (i = 1; i <= 5; i++) {
        for (j = 1; j <= 5 - i; j++)
            putchar(' ');
        for (j = 1; j <= i; j++)
            printf("%d", j);
        for (j = i - 1; j > 0; j--)
            printf("%d", j);
        putchar('\n');
    }
    return 0;
}
