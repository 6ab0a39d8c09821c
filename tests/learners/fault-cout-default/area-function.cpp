/*
 * Reads two whole radii and prints the area of each circle, with pi taken as 3.14.
 */
#include <iostream>
using namespace std;

float povrsina(int r);

int main()
{
    int r1, r2;
    cin >> r1 >> r2;
    cout << povrsina(r1) << povrsina(r2);
    return 0;
}

float povrsina(int r)
{
    float pi = 3.14;
    return r * r * pi;
}
