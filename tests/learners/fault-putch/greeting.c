/*
 * Writes the greeting character by character up to its terminating null.
 */
#include <conio.h>

int main()
{
    char tekst[] = "Pozdrav Svijetu!";
    int i;
    for (i = 0; tekst[i] != '\0'; i++)
        _putch(tekst[i]);
    _getch();
    return 0;
}
