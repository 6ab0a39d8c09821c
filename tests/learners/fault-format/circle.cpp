/*
 * Prints area and circumference in the default stream format: 2 gives P=12, O=12.
 */
#include <iostream>
#include <conio.h>
using namespace std;

int main()
{
    float r, pi = 3;
    cin >> r;
    cout << "P=" << r * r * pi << ", O=" << 2 * r * pi;
    _getch();
    return 0;
}
