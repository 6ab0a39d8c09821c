/*
 * Prints a greeting and holds the console until a key is pressed.
 */
#include <cstdlib>
#include <iostream>
#include <conio.h>

using namespace std;

int main(int argc, char *argv[])
{
    cout << "Pozdrav Svijetu!";
    getch();
    return EXIT_SUCCESS;
}
