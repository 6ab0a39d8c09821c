/* Starts a copy of itself that would sleep a minute, out of its job; says whether the job let
   it. */
#include "start_self.h"

int main(int argc, char **argv)
{
    (void)argv;
    if (argc > 1) {
        Sleep(60000);
        return 0;
    }
    printf(start_self("away", CREATE_BREAKAWAY_FROM_JOB) ? "broke away" : "stays in its job");
    return 0;
}
