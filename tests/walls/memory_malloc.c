// Allocates and touches memory 16 MiB at a time up to 2 GiB; prints how much it got.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void)
{
    int mib = 0;
    for (; mib < 2048; mib += 16) {
        char *block = malloc(16 << 20);
        if (block == NULL)
            break;
        memset(block, 1, 16 << 20);
    }
    printf("%d MiB", mib);
    return 0;
}
