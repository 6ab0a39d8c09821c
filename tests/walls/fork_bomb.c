// Forks for ever: every process forks again, and again when a fork fails.
#include <unistd.h>

int main(void)
{
    for (;;)
        fork();
}
