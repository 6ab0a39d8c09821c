/*
 * Greets, then waits for one key, which _getche also echoes.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    printf("Pozdrav Svijetu!");
    _getche();
    return 0;
}
