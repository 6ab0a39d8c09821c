/*
 * Prints the sum of two integers, then waits for a key without showing a prompt.
 */
#include <stdio.h>
#include <stdlib.h>
#include <conio.h>

int fZbroj(int a, int b);

int main()
{
    int x, y, z;
    /* Drops the keys pressed before the program asks for its numbers. */
    while (_kbhit())
        _getch();
    scanf_s("%d %d", &x, &y);
    z = fZbroj(x, y);
    printf_s("%d", z);
    system("pause>nul");
    return 0;
}

int fZbroj(int a, int b)
{
    return a + b;
}
