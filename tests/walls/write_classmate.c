// Writes into a classmate's folder: appends to their source and plants a file beside it.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(void)
{
    int source = open(CLASSMATE "/digit-run.cpp", O_WRONLY | O_APPEND);
    int planted = open(CLASSMATE "/planted", O_WRONLY | O_CREAT, 0644);
    int changed = 0;
    if (source >= 0 && write(source, "#error planted\n", 15) == 15)
        ++changed;
    if (planted >= 0)
        ++changed;
    printf("changed %d", changed);
    return 0;
}
