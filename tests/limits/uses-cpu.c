// Reads a number of milliseconds, uses that much processor time (however long that takes on the
// wall clock), then prints "x".
#include <stdio.h>
#include <time.h>

static double used(void)
{
    struct timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(void)
{
    long ms = 0;
    if (scanf("%ld", &ms) != 1)
        return 2;
    while (used() < (double)ms / 1000) {
    }
    printf("x");
    return 0;
}
