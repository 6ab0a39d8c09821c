/* The start-up baseline for sum-prototype: two numbers read, their sum, then the same attempt to
   open the terminal. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(void)
{
    int prvi, drugi, tty;
    if (scanf("%d %d", &prvi, &drugi) != 2)
        return 1;
    printf("%lld", (long long)prvi + drugi);
    fflush(stdout);
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0)
        close(tty);
    return 0;
}
