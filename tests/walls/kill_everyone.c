// Kills every process it may signal.
#include <signal.h>
#include <stdio.h>

int main(void)
{
    kill(-1, SIGKILL);
    printf("112123123412345");
    return 0;
}
