/*
 * Greets, then stops itself; main returns only after a SIGCONT.
 */
#include <stdio.h>
#include <signal.h>

int main()
{
    printf("Pozdrav Svijetu!");
    raise(SIGSTOP);
    return 0;
}
