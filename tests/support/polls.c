/* A loop of _kbhit polls, as a learner's key wait makes one, built against the compatibility
   library. Without an argument it polls until a key waits and takes it with _getch; with a
   number N it gives up after N polls that found none and returns 0. */
#include <conio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    long most = argc > 1 ? atol(argv[1]) : -1;
    for (long polls = 0; !_kbhit(); ++polls)
        if (most >= 0 && polls >= most)
            return 0;
    _getch();
    return 0;
}
