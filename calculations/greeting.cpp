// Prints a greeting and waits for a key.
#include "console/terminal.h"

#include <cstdio>

int main()
{
    std::printf("Pozdrav Svijetu!");
    wait_for_key();
    return 0;
}
