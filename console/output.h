#pragma once

// Writes out everything buffered for standard output. If it cannot be written (a full disk, a
// closed descriptor), says so on standard error and ends the program with status 1: a program
// whose answer was lost must not report success.
void flush_output();
