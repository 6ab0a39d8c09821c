// A solution of digit-run: says where it runs, and what its HOME and TMPDIR are.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(void)
{
    char here[4096];
    const char *home = getenv("HOME");
    const char *temporary = getenv("TMPDIR");
    printf("%s\n%s\n%s\n", getcwd(here, sizeof here) != NULL ? here : "(unknown)",
           home != NULL ? home : "(unset)", temporary != NULL ? temporary : "(unset)");
    return 0;
}
