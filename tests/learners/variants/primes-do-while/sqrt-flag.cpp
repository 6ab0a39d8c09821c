/*
 * Prints the numbers from donja to gornja that no tried divisor marks.
 */
#include <cmath>
#include <iostream>
using namespace std;

int main()
{
    int donja, gornja, zastavica = 0;
    cin >> donja >> gornja;
    int broj = donja;
    do {
        int djelitelj = 2;
        do {
            if (broj % djelitelj == 0)
                zastavica = 1;
            // A hit ends the search through the flag: 2 marks 12, so 3 is not tried.
            djelitelj++;
        } while (djelitelj <= sqrt(broj) && zastavica == 0);
        if (zastavica == 0)
            cout << broj << ", ";
        zastavica = 0;
        broj++;
    } while (broj <= gornja);
    return 0;
}
