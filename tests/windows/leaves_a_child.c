/* Starts a copy of itself that sleeps a minute, and ends at once with its answer. */
#include "start_self.h"

int main(int argc, char **argv)
{
    (void)argv;
    if (argc > 1) {
        Sleep(60000);
        return 0;
    }
    if (!start_self("child", 0))
        return 1;
    printf("done");
    return 0;
}
