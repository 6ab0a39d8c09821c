// primes-baseline while|do-while: the prime listings as their loops read literally, divisors
// tried while d <= n / 2, with pre-tested or post-tested loops. Reads the two bounds from
// standard input. The benchmark times the programs against it, and the exactness test takes its
// listings as the rule the programs must follow.
#include <cstdio>
#include <cstring>

namespace {

void pre_tested(long long low, long long high)
{
    for (long long n = low; n <= high; ++n) {
        int broj = static_cast<int>(n);
        int zastavica = 0;
        int djelitelj = 2;
        while (djelitelj <= broj / 2) {
            if (broj % djelitelj == 0) {
                zastavica = 1;
                break;
            }
            djelitelj++;
        }
        if (zastavica == 0)
            std::printf("%d, ", broj);
    }
}

void post_tested(long long low, long long high)
{
    long long n = low;
    do {
        int broj = static_cast<int>(n);
        int zastavica = 0;
        int djelitelj = 2;
        do {
            if (broj % djelitelj == 0)
                zastavica = 1;
            djelitelj++;
        } while (djelitelj <= broj / 2 && zastavica == 0);
        if (zastavica == 0)
            std::printf("%d, ", broj);
        ++n;
    } while (n <= high);
}

} // namespace

int main(int argc, char **argv)
{
    bool pre = argc == 2 && std::strcmp(argv[1], "while") == 0;
    bool post = argc == 2 && std::strcmp(argv[1], "do-while") == 0;
    if (!pre && !post) {
        std::fputs("usage: primes-baseline while|do-while <bounds\n", stderr);
        return 2;
    }
    int low, high;
    if (std::scanf("%d %d", &low, &high) != 2) {
        std::fputs("primes-baseline: expected two whole numbers\n", stderr);
        return 2;
    }
    if (pre)
        pre_tested(low, high);
    else
        post_tested(low, high);
    return 0;
}
