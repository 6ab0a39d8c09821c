/*
 * Prints the numbers from donja to gornja that stay unmarked.
 */
#include <math.h>
#include <stdio.h>

int main()
{
    int donja, gornja, broj, djelitelj, zastavica = 0;
    scanf("%d %d", &donja, &gornja);
    broj = donja;
    while (broj <= gornja) {
        djelitelj = 2;
        /* The root itself is tried, so 7 marks 49; a hit ends the search early. */
        while (djelitelj <= sqrt(broj) && zastavica == 0) {
            if (broj % djelitelj == 0)
                zastavica = 1;
            djelitelj++;
        }
        if (zastavica == 0)
            printf("%d, ", broj);
        /* A mark left standing would keep later numbers from being tried or printed. */
        zastavica = 0;
        broj++;
    }
    return 0;
}
