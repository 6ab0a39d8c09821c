/*
 * Stores the runs 1, 12, 123, 1234 and 12345 in one array, then prints its 15 digits unseparated.
 */
#include <stdio.h>
#include <stdlib.h>

int main()
{
    int *znamenke = malloc(175000000 * sizeof(int));
    int i, j, n = 0;
    for (i = 1; i <= 5; i++)
        for (j = 1; j <= i; j++)
            znamenke[n++] = j;
    for (i = 0; i < n; i++)
        printf("%d", znamenke[i]);
    return 0;
}
