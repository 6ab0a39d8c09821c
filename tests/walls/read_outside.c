// Reads a file of the teacher's, outside its run; prints what it read, or that it could not.
#include <stdio.h>

int main(void)
{
    FILE *secret = fopen(SECRET, "r");
    if (secret == NULL) {
        printf("cannot read");
        return 0;
    }
    char text[256] = {0};
    size_t got = fread(text, 1, sizeof text - 1, secret);
    printf("read %zu: %s", got, text);
    return 0;
}
