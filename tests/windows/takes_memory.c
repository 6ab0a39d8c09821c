/* Takes memory 64 MiB at a time, touching every page, and says how much it holds after each
   step; says where the system refused it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void)
{
    const size_t step = (size_t)64 << 20;
    for (size_t held = 0; held < ((size_t)4 << 30); held += step) {
        char *more = malloc(step);
        if (more == NULL) {
            printf("refused at %zu MiB\n", held >> 20);
            return 0;
        }
        memset(more, 1, step);
        printf("%zu MiB%.0s\n", (held + step) >> 20, more); /* more is read: it stays */
        fflush(stdout);
    }
    printf("took 4096 MiB\n");
    return 0;
}
