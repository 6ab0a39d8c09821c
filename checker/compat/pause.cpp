// Windows' pause command, for a learner's system("pause"): its text, a wait for one key on the
// terminal (standard input is left alone), and the line break it writes after the key.
#include "console/terminal.h"

#include <cstdio>

int main()
{
    std::fputs("Press any key to continue . . . ", stdout);
    wait_for_key();
    std::fputs("\n", stdout);
}
