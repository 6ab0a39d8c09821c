// Prints the names of its environment's variables, a line each.
#include <stdio.h>
#include <string.h>

extern char **environ;

int main(void)
{
    for (char **variable = environ; *variable != NULL; ++variable)
        printf("%.*s\n", (int)strcspn(*variable, "="), *variable);
    return 0;
}
