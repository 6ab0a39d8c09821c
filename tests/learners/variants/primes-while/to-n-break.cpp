/*
 * Prints the numbers from a to b for which prost stays 1.
 */
#include <iostream>
using namespace std;

int main()
{
    int a, b;
    cin >> a >> b;
    int i = a;
    while (i <= b) {
        int prost = 1;
        int j = 2;
        // For 2 the body does not run, so 2 is printed; 9 breaks off at 3.
        while (j < i) {
            if (i % j == 0) {
                prost = 0;
                break;
            }
            j++;
        }
        if (prost == 1)
            cout << i << ", ";
        i++;
    }
    return 0;
}
