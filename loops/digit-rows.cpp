// Rows of digits growing from 1 to 12345 and shrinking back to 1.
#include <cstdio>

int main()
{
    int duljina, broj;
    for (duljina = 1; duljina <= 5; duljina++) {
        for (broj = 1; broj <= duljina; broj++)
            std::printf("%d", broj);
        std::putchar('\n');
    }
    for (duljina = 4; duljina > 0; duljina--) {
        for (broj = 1; broj <= duljina; broj++)
            std::printf("%d", broj);
        std::putchar('\n');
    }
    return 0;
}
