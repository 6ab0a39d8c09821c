/*
 * Prints the numbers from a to b that stay unflagged.
 */
#include <iostream>
using namespace std;

int main()
{
    int a, b, flag = 0;
    cin >> a >> b;
    int i = a;
    while (i <= b) {
        int j = 2;
        // For 2 and 3 the body is skipped, as 4 exceeds both, and they are printed.
        while (j * j <= i) {
            if (i % j == 0) {
                flag = 1;
                break;
            }
            j++;
        }
        if (flag == 0)
            cout << i << ", ";
        flag = 0;
        i++;
    }
    return 0;
}
