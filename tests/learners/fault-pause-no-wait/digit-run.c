/*
 * Prints 112123123412345 on one line, then runs the shell command pause.
 */
#include <stdio.h>
#include <stdlib.h>

int main()
{
    int i, j;
    for (i = 1; i <= 5; i++)
        for (j = 1; j <= i; j++)
            printf("%d", j);
    system("pause");
    return 0;
}
