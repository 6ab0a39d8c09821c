/*
 * Prints the sum and difference of two integers, exiting with 1 unless both parse.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    int a, b;
    printf("Unesi dva broja: ");
    if (scanf("%d %d", &a, &b) != 2) {
        fprintf(stderr, "Neispravan unos.\n");
        return 1;
    }
    printf("Zbroj: %d\nRazlika: %d\n", a + b, a - b);
    _getch();
    return 0;
}
