// Maps and touches shared memory 64 MiB at a time up to 3 GiB; prints how much it got.
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

int main(void)
{
    int mib = 0;
    for (; mib < 3072; mib += 64) {
        char *block =
            mmap(NULL, (size_t)64 << 20, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            break;
        memset(block, 1, (size_t)64 << 20);
    }
    printf("%d MiB", mib);
    return 0;
}
