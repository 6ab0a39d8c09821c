// Four children, each allocating and touching memory 16 MiB at a time up to 600 MiB and holding
// it until all have theirs; prints what they got together.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int main(void)
{
    int report[2];
    if (pipe(report) != 0)
        return 1;
    pid_t children[4];
    for (int child = 0; child < 4; ++child) {
        children[child] = fork();
        if (children[child] != 0)
            continue;
        int mib = 0;
        for (; mib < 600; mib += 16) {
            char *block = malloc(16 << 20);
            if (block == NULL)
                break;
            memset(block, 1, 16 << 20);
        }
        (void)!write(report[1], &mib, sizeof mib);
        pause();
        _exit(0);
    }
    close(report[1]);
    int total = 0, mib;
    for (int child = 0; child < 4 && read(report[0], &mib, sizeof mib) == sizeof mib; ++child)
        total += mib;
    for (int child = 0; child < 4; ++child)
        if (children[child] > 0)
            kill(children[child], SIGKILL);
    while (wait(NULL) > 0) {
    }
    printf("%d MiB", total);
    return 0;
}
