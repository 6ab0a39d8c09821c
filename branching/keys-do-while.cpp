// Names keys 1, 2 and 3, going on after 1 or 2; the loop tests after each pass.
#include "console/input.h"

#include <cstdio>

int main()
{
    int broj;
    do {
        Read unos = read_number(broj);
        if (unos == Read::end)
            return 0;
        if (unos != Read::number)
            return report_whole_number_error(unos);
        if (broj == 1)
            std::puts("Pritisnuli ste tipku 1");
        if (broj == 2)
            std::puts("Pritisnuli ste tipku 2");
        if (broj == 3)
            std::puts("Pritisnuli ste tipku 3");
    } while (broj == 1 || broj == 2);
    return 0;
}
