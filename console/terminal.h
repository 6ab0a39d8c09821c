#pragma once

// The terminal operations the interactive programs rely on. Each first brings everything
// written to standard output onto the screen.

// Waits for one key press on the keyboard and returns the first byte (0 to 255) of what the key
// sent, all of which it takes; -1 without a terminal, at once, or when the terminal gave out.
// Standard input is never read: what it still holds (the rest of the line of the last number
// read, or input from a file or a pipe) stays for the next read. Lines typed ahead on the
// terminal itself are keys like any other, and the first key of them ends the wait.
int read_key();

// The same wait, for a caller that wants no key but the press.
void wait_for_key();

// Blanks the screen and puts the cursor at its top-left corner. Does nothing when standard
// output is not a terminal, so that captured output holds only the program's own text.
void clear_screen();

// Whether a key press waits to be read on the keyboard: 1 when one does, 0 when none does, -1
// at once without a terminal. The key stays for read_key. A poll right after one that found
// none first sleeps up to `wait_ns` nanoseconds (less than a second) for a key, and when none
// comes it leaves the terminal in key mode, and the signals caught, until the next call of this
// layer (or the program's exit): a loop of polls sleeps, and is never in line mode, where a key
// would be echoed. For a Windows program's _kbhit built here (checker/compat); the programs
// themselves wait with read_key.
int key_waits(long wait_ns);

// Gives the terminal back its modes after polls that kept key mode, before anything else may
// read it (a command run by the shell).
void stop_key_polls();
