// Prints what it may do beyond its user's rights, as its /proc/self/status says (its capability
// sets, whether it may gain privileges, the signals it ignores), and its secure bits.
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>

int main(void)
{
    const char *wanted[] = {
        "SigIgn:", "CapInh:", "CapPrm:", "CapEff:", "CapBnd:", "CapAmb:", "NoNewPrivs:"};
    FILE *status = fopen("/proc/self/status", "r");
    if (status == NULL) {
        printf("cannot read /proc/self/status\n");
        return 0;
    }
    char line[256];
    while (fgets(line, sizeof line, status) != NULL)
        for (size_t i = 0; i < sizeof wanted / sizeof wanted[0]; ++i)
            if (strncmp(line, wanted[i], strlen(wanted[i])) == 0)
                fputs(line, stdout);
    fclose(status);
    printf("securebits:\t%d\n", prctl(PR_GET_SECUREBITS));
    return 0;
}
