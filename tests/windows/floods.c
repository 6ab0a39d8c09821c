/* A compiler that writes without end. */
#include <stdio.h>

int main(void)
{
    for (;;)
        fputs("error: this line comes again and again and again and again and again\n", stdout);
}
