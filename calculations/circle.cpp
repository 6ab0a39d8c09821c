// Reads a circle's radius and prints its area and perimeter, with 3 for pi, then waits for a key.
#include "console/input.h"
#include "console/terminal.h"

#include <cstdio>

int main()
{
    float pi = 3.0f;
    float polumjer;
    if (!read_or_report(polumjer))
        return 1;
    // In double both products are exact, so each result is rounded to float just once.
    float povrsina = static_cast<float>(static_cast<double>(polumjer) * polumjer * pi);
    float opseg = static_cast<float>((static_cast<double>(polumjer) + polumjer) * pi);
    std::printf("P=%f, O=%f", povrsina, opseg);
    wait_for_key();
    return 0;
}
