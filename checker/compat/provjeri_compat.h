/* Included by provjeri before the first line of every learner's source it builds on Linux and
   macOS (-include): the C library calls that Visual Studio has and these systems lack, and
   system() as a Windows console's cmd runs the commands learners give it. */
#ifndef PROVJERI_COMPAT_H
#define PROVJERI_COMPAT_H

/* In C++, <cstdlib> undefines a macro named system; taken in first, neither it nor <stdlib.h>
   is read again when the learner's source includes them. */
#ifdef __cplusplus
#include <cstdio>
#include <cstdlib>
#endif
#include <stdio.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* As scanf, fscanf and sscanf, with a buffer's size (unsigned) after each %s, %c and %[
   argument; a word longer than the buffer is cut to fit it. */
int scanf_s(const char *format, ...);
int fscanf_s(FILE *stream, const char *format, ...);
int sscanf_s(const char *buffer, const char *format, ...);
/* As printf. */
int printf_s(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* system() as cmd runs a command: "cls" clears the terminal, "pause" prints Windows' text and
   waits for a key, "pause>nul" waits without a word, "color" and "title" draw nothing, in any
   letter case; anything else goes to the shell. Standard output is written out first, as a
   Windows console shows it at once. */
int provjeri_system(const char *command);

#ifdef __cplusplus
}
namespace std {
using ::provjeri_system;
}
#endif

#define system(command) provjeri_system(command)

#endif
