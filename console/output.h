#pragma once

// Output that is lost must not end in success: each of these, on finding that standard output
// could not be written (a full disk, a closed pipe), says "Greska pri pisanju izlaza." on
// standard error and ends the program with status 1.

// Writes out everything buffered for standard output.
void flush_output_or_exit();

// For loops whose output grows with their input: ends the program at the first write that failed,
// rather than computing on for hours for output that nobody will see.
void exit_if_output_lost();
