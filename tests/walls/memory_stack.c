// Raises its stack limit as far as it may, then recurses, touching 1 MiB a level; writes how
// far it got at every 16 MiB, as it may end by a signal.
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

static void deeper(int mib)
{
    char frame[1 << 20];
    memset(frame, 1, sizeof frame);
    if (mib % 16 == 0) {
        char text[32];
        int length = snprintf(text, sizeof text, "%d MiB\n", mib);
        (void)!write(1, text, (size_t)length);
    }
    if (mib < 3072)
        deeper(mib + 1);
    __asm__ volatile("" : : "r"(frame) : "memory");
}

int main(void)
{
    struct rlimit stack;
    getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = stack.rlim_max;
    setrlimit(RLIMIT_STACK, &stack);
    deeper(1);
    return 0;
}
