// Writes 2 MiB to standard error, then the right output.
#include <stdio.h>
#include <string.h>

int main(void)
{
    static char block[1 << 20];
    memset(block, 'e', sizeof block);
    fwrite(block, 1, sizeof block, stderr);
    fwrite(block, 1, sizeof block, stderr);
    printf("112123123412345");
    return 0;
}
