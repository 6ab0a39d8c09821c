/*
 * Prints one message for 1 and another for any other number, then waits for a key.
 */
#include "stdafx.h"
#include <stdio.h>
#include <cstdlib>

int main()
{
    int broj;
    scanf_s("%d", &broj);
    if (broj == 1)
        printf_s("Pritisnuli ste tipku 1");
    else
        printf_s("Pritisnuli ste tipku 2");
    // Sending the output to NUL hides the prompt that PAUSE prints.
    system("PAUSE > NUL");
    return 0;
}
