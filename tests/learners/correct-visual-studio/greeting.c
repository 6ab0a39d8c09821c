/*
 * Prints a greeting, then loops without a pause until a key is waiting.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    printf("Pozdrav Svijetu!");
    while (!_kbhit());
    return 0;
}
