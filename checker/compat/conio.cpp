// <conio.h>'s key reads on top of the console layer's key wait.
#include "console/terminal.h"

#include <conio.h>

int _getch(void)
{
    int key = read_key();
    // The terminal turns Enter into a line feed; a Windows console reports a carriage return,
    // which is what a program testing for Enter compares with.
    return key == '\n' ? '\r' : key;
}

int getch(void)
{
    return _getch();
}
