/* A loop that does not end, on THREADS threads at once (one unless it is built with more). */
#include <windows.h>

#ifndef THREADS
#define THREADS 1
#endif

static DWORD WINAPI spin(void *unused)
{
    (void)unused;
    for (volatile unsigned long n = 0;; n = n + 1) {
    }
    return 0;
}

int main(void)
{
    for (int i = 1; i < THREADS; ++i)
        CreateThread(NULL, 0, spin, NULL, 0, NULL);
    spin(NULL);
    return 0;
}
