/*
 * Greets, then waits in getchar, which in line mode returns after Enter.
 */
#include <stdio.h>

int main()
{
    printf("Pozdrav Svijetu!");
    getchar();
    return 0;
}
