/*
 * Prints the numbers from od to dokle that have no divisor between 2 and half their value.
 */
#include <stdio.h>

int main()
{
    int od, dokle, broj, djelitelj, nadjen = 0;
    scanf("%d %d", &od, &dokle);
    broj = od;
    while (broj <= dokle) {
        djelitelj = 2;
        while (djelitelj <= broj / 2) {
            /* 9 stops at divisor 3 and is not printed; 7 tries 2 and 3, then is. */
            if (broj % djelitelj == 0) {
                nadjen = 1;
                break;
            }
            djelitelj++;
        }
        if (nadjen == 0)
            printf("%d, ", broj);
        /* Without this reset, one number with a divisor would keep all later ones from being
           printed. */
        nadjen = 0;
        broj++;
    }
    return 0;
}
