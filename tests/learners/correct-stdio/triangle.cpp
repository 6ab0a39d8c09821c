/*
 * Reads the corners of a triangle and prints its side lengths and their sum. Each side is named
 * after the corner opposite it: a joins B and C.
 */
#include <cstdio>
#include <cmath>

// Takes both x values first, then both y values, not one point after the other.
float udaljenost(int x1, int x2, int y1, int y2);
float opseg(float a, float b, float c);

int main()
{
    int x1, y1, x2, y2, x3, y3;
    float a, b, c, O;
    printf("Unesi koordinate za tocku A (x1, y1):");
    scanf("%d %d", &x1, &y1);
    printf("Unesi koordinate za tocku B (x2, y2):");
    scanf("%d %d", &x2, &y2);
    printf("Unesi koordinate za tocku C (x3, y3):");
    scanf("%d %d", &x3, &y3);
    a = udaljenost(x2, x3, y2, y3);
    b = udaljenost(x1, x3, y1, y3);
    c = udaljenost(x1, x2, y1, y2);
    printf("a=%f, b=%f, c=%f", a, b, c);
    O = opseg(a, b, c);
    printf("\nO=%f", O);
    return 0;
}

// Distance by Pythagoras: (0, 0) and (3, 4) give sqrt(9 + 16) = 5.
float udaljenost(int x1, int x2, int y1, int y2)
{
    return sqrt(pow(x1 - x2, 2) + pow(y1 - y2, 2));
}

float opseg(float a, float b, float c)
{
    return a + b + c;
}
