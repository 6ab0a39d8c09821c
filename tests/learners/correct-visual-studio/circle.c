/*
 * Prints a circle's area and circumference with pi taken as 3, then waits for a key.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    float pi = 3;
    float r, P, O;

    scanf_s("%f", &r);
    P = r * r * pi;
    O = 2 * r * pi;
    printf_s("P=%f, O=%f", P, O);
    _getch();
    return 0;
}
