// Results checked against independent arithmetic over many inputs: the prime listings against
// the plain rule that tries divisors up to n / 2 (bench/'s primes-baseline), and area-function's
// areas for a sample of radii against the exact product.
#include "case_names.h"
#include "process.h"
#include "programs.h"
#include "run_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

__extension__ typedef unsigned __int128 uint128;

// The numbers of a listing ("1, 2, 3, " gives 1, 2, 3).
std::vector<std::string> numbers(const std::string &listing)
{
    std::vector<std::string> items;
    for (std::size_t at = 0, end; (end = listing.find(", ", at)) != std::string::npos; at = end + 2)
        items.push_back(listing.substr(at, end - at));
    return items;
}

struct Listing {
    const char *program;
    const char *loops; // as primes-baseline names them
};

void PrintTo(const Listing &listing, std::ostream *os)
{
    *os << listing.program;
}

class PrimeBound : public testing::TestWithParam<Listing> {};

// The programs stop trying divisors at the square root; primes-baseline tries them up to n / 2,
// as the loops read literally. Their listings must be the same.
TEST_P(PrimeBound, ListsAsTheHalfBound)
{
    const Listing &listing = GetParam();
    const std::string range = "-1000 100000";
    Finished wanted = run_process({.command = {PRIMES_BASELINE, listing.loops}}, {.input = range});
    ASSERT_EQ(0, wanted.exit.status) << describe(wanted.exit) << "\n" << wanted.err;
    Finished run = run_process(program(listing.program), {.input = range});
    ASSERT_EQ(0, run.exit.status) << describe(run.exit) << "\n" << run.err;
    if (run.out == wanted.out)
        return;
    std::vector<std::string> got = numbers(run.out), rule = numbers(wanted.out);
    std::size_t first = 0;
    while (first < got.size() && first < rule.size() && got[first] == rule[first])
        ++first;
    ADD_FAILURE() << "the listings from " << range << " differ after " << first
                  << " numbers: the program goes on with "
                  << (first < got.size() ? got[first] : "nothing") << ", the rule with "
                  << (first < rule.size() ? rule[first] : "nothing");
}

INSTANTIATE_TEST_SUITE_P(Loops, PrimeBound,
                         testing::Values(Listing{"primes-while", "while"},
                                         Listing{"primes-do-while", "do-while"}),
                         named_by(&Listing::program));

// The float nearest to r * r * 3.14f, from exact integer arithmetic: 3.14f is m * 2^e with a
// 24-bit m, so the area is r^2 * m * 2^e with an integer r^2 * m of at most 86 bits.
float nearest_area(int radius)
{
    int exponent;
    float fraction = std::frexp(3.14f, &exponent);
    auto m = static_cast<uint128>(std::ldexp(fraction, 24));
    exponent -= 24;
    auto r = static_cast<uint128>(radius < 0 ? -static_cast<long long>(radius) : radius);
    uint128 product = r * r * m;
    int bits = 0;
    for (uint128 rest = product; rest != 0; rest >>= 1)
        ++bits;
    int drop = bits > 24 ? bits - 24 : 0;
    uint128 kept = product >> drop;
    if (drop > 0) {
        uint128 rest = product & ((static_cast<uint128>(1) << drop) - 1);
        uint128 half = static_cast<uint128>(1) << (drop - 1);
        if (rest > half || (rest == half && (kept & 1) != 0))
            ++kept;
    }
    return std::ldexp(static_cast<float>(kept), exponent + drop);
}

std::string fixed(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

// A sample, which proves nothing by itself: the edges, and radii of every size. A run over every
// int radius, of povrsina as the program compiles it against nearest_area (2^32 radii, 40 s on
// 12 threads), found no difference; rounding the product to double first differs only at
// +-1423347753, which the end-to-end table holds.
TEST(AreaFunction, GivesTheFloatNearestTheExactArea)
{
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> any_int(INT32_MIN, INT32_MAX);
    std::vector<int> radii = {0,          1,          7,           4097,      702726609,
                              -702726609, 1405453218, -1405453218, INT32_MIN, INT32_MAX,
                              46341,      16777217,   94906267,    -1};
    for (int i = 0; i < 200; ++i) {
        int radius = any_int(random);
        // Radii of every size, not only the large ones a uniform draw gives.
        radii.push_back(radius >> (i % 31));
    }
    for (std::size_t i = 0; i + 1 < radii.size(); i += 2) {
        std::string input = std::to_string(radii[i]) + " " + std::to_string(radii[i + 1]);
        Finished run = run_process(program("area-function"), {.input = input});
        EXPECT_TRUE(gave("area-function", input, run,
                         {fixed(nearest_area(radii[i])) + fixed(nearest_area(radii[i + 1]))}));
    }
}

} // namespace
