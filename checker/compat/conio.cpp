// <conio.h>'s calls on top of the console layer's key wait. Each is weak: a learner who wrote a
// getch or a kbhit of their own (a Linux habit) gets theirs, not a second definition.
#include "console/output.h"
#include "console/terminal.h"

#include <conio.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#define PROVIDED extern "C" __attribute__((weak))

namespace {

// How long _kbhit waits for a key before it says there is none: long enough that a loop which
// polls it is asleep nearly all the time, short enough that a loop doing work between the polls
// still runs it a few dozen times a second.
constexpr long kbhit_wait_ns = 30'000'000;

// Without a terminal: whether the last _getch found no key (see _kbhit).
bool got_none = false;

} // namespace

PROVIDED int _getch(void)
{
    int key = read_key();
    got_none = key < 0;
    // The terminal turns Enter into a line feed; a Windows console reports a carriage return,
    // which is what a program testing for Enter compares with.
    return key == '\n' ? '\r' : key;
}

PROVIDED int getch(void)
{
    return _getch();
}

// Straight to the terminal, as Windows writes to the console rather than to standard output,
// after what the program printed before.
PROVIDED int _putch(int c)
{
    flush_output_or_exit();
    int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return EOF;
    auto byte = static_cast<unsigned char>(c);
    ssize_t written;
    do
        written = write(terminal, &byte, 1);
    while (written < 0 && errno == EINTR);
    close(terminal);
    return written == 1 ? byte : EOF;
}

PROVIDED int putch(int c)
{
    return _putch(c);
}

PROVIDED int _getche(void)
{
    int key = _getch();
    if (key >= 0)
        _putch(key);
    return key;
}

PROVIDED int getche(void)
{
    return _getche();
}

PROVIDED int _kbhit(void)
{
    int waits = key_waits(kbhit_wait_ns);
    if (waits >= 0)
        return waits;
    // Without a terminal the key wait ends at once (_getch returns -1), and so must a loop that
    // polls for a key: a key "waits". Right after a _getch that found none, none does, once, so
    // that a loop that drains keys typed ahead (while (_kbhit()) _getch();) ends too.
    bool none = got_none;
    got_none = false;
    if (none) {
        const timespec slice = {0, kbhit_wait_ns};
        nanosleep(&slice, nullptr);
    }
    return !none;
}

PROVIDED int kbhit(void)
{
    return _kbhit();
}
