// Prints the digit-run's first lines and the start of the next, then loops for ever: to a pipe,
// what it printed stays in its standard output's buffer until it is stopped; at a terminal, the
// line not yet ended does.
#include <stdio.h>

int main(void)
{
    printf("1\n12\n123\n1234");
    for (volatile unsigned long i = 0;; ++i) {
    }
}
