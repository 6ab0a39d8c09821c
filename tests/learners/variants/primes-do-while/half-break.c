/*
 * Prints the numbers from od to dokle for which trial division finds no divisor.
 */
#include <stdio.h>

int main()
{
    int od, dokle, broj, djelitelj, nadjen = 0;
    scanf("%d %d", &od, &dokle);
    broj = od;
    do {
        djelitelj = 2;
        do {
            if (broj % djelitelj == 0) {
                nadjen = 1;
                break;
            }
            djelitelj++;
        } while (djelitelj <= broj / 2);
        if (nadjen == 0)
            printf("%d, ", broj);
        /* Cleared for the next number, since nadjen is initialised only once, outside the loop. */
        nadjen = 0;
        broj++;
    } while (broj <= dokle);
    return 0;
}
