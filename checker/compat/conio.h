/* The console calls of Windows' <conio.h> that learners' programs use, for building them on
   Linux and macOS. _getch and getch wait for one key on the terminal, never reading standard
   input, and return its first byte, with Enter as '\r' as on Windows; without a terminal they
   return -1 at once. */
#ifndef PROVJERI_CONIO_H
#define PROVJERI_CONIO_H

#ifdef __cplusplus
extern "C" {
#endif

int _getch(void);
int getch(void);

#ifdef __cplusplus
}
#endif

#endif
