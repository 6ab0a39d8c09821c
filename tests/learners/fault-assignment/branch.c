/*
 * Reads a number, prints a message and waits for a key.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    int broj;
    scanf("%d", &broj);
    if (broj = 1)
        printf("Pritisnuli ste tipku 1");
    else
        printf("Pritisnuli ste tipku 2");
    _getch();
    return 0;
}
