/*
 * Prints five centred rows that count up to the row number and back down: row 3 is two spaces and
 * 12321.
 */
#include <iostream>
using namespace std;

int main()
{
    for (int i = 1; i <= 5; i++) {
        for (int j = 1; j <= 5 - i; j++)
            cout << " ";
        for (int j = 1; j <= i; j++)
            cout << j;
        for (int j = i - 1; j > 0; j--)
            cout << j;
        cout << endl;
    }
    return 0;
}
