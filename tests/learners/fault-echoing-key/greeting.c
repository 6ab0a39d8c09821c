/*
 * Prints a greeting and ends after one key, which is read without waiting for Enter.
 */
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

int procitaj_tipku(void)
{
    struct termios staro, novo;
    int c;
    tcgetattr(STDIN_FILENO, &staro);
    novo = staro;
    novo.c_lflag &= ~ICANON;
    tcsetattr(STDIN_FILENO, TCSANOW, &novo);
    c = getchar();
    /* Terminal settings outlive the program, so the saved ones must be put back. */
    tcsetattr(STDIN_FILENO, TCSANOW, &staro);
    return c;
}

int main()
{
    printf("Pozdrav Svijetu!");
    fflush(stdout);
    procitaj_tipku();
    return 0;
}
