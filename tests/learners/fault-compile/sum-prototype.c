/*
 * Reads two integers and prints the sum that fZbroj returns.
 */
#include <stdio.h>
#include <conio.h>

int fZbroj(int a, int b);

int main()
{
    int a, b;
    scanf("%d %d", &a, &b)
    printf("%d", fZbroj(a, b));
    _getch();
    return 0;
}

int fZbroj(int a, int b)
{
    return a + b;
}
