// Fills its working folder: 1 MiB files until the space ends, then empty ones until no more can
// be made; prints how many it made and how much they held.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
    static char block[1 << 20];
    memset(block, 1, sizeof block);
    long files = 0, mib = 0;
    for (; files < 100000; ++files) {
        char name[32];
        snprintf(name, sizeof name, "f%ld", files);
        int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            break;
        if (mib < 200 && write(fd, block, sizeof block) == (ssize_t)sizeof block)
            ++mib;
        close(fd);
    }
    printf("%ld files %ld MiB", files, mib);
    return 0;
}
