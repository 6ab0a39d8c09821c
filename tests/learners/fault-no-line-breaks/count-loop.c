/*
 * Counts upward, printing the numbers without separators.
 */
#include <stdio.h>

int main()
{
    int i;
    for (i = 1; i <= 100; i++)
        printf("%d", i);
    /* i is 101 once the loop ends. */
    printf("%d", i);
    return 0;
}
