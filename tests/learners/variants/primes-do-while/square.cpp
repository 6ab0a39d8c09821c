/*
 * Prints the numbers from a to b that keep flag at 0.
 */
#include <iostream>
using namespace std;

int main()
{
    int a, b;
    cin >> a >> b;
    int i = a;
    do {
        int flag = 0;
        int j = 2;
        do {
            if (i % j == 0)
                flag = 1;
            // Comparing squares keeps the limit in integers: for 10, j stops after 3.
            j++;
        } while (j * j <= i);
        if (flag == 0)
            cout << i << ", ";
        i++;
    } while (i <= b);
    return 0;
}
