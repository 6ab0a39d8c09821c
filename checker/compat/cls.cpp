// Windows' cls command, for a learner's system("cls"): the console layer's clear, which writes
// nothing when standard output is not a terminal.
#include "console/terminal.h"

int main()
{
    clear_screen();
}
