/*
 * Prints the numbers from donja to gornja that trial division leaves unmarked.
 */
#include <iostream>
using namespace std;

int main()
{
    int donja, gornja;
    cin >> donja >> gornja;
    int broj = donja;
    do {
        int zastavica = 0;
        int djelitelj = 2;
        do {
            if (broj % djelitelj == 0)
                zastavica = 1;
            // The search goes on after a hit: 3 marks 9, and 4 is still tried.
            djelitelj++;
        } while (djelitelj <= broj / 2);
        if (zastavica == 0)
            cout << broj << ", ";
        broj++;
    } while (broj <= gornja);
    return 0;
}
