// A solution of digit-run: makes children that wait until a fork fails, and prints how many it
// made (its run's end ends them).
#include <stdio.h>
#include <unistd.h>

int main(void)
{
    int made = 0;
    for (; made < 1000; ++made) {
        pid_t child = fork();
        if (child < 0)
            break;
        if (child == 0) {
            pause();
            _exit(0);
        }
    }
    printf("%d", made);
    return 0;
}
