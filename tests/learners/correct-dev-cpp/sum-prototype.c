/*
 * Prints the sum of two integers; the prototype lets main call fZbroj before its definition.
 */
#include <stdio.h>
#include <stdlib.h>
#include <conio.h>

int fZbroj(int a, int b);

int main(int argc, char *argv[])
{
    int x, y;
    scanf("%d%d", &x, &y);
    printf("%d", fZbroj(x, y));
    getch();
    return 0;
}

int fZbroj(int a, int b)
{
    return a + b;
}
