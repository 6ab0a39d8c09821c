/*
 * Prints the numbers from 1 to 100, one a line, and then the counter itself.
 */
#include <stdio.h>

int main()
{
    int i;
    for (i = 1; i <= 100; i++)
        printf("%d\n", i);
    /* i is 101 here, the value that ended the loop. */
    printf("%d", i);
    return 0;
}
