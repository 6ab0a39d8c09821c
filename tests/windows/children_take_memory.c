/* Starts six copies of itself that each take 200 MiB, every one within a limit of 256 MiB for
   one process, 1.2 GiB together; says how many it started, and waits. */
#include "start_self.h"

#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
    (void)argv;
    if (argc > 1) {
        size_t size = (size_t)200 << 20;
        char *held = malloc(size);
        if (held == NULL)
            return 1;
        memset(held, 1, size);
        Sleep(60000);
        return held[size - 1]; /* so that the memory is not left out as never read */
    }
    int started = 0;
    for (int i = 0; i < 6; ++i)
        started += start_self("child", 0);
    printf("started %d\n", started);
    fflush(stdout);
    Sleep(60000);
    return 0;
}
