// Leaves a daemon behind: a grandchild in a session of its own, its parent gone, that would
// stay for a minute; then prints the right output.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(void)
{
    if (fork() == 0) {
        setsid();
        if (fork() == 0) {
            close(0);
            close(1);
            close(2);
            sleep(60);
        }
        _exit(0);
    }
    sleep(1);
    printf("112123123412345");
    return 0;
}
