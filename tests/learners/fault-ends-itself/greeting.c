/*
 * Greets, waits for a key, then raises SIGTERM against itself.
 */
#include <stdio.h>
#include <signal.h>
#include <conio.h>

int main()
{
    printf("Pozdrav Svijetu!");
    _getch();
    raise(SIGTERM);
    return 0;
}
