/*
 * Prints the greeting and stays until a key arrives.
 */
#include <stdio.h>
#include <conio.h>

void main()
{
    int i;
    printf("Pozdrav Svijetu!");
    _getch();
}
