/* Draws five screens of 24 rows of 80, each of a letter of its own (row r of screen s: the
   letter 'A' + s, and the row's number in its first two columns), the last row one character
   short so that the screen does not scroll; waits for a key after each but the last. */
#include <conio.h>
#include <stdio.h>
#include <windows.h>

int main(void)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int screen = 0; screen < 5; ++screen) {
        for (SHORT row = 0; row < 24; ++row) {
            char text[81];
            int length = row == 23 ? 79 : 80;
            for (int i = 0; i < length; ++i)
                text[i] = (char)('A' + screen);
            text[0] = (char)('0' + row / 10);
            text[1] = (char)('0' + row % 10);
            DWORD written;
            WriteConsoleOutputCharacterA(out, text, (DWORD)length, (COORD){0, row}, &written);
        }
        SetConsoleCursorPosition(out, (COORD){79, 23});
        if (screen < 4)
            _getch();
    }
    return 0;
}
