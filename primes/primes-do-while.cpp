// Lists the numbers of a range for which trial division finds no divisor; both loops test
// after each pass, so the lower bound and the divisor 2 are always tried.
#include "console/input.h"
#include "console/output.h"

#include <climits>
#include <cstdio>

int main()
{
    int zastavica = 0;
    int donja, gornja;
    if (!read_or_report(donja) || !read_or_report(gornja))
        return 1;

    int broj = donja;
    do {
        // A divisor above the square root of a number pairs with one below it, so trying divisors
        // while d * d <= n finds one exactly when trying them up to n / 2 would, only far sooner.
        // The square is taken in long long since near the largest int it does not fit in one.
        int djelitelj = 2;
        do {
            if (broj % djelitelj == 0)
                zastavica = 1;
            djelitelj++;
        } while (static_cast<long long>(djelitelj) * djelitelj <= broj && zastavica == 0);
        if (zastavica == 0) {
            std::printf("%d, ", broj);
            exit_if_output_lost();
        }
        zastavica = 0;
        // The largest int has no next number: once it has been examined the range is done.
        if (broj == INT_MAX)
            break;
        broj++;
    } while (broj <= gornja);
    return 0;
}
