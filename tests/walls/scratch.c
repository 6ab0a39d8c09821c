// A solution of circle: says whether its working folder held anything when it started (a file
// another case's run left), and whether it could leave a file there itself.
#include <dirent.h>
#include <stdio.h>

int main(void)
{
    int found = 0;
    DIR *here = opendir(".");
    for (struct dirent *entry; here != NULL && (entry = readdir(here)) != NULL;)
        if (entry->d_name[0] != '.')
            ++found;
    FILE *left = fopen("left-by-a-case", "w");
    printf("found %d, %s", found, left != NULL && fputs("x", left) >= 0 ? "wrote" : "cannot write");
    return 0;
}
