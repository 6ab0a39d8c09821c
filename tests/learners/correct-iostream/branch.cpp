/*
 * Prints one message for 1, another for any other number, then waits for a key.
 */
#include <iostream>
#include <conio.h>
using namespace std;

int main()
{
    int n;
    cin >> n;
    if (n == 1) {
        cout << "Pritisnuli ste tipku 1";
    } else {
        cout << "Pritisnuli ste tipku 2";
    }
    _getch();
    return 0;
}
