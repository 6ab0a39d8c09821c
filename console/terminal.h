#pragma once

// The two terminal operations the interactive programs rely on. Both first bring everything
// written to standard output onto the screen.

// Waits for one key press on the keyboard and discards it. Standard input is never read: what it
// still holds (the rest of the line of the last number read, or input from a file or a pipe)
// stays for the next read. Lines typed ahead on the terminal itself are keys like any other, and
// the first key of them ends the wait. Without a terminal it returns at once.
void wait_for_key();

// The same wait, for callers that want the key: its first byte (0 to 255), or -1 without a
// terminal or when the terminal gave out.
int read_key();

// Blanks the screen and puts the cursor at its top-left corner. Does nothing when standard
// output is not a terminal, so that captured output holds only the program's own text.
void clear_screen();
