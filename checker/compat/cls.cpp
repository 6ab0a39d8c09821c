// Windows' cls command, for a command that system() leaves to the shell ("cls && dir"): the
// clear that system("cls") makes in the program, which writes nothing when standard output is
// not a terminal.
#include "provjeri_compat.h"

int main()
{
    return provjeri_system("cls");
}
