/*
 * Prints the sum fZbroj returns; the prototype lets main call it ahead of its definition.
 */
#include <stdio.h>
#include <conio.h>

int fZbroj(int a, int b);

int main()
{
    int x = 0, y = 0, z;
    scanf("%d", &x);
    scanf("%d", y);
    z = fZbroj(x, y);
    printf("%d", z);
    _getch();
    return 0;
}

int fZbroj(int a, int b)
{
    return a + b;
}
