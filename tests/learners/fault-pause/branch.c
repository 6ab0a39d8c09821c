/*
 * Reports key 1 for input 1 and key 2 for another number.
 */
#include <stdio.h>
#include <stdlib.h>

int main()
{
    int n;
    scanf("%d", &n);
    if (n == 1)
        printf("Pritisnuli ste tipku 1");
    else
        printf("Pritisnuli ste tipku 2");
    system("pause");
    return 0;
}
