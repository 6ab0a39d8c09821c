/*
 * Reads two integers, prints the sum that fZbroj returns, then waits for a key.
 */
#include <iostream>
#include <conio.h>
using namespace std;

int fZbroj(int, int);

int main()
{
    int a, b;
    cin >> a >> b;
    cout << fZbroj(a, b);
    _getch();
}

int fZbroj(int a, int b)
{
    int zbroj = a + b;
    return zbroj;
}
