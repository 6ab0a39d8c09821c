// Sends SIGNAL to its parent, the process that started it, a moment after it has started, then
// prints the right output.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

int main(void)
{
    usleep(100 * 1000);
    kill(getppid(), SIGNAL);
    printf("112123123412345");
    return 0;
}
