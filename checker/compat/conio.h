/* The console calls of Windows' <conio.h> that learners' programs use, for building them on
   Linux and macOS. They work on the terminal, never on standard input or output, as Windows'
   work on the console; what the program printed before is on the screen first.

   _getch and getch wait for one key and return its first byte, with Enter as '\r' as on
   Windows; without a terminal they return -1 at once. _getche and getche do the same and echo
   the key. _kbhit and kbhit say whether a key waits to be read (it stays for _getch); called
   again after saying no, they first wait for one for a moment, asleep, so that a loop that polls
   them sleeps most of the time; without a terminal they say yes at once, so that such a loop ends
   as _getch's wait does, except right after a _getch that found no key. _putch and putch write one
   character to the terminal and return it, or -1 without a terminal. */
#ifndef PROVJERI_CONIO_H
#define PROVJERI_CONIO_H

#ifdef __cplusplus
extern "C" {
#endif

int _getch(void);
int getch(void);
int _getche(void);
int getche(void);
int _kbhit(void);
int kbhit(void);
int _putch(int c);
int putch(int c);

#ifdef __cplusplus
}
#endif

#endif
