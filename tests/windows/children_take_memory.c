/* Starts six copies of itself that each take 200 MiB, every one within a limit of 256 MiB for
   one process, 1.2 GiB together; says how many it started, and waits. The copies take their
   memory only once all six have started, so that what stops them is their memory together, not
   one of them while the others are still being started. */
#include "start_self.h"

#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
    /* The signal to take it, named after the parent's process id, which each copy is given. */
    char name[64];
    snprintf(name, sizeof name, "children_take_memory-%s", argc > 1 ? argv[1] : "");
    if (argc > 1) {
        HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, name);
        if (go == NULL || WaitForSingleObject(go, 60000) != WAIT_OBJECT_0)
            return 2;
        size_t size = (size_t)200 << 20;
        char *held = malloc(size);
        if (held == NULL)
            return 1;
        memset(held, 1, size);
        Sleep(60000);
        return held[size - 1]; /* so that the memory is not left out as never read */
    }
    char id[16];
    snprintf(id, sizeof id, "%lu", (unsigned long)GetCurrentProcessId());
    snprintf(name, sizeof name, "children_take_memory-%s", id);
    HANDLE go = CreateEventA(NULL, TRUE, FALSE, name);
    int started = 0;
    for (int i = 0; i < 6; ++i)
        started += go != NULL && start_self(id, 0);
    printf("started %d\n", started);
    fflush(stdout);
    SetEvent(go);
    Sleep(60000);
    return 0;
}
