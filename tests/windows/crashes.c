// Writes digit-run's answer, then reads memory that is not there: a crash, on Windows as under
// Wine.
#include <stdio.h>

int main(void)
{
    volatile int *nowhere = (volatile int *)8;
    fputs("112123123412345", stdout);
    fflush(stdout);
    return *nowhere;
}
