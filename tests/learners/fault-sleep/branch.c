/*
 * Reports which branch the number took, then stays ten seconds.
 */
#include <stdio.h>
#include <unistd.h>

int main()
{
    int broj;
    scanf("%d", &broj);
    if (broj == 1)
        printf("Pritisnuli ste tipku 1");
    else
        printf("Pritisnuli ste tipku 2");
    /* Without the flush, buffered text could stay unseen through the sleep. */
    fflush(stdout);
    sleep(10);
    return 0;
}
