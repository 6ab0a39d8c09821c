/*
 * Repeats a two-item menu until 2 is entered, clearing the screen before each reply.
 */
#include <iostream>
#include <Windows.h>
#include <conio.h>
using namespace std;

int main()
{
    int izbor;
    do {
        cout << "1 - Pozdrav" << endl;
        cout << "2 - Izlaz iz programa";
        cin >> izbor;
        if (izbor == 1) {
            system("cls");
            cout << "Dobar dan!";
            _getch();
        } else if (izbor != 2) {
            system("cls");
            cout << "Pogresan izbor!";
            // This message goes after one second, without a key, unlike the greeting.
            Sleep(1000);
        }
    } while (izbor != 2);
    return 0;
}
