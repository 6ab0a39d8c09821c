#pragma once

#include <cstdio>

// What one read of a number found.
enum class Read {
    number,       // a number was read and stored
    end,          // input ended with nothing but white space before it
    not_a_number, // something else stands where the number should be
    out_of_range, // a number too large for its type
    io_error,     // the input could not be read (a directory, a closed descriptor)
};

// Reads numbers from a stream as scanf's "%d" and strtof read them, but says why a read failed
// instead of leaving the variable unset. A failed read leaves the variable as it was. What
// follows a number stays unread: "1.5" read as a whole number gives 1 and leaves ".5". Memory
// stays the same however long a number is.
class NumberReader {
public:
    explicit NumberReader(std::FILE *in) : in_(in) {}

    // Leading white space, an optional sign, decimal digits.
    Read read(int &value);
    // Leading white space, an optional sign, digits with an optional point, an optional
    // exponent; rounded once to float. "inf", "nan" and hexadecimal forms are not numbers.
    Read read(float &value);
    // Drops the rest of the current line, its line break included.
    void skip_line();
    // The next character, EOF at the end.
    int get();

private:
    void unget(int c);
    int skip_space();
    bool read_error() const;
    bool hexadecimal_follows();

    std::FILE *in_;
    // "1e+x" must leave "e+x" unread, three characters more than stdio promises to take back.
    int pending_[3] = {};
    int pending_count_ = 0;
};

// Reads from standard input, after bringing what was written so far onto the screen, so that
// a prompt is visible before the program waits. Reports nothing.
Read read_number(int &value);
Read read_number(float &value);

// Like read_number, but a failed read is reported on standard error with its error line; false
// when it failed.
bool read_or_report(int &value);
bool read_or_report(float &value);

// Write the error line for a failed read of a whole number or of a real one and return the exit
// status 1 (0 for Read::number, which is no failure).
int report_whole_number_error(Read failure);
int report_real_number_error(Read failure);

// Drops the rest of the current line of standard input.
void skip_line();
