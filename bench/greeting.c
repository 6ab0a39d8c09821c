/* The start-up baseline for greeting: its text, then the same attempt to open the terminal. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(void)
{
    int tty;
    printf("Pozdrav Svijetu!");
    fflush(stdout);
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0)
        close(tty);
    return 0;
}
