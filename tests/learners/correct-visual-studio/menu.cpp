/*
 * Shows a menu in a console with its own title and colours until 2 is chosen; 1 brings a greeting,
 * any other number an error message.
 */
#include "pch.h"
#include <iostream>
#include <conio.h>
using namespace std;

void clear_screen()
{
    system("CLS");
}

int read_key()
{
    return _getch();
}

// Drops the key that read_key returns, as only the wait matters here.
void wait_for_key()
{
    read_key();
}

int main()
{
    system("title Izbornik");
    system("color 0A");
    int izbor;
    do {
        cout << "1 - Pozdrav" << endl;
        cout << "2 - Izlaz iz programa";
        cin >> izbor;
        if (izbor == 1) {
            clear_screen();
            cout << "Dobar dan!";
            // Without this wait the next menu would follow the message at once.
            wait_for_key();
        } else if (izbor != 2) {
            clear_screen();
            cout << "Pogresan izbor!";
            wait_for_key();
        }
    } while (izbor != 2);
    return 0;
}
