/*
 * Shows a menu, takes the choice as a single character and repeats until that character is 2.
 */
#include <iostream>
#include <cstdlib>
#include <conio.h>
using namespace std;

int main()
{
    char izbor;
    do {
        cout << "1 - Pozdrav" << endl;
        cout << "2 - Izlaz iz programa";
        cin.get(izbor);
        if (izbor == '1') {
            system("cls");
            cout << "Dobar dan!";
            // Holds the message until a key is pressed, before the loop prints the menu again.
            _getch();
        } else if (izbor != '2') {
            system("cls");
            cout << "Pogresan izbor!";
            _getch();
        }
    } while (izbor != '2');
    return 0;
}
