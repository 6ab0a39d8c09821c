// Names keys 1 and 2 for as long as they are entered; the loop tests before each pass.
#include "console/input.h"

#include <cstdio>

int main()
{
    int broj;
    Read unos = read_number(broj);
    while (unos == Read::number && (broj == 1 || broj == 2)) {
        if (broj == 1)
            std::puts("Pritisnuli ste tipku 1");
        if (broj == 2)
            std::puts("Pritisnuli ste tipku 2");
        unos = read_number(broj);
    }
    // The end of input ends the echo as quietly as any other number would.
    if (unos != Read::number && unos != Read::end)
        return report_whole_number_error(unos);
    return 0;
}
