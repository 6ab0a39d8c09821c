/*
 * Prints a greeting, then waits for a key before it ends.
 */
#include <iostream>
#include <conio.h>
using namespace std;

int main()
{
    cout << "Pozdrav Svijetu!";
    getch();
    return 0;
}
