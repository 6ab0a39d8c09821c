/*
 * Prints a greeting and keeps the console open until a key is pressed.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    printf("Pozdrav Svijetu!");
    _getch();
    return 0;
}
