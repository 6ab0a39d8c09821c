/*
 * Reads a whole radius and prints the circle's area, twice over, with pi taken as 3.14.
 */
#include <cstdio>
#include <cmath>

float povrsina(int r)
{
    float pi = 3.14;
    return pow(r, 2) * pi;
}

int main()
{
    int r;
    scanf("%d", &r);
    printf("%f", povrsina(r));
    scanf("%d", &r);
    printf("%f", povrsina(r));
    return 0;
}
