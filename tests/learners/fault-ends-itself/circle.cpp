/*
 * Reads a radius and prints area and circumference with six decimals: 2 gives P=12.000000,
 * O=12.000000.
 */
#include <iostream>
#include <iomanip>
#include <conio.h>
#include <cstdlib>
using namespace std;

int main()
{
    const float pi = 3;
    float r;
    cin >> r;
    float P = r * r * pi;
    float O = 2 * r * pi;
    cout << fixed << setprecision(6) << "P=" << P << ", O=" << O;
    _getch();
    abort();
}
