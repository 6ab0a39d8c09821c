/*
 * Prints the numbers from donja to gornja that no divisor marks.
 */
#include <stdio.h>

int main()
{
    int donja, gornja, broj, djelitelj, zastavica;
    scanf("%d %d", &donja, &gornja);
    broj = donja;
    while (broj <= gornja) {
        zastavica = 0;
        djelitelj = 2;
        /* Above half of a positive broj only broj itself divides it, so 7 tries just 2 and 3. */
        while (djelitelj <= broj / 2) {
            if (broj % djelitelj == 0)
                zastavica = 1;
            djelitelj++;
        }
        if (zastavica == 0)
            printf("%d, ", broj);
        broj++;
    }
    return 0;
}
