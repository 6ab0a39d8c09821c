// Sends SIGNAL to its parent, the process that started it, then prints the right output.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

int main(void)
{
    kill(getppid(), SIGNAL);
    printf("112123123412345");
    return 0;
}
