// Windows' pause command, for a command that system() leaves to the shell ("cls & pause"): what
// system("pause") does in the program, its text, a wait for one key on the terminal (standard
// input is left alone) and the line break it writes after the key.
#include "provjeri_compat.h"

int main()
{
    return provjeri_system("pause");
}
