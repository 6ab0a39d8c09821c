// primes-baseline while|do-while: the prime listings with divisors tried up to n / 2, the way the
// loops read when taken literally. Reads the two bounds from standard input.
#include <cstdio>
#include <cstring>

namespace
{

// Whether a divisor is found, trying 2 and up while d <= n / 2; `post_tested` always tries 2.
bool has_divisor(int n, bool post_tested)
{
    for (int d = 2; d <= n / 2 || (post_tested && d == 2); ++d)
        if (n % d == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 ||
        (std::strcmp(argv[1], "while") != 0 && std::strcmp(argv[1], "do-while") != 0)) {
        std::fputs("usage: primes-baseline while|do-while <bounds\n", stderr);
        return 2;
    }
    bool post_tested = std::strcmp(argv[1], "do-while") == 0;
    int low, high;
    if (std::scanf("%d %d", &low, &high) != 2) {
        std::fputs("primes-baseline: expected two whole numbers\n", stderr);
        return 2;
    }
    long long n = low;
    do {
        if (n > high && !post_tested)
            break;
        if (!has_divisor(static_cast<int>(n), post_tested))
            std::printf("%lld, ", n);
        ++n;
    } while (n <= high);
    return 0;
}
