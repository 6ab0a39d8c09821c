/*
 * Prints the area and circumference for a radius, with pi taken as 3.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    float pi = 3;
    float r, P, O;

    scanf("%f", &r);
    P = r * r * pi;
    O = 2 * r * pi;
    printf("P=%f, O=%f", P, O);
    _getch();
    return 0;
}
