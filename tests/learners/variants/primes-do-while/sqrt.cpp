/*
 * Prints the numbers from a to b that keep f at 0.
 */
#include <cmath>
#include <iostream>
using namespace std;

int main()
{
    int a, b;
    cin >> a >> b;
    int n = a;
    do {
        int f = 0;
        int d = 2;
        do {
            if (n % d == 0)
                f = 1;
            // A hit does not end the search: 2 marks 16, yet 3 and 4 are tried too.
            d++;
        } while (d <= sqrt(n));
        if (f == 0)
            cout << n << ", ";
        n++;
    } while (n <= b);
    return 0;
}
