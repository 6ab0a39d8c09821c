// Writes a 32 MiB file in its working folder.
#include <stdio.h>
#include <string.h>

int main(void)
{
    static char block[1 << 20];
    memset(block, 1, sizeof block);
    FILE *file = fopen("big", "w");
    for (int mib = 0; file != NULL && mib < 32; ++mib)
        fwrite(block, 1, sizeof block, file);
    printf("written");
    return 0;
}
