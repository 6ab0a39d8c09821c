/*
 * Shows a menu until 2 is chosen; 1 greets, another number gets an error message, and both wait
 * for a key.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    int izbor;
    do {
        puts("1 - Pozdrav");
        printf("2 - Izlaz iz programa");
        scanf("%d", &izbor);
        if (izbor == 1) {
            printf("Dobar dan!");
            _getch();
        } else if (izbor != 2) {
            printf("Pogresan izbor!");
            _getch();
        }
    } while (izbor != 2);
    return 0;
}
