// Results checked against independent arithmetic over many inputs: the prime listings against
// the plain rule that tries divisors up to n / 2, and the circle areas against the exact product.
#include "process.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

__extension__ typedef unsigned __int128 uint128;

// The listings as the loops read literally: divisors 2, 3, ... while d <= n / 2, the first one
// found ending the trial; the post-tested loop tries 2 even when it exceeds n / 2.
std::string half_bound_listing(int low, int high, bool post_tested)
{
    std::string listing;
    long long n = low;
    if (!post_tested && n > high)
        return listing;
    do {
        bool divisor = false;
        for (int d = 2; !divisor && (d <= n / 2 || (post_tested && d == 2)); ++d)
            divisor = n % d == 0;
        if (!divisor)
            listing += std::to_string(n) + ", ";
        ++n;
    } while (n <= high);
    return listing;
}

struct Listing {
    const char *program;
    bool post_tested;
};

void PrintTo(const Listing &listing, std::ostream *os)
{
    *os << listing.program;
}

class PrimeBound : public testing::TestWithParam<Listing> {};

TEST_P(PrimeBound, ListsAsTheHalfBound)
{
    const Listing &listing = GetParam();
    Finished run = run_process(program_command(listing.program), {.input = "-1000 100000"});
    ASSERT_EQ(0, run.exit.status) << describe(run.exit) << "\n" << run.err;
    std::string wanted = half_bound_listing(-1000, 100000, listing.post_tested);
    ASSERT_EQ(wanted.size(), run.out.size());
    EXPECT_TRUE(wanted == run.out) << "listings differ from -1000 to 100000";
}

INSTANTIATE_TEST_SUITE_P(Loops, PrimeBound,
                         testing::Values(Listing{"primes-while", false},
                                         Listing{"primes-do-while", true}),
                         [](const testing::TestParamInfo<Listing> &param) {
                             return identifier(param.param.program);
                         });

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
        Finished run = run_process(program_command("area-function"), {.input = input});
        EXPECT_EQ(fixed(nearest_area(radii[i])) + fixed(nearest_area(radii[i + 1])), run.out)
            << "radii " << input;
    }
}

} // namespace
