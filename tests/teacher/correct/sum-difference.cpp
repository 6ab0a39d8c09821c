/*
 * Reads two integers and prints their sum and difference, or exits with 1 on bad input.
 */
#include <iostream>
#include <conio.h>
using namespace std;

int main()
{
    int a, b;
    cout << "Unesi dva broja: ";
    if (!(cin >> a >> b)) {
        cerr << "Neispravan unos." << endl;
        return 1;
    }
    cout << "Zbroj: " << a + b << endl;
    cout << "Razlika: " << a - b << endl;
    getch();
    return 0;
}
