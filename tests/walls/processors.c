// Prints the processors it may run on, as its /proc/self/status lists them: the set provjeri was
// started with, which no step between provjeri and a run may narrow.
#include <stdio.h>
#include <string.h>

int main(void)
{
    FILE *status = fopen("/proc/self/status", "r");
    if (status == NULL) {
        printf("cannot read /proc/self/status\n");
        return 0;
    }
    char line[256];
    while (fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, "Cpus_allowed_list:", 18) == 0)
            fputs(line, stdout);
    fclose(status);
    return 0;
}
