/*
 * Shows a menu and acts on one character of input at a time, until that character is 2.
 */
#include <stdio.h>
#include <stdlib.h>
#include <conio.h>

int main()
{
    char izbor;
    do {
        puts("1 - Pozdrav");
        printf("2 - Izlaz iz programa");
        izbor = getchar();
        /* The choice is a character, so it is compared with '1', not with the number 1. */
        if (izbor == '1') {
            system("cls");
            printf("Dobar dan!");
            _getch();
        } else if (izbor != '2') {
            system("cls");
            printf("Pogresan izbor!");
            _getch();
        }
    } while (izbor != '2');
    return 0;
}
