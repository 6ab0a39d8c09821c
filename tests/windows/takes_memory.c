/* Takes memory 64 MiB at a time, touching every page, and says how much it holds after each
   step; says where the system refused it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void)
{
    const size_t step = (size_t)64 << 20;
    for (int steps = 1; steps <= 64; ++steps) {
        char *more = malloc(step);
        if (more == NULL) {
            printf("refused at %d MiB\n", (steps - 1) * 64);
            return 0;
        }
        memset(more, 1, step);
        printf("%d MiB%.0s\n", steps * 64, more); /* more is read: it stays */
        fflush(stdout);
    }
    printf("took 4096 MiB\n");
    return 0;
}
