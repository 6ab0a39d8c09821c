/*
 * Names each 1, 2 or 3 it reads and stops at the first number other than 1 or 2, so 3 is named and
 * then ends the loop.
 */
#include <iostream>
using namespace std;

int main()
{
    int x;
    do {
        cin >> x;
        switch (x) {
        case 1:
            cout << "Pritisnuli ste tipku 1\n";
            break;
        case 2:
            cout << "Pritisnuli ste tipku 2\n";
            break;
        case 3:
            cout << "Pritisnuli ste tipku 3\n";
            break;
        }
    } while (x == 1 || x == 2);
    return 0;
}
