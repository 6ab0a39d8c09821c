// A centred pyramid of five rows, each counting up to its row number and back down.
#include <cstdio>

int main()
{
    int i, j;
    for (i = 1; i <= 5; i++) {
        for (j = 1; j <= 5 - i; j++)
            std::putchar(' ');
        for (j = 1; j <= i; j++)
            std::printf("%d", j);
        for (j = i - 1; j > 0; j--)
            std::printf("%d", j);
        std::putchar('\n');
    }
    return 0;
}
