// Prints the digit-run's first lines, then loops for ever: to a pipe, what it printed stays in
// its standard output's buffer until it is stopped.
#include <stdio.h>

int main(void)
{
    printf("1\n12\n123\n");
    for (volatile unsigned long i = 0;; ++i) {
    }
}
