// Reads a number of milliseconds of processor time and, optionally, one of milliseconds to wait
// first without using the processor (as a runnable program does while a loaded machine runs
// others); uses that much processor time, however long that takes by the clock; prints "x".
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
    long ms = 0, wait_ms = 0;
    if (scanf("%ld %ld", &ms, &wait_ms) < 1)
        return 2;
    struct timespec wait = {wait_ms / 1000, (wait_ms % 1000) * 1000000};
    nanosleep(&wait, NULL);
    while (used() < (double)ms / 1000) {
    }
    printf("x");
    return 0;
}
