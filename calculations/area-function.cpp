// Reads two radii and prints the area of each circle, computed by povrsina.
#include "console/input.h"

#include <cmath>
#include <cstdio>

// The square of an int radius has up to 62 significant bits, more than a double holds. With the
// 64-bit significand of long double the square is exact, and the product with pi is rounded
// finely enough that its rounding to float gives the float nearest to the exact area.
float povrsina(int polumjer)
{
    float pi = 3.14f;
    long double kvadrat = std::pow(static_cast<long double>(polumjer), 2);
    return static_cast<float>(kvadrat * pi);
}

int main()
{
    int polumjer;
    if (!read_or_report(polumjer))
        return 1;
    std::printf("%f", povrsina(polumjer));
    if (!read_or_report(polumjer))
        return 1;
    std::printf("%f", povrsina(polumjer));
    return 0;
}
