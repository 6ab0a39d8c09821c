/*
 * Shows a menu until 2 is read: 1 brings a greeting, any other number an error message.
 */
#include <stdio.h>
#include <stdlib.h>
#include <conio.h>

int main()
{
    int izbor;
    do {
        puts("1 - Pozdrav");
        printf("2 - Izlaz iz programa");
        scanf("%d", &izbor);
        if (izbor == 1) {
            system("cls");
            printf("Dobar dan!");
            /* Holds the message until a key is pressed, before the menu is printed again. */
            _getch();
        }
        if (izbor != 1 && izbor != 2) {
            system("cls");
            printf("Pogresan izbor!");
            _getch();
        }
    } while (izbor != 2);
    return 0;
}
