/*
 * Prints the numbers from a to b that trial division leaves unflagged.
 */
#include <stdio.h>

int main()
{
    int a, b, i, j, flag = 0;
    scanf("%d %d", &a, &b);
    i = a;
    do {
        j = 2;
        do {
            if (i % j == 0) {
                flag = 1;
                break;
            }
            /* The limit includes equality for squares: 25 is flagged only when j reaches 5. */
            j++;
        } while (j * j <= i);
        if (flag == 0)
            printf("%d, ", i);
        flag = 0;
        i++;
    } while (i <= b);
    return 0;
}
