/*
 * Prints area and circumference through %f: radius 2 gives P=12.000000, O=12.000000.
 */
#include <iostream>
#include <conio.h>
using namespace std;

void main()
{
    float pi = 3;
    float r, P, O;
    cin >> r;
    P = r * r * pi;
    O = 2 * r * pi;
    printf("P=%f, O=%f", P, O);
    _getch();
}
