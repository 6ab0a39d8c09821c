// A two-entry menu: 1 greets, 2 ends, anything else is a wrong choice.
#include "console/input.h"
#include "console/terminal.h"

#include <cstdio>

int main()
{
    int izbor;
    do {
        std::puts("1 - Pozdrav");
        std::printf("2 - Izlaz iz programa");
        Read unos = read_number(izbor);
        if (unos == Read::end)
            return 0;
        if (unos == Read::io_error)
            return report_whole_number_error(unos);
        // Text, or a number too large for an int, is a wrong choice like 0 or 3.
        if (unos != Read::number)
            izbor = 0;
        if (izbor == 1) {
            clear_screen();
            std::printf("Dobar dan!");
            wait_for_key();
        }
        if (izbor != 1 && izbor != 2) {
            clear_screen();
            std::printf("Pogresan izbor!");
            wait_for_key();
        }
        // Text that is not a number would stand in front of every later read: drop its line.
        if (unos != Read::number)
            skip_line();
    } while (izbor != 2);
    return 0;
}
