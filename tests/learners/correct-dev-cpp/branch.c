/*
 * Tells 1 from any other number, then polls ten times a second for a key.
 */
#include <stdio.h>
#include <conio.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    int broj;
    scanf("%d", &broj);
    if (broj == 1)
        printf("Pritisnuli ste tipku 1");
    else
        printf("Pritisnuli ste tipku 2");
    while (!kbhit())
        usleep(100000);
    return 0;
}
