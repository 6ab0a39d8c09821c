// Reads three points and prints the sides and the perimeter of their triangle.
#include "console/input.h"

#include <cmath>
#include <cstdio>

float udaljenost(int x1, int x2, int y1, int y2);
float opseg(float a, float b, float c);

int main()
{
    int x1, y1, x2, y2, x3, y3;
    std::printf("Unesi koordinate za tocku A (x1, y1):");
    if (!read_or_report(x1) || !read_or_report(y1))
        return 1;
    std::printf("Unesi koordinate za tocku B (x2, y2):");
    if (!read_or_report(x2) || !read_or_report(y2))
        return 1;
    std::printf("Unesi koordinate za tocku C (x3, y3):");
    if (!read_or_report(x3) || !read_or_report(y3))
        return 1;

    float a = udaljenost(x2, x3, y2, y3);
    float b = udaljenost(x1, x3, y1, y3);
    float c = udaljenost(x1, x2, y1, y2);
    std::printf("a=%f, b=%f, c=%f", a, b, c);

    float obod = opseg(a, b, c);
    std::printf("\nO=%f", obod);
    return 0;
}

// The distance between the points (x1, y1) and (x2, y2).
float udaljenost(int x1, int x2, int y1, int y2)
{
    // The difference of two ints can need 33 bits; in long long it cannot overflow.
    long long dx = static_cast<long long>(x1) - x2;
    long long dy = static_cast<long long>(y1) - y2;
    double zbroj = std::pow(static_cast<double>(dx), 2) + std::pow(static_cast<double>(dy), 2);
    return static_cast<float>(std::sqrt(zbroj));
}

float opseg(float a, float b, float c)
{
    // Added in double, so that only the whole sum is rounded to float.
    return static_cast<float>(static_cast<double>(a) + b + c);
}
