/*
 * Greets with puts, which ends the line, then awaits a key.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    puts("Pozdrav Svijetu!");
    _getch();
    return 0;
}
