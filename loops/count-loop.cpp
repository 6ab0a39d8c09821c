// Counts from 1 to 100, then shows what the counter holds after the loop.
#include <cstdio>

int main()
{
    int brojac;
    for (brojac = 1; brojac <= 100; brojac++)
        std::printf("%d\n", brojac);
    std::printf("%d", brojac);
    return 0;
}
