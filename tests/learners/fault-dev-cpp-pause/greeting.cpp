/*
 * Prints a greeting, then runs PAUSE to wait for a key.
 */
#include <cstdlib>
#include <iostream>

using namespace std;

int main(int argc, char *argv[])
{
    cout << "Pozdrav Svijetu!";
    system("PAUSE");
    return EXIT_SUCCESS;
}
