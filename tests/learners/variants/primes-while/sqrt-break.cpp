/*
 * Prints the numbers from a to b for which prost stays true.
 */
#include <cmath>
#include <iostream>
using namespace std;

int main()
{
    int a, b;
    cin >> a >> b;
    int i = a;
    while (i <= b) {
        bool prost = true;
        int j = 2;
        // A composite has a divisor no larger than its root: 35 is settled at 5.
        while (j <= sqrt(i)) {
            if (i % j == 0) {
                prost = false;
                break;
            }
            j++;
        }
        if (prost)
            cout << i << ", ";
        i++;
    }
    return 0;
}
