// Reads two whole numbers and prints their sum, computed by fZbroj, then waits for a key.
#include "console/input.h"
#include "console/terminal.h"

#include <cstdio>

long long fZbroj(int prvi, int drugi);

int main()
{
    int prvi;
    int drugi;
    if (!read_or_report(prvi) || !read_or_report(drugi))
        return 1;
    long long zbroj = fZbroj(prvi, drugi);
    std::printf("%lld", zbroj);
    wait_for_key();
    return 0;
}

// The sum of two ints can need one bit more than an int has, so it comes back as a long long.
long long fZbroj(int prvi, int drugi)
{
    return static_cast<long long>(prvi) + drugi;
}
