// The key wait and the screen clear in a Windows console.
#include "console/output.h"
#include "console/terminal.h"

#include <conio.h>
#include <windows.h>

namespace {

// _getch reads the console's keyboard, not standard input; without a console to read it has
// nothing to wait for.
bool has_console_keyboard()
{
    HANDLE keyboard =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode;
    bool console = GetConsoleMode(keyboard, &mode) != 0;
    CloseHandle(keyboard);
    return console;
}

} // namespace

int read_key()
{
    flush_output_or_exit();
    if (!has_console_keyboard())
        return -1;
    int key = _getch();
    // Arrow and function keys arrive as two codes, the first 0 or 0xE0; taking both lets one
    // press end one wait. But 0xE0 is also a character of some code pages (an O with an acute
    // accent in code page 852), which comes alone: an extended key has its second code there
    // at once, so take one only if it is already waiting.
    if ((key == 0 || key == 0xe0) && _kbhit())
        _getch();
    return key;
}

void wait_for_key()
{
    read_key();
}

// Fills the screen buffer with blanks and homes the cursor through the console API, rather than
// running "cls" through a command interpreter.
void clear_screen()
{
    flush_output_or_exit();
    HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info))
        return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    COORD home = {0, 0};
    DWORD written;
    FillConsoleOutputCharacterA(screen, ' ', cells, home, &written);
    FillConsoleOutputAttribute(screen, info.wAttributes, cells, home, &written);
    SetConsoleCursorPosition(screen, home);
}
