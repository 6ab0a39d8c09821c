/*
 * Reads two integers, prints two results, then waits for a key.
 */
#include <stdio.h>
#include <conio.h>

int main()
{
    int a, b;
    printf("Unesi dva broja: ");
    scanf("%d %d", &a, &b);
    printf("Zbroj: %d\nRazlika: %d\n", a + b, b - a);
    _getch();
    return 0;
}
