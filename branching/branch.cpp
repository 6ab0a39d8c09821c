// Reads a whole number and names key 1 or key 2, then waits for a key.
#include "console/input.h"
#include "console/terminal.h"

#include <cstdio>

int main()
{
    int broj;
    if (!read_or_report(broj))
        return 1;
    if (broj == 1)
        std::printf("Pritisnuli ste tipku 1");
    else
        std::printf("Pritisnuli ste tipku 2");
    wait_for_key();
    return 0;
}
