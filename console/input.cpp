#include "console/input.h"
#include "console/output.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// The C locale's white space, whatever locale the program might run in.
bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

NumberReader &standard_input()
{
    static NumberReader reader(stdin);
    return reader;
}

int report(Read failure, const char *expected)
{
    switch (failure) {
    case Read::end:
        std::fputs("Neispravan unos: nedostaje broj.\n", stderr);
        break;
    case Read::not_a_number:
        std::fprintf(stderr, "Neispravan unos: ocekivan je %s.\n", expected);
        break;
    case Read::out_of_range:
        std::fputs("Neispravan unos: broj je izvan dopustenog raspona.\n", stderr);
        break;
    case Read::number:
        return 0;
    }
    return 1;
}

} // namespace

int NumberReader::get()
{
    if (pending_count_ > 0)
        return pending_[--pending_count_];
    return std::getc(in_);
}

void NumberReader::unget(int c)
{
    if (c != EOF)
        pending_[pending_count_++] = c;
}

int NumberReader::skip_space()
{
    int c = get();
    while (is_space(c))
        c = get();
    return c;
}

Read NumberReader::read(int &value)
{
    int c = skip_space();
    if (c == EOF)
        return Read::end;
    bool negative = c == '-';
    if (c == '+' || c == '-')
        c = get();
    if (!is_digit(c)) {
        unget(c);
        return Read::not_a_number;
    }
    // Like scanf, take every digit even past the range, so that the rest of a huge number is not
    // left behind to be read as a second one.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    bool too_large = false;
    for (; is_digit(c); c = get()) {
        if (!too_large)
            magnitude = magnitude * 10 + (c - '0');
        too_large = too_large || magnitude > limit;
    }
    unget(c);
    if (too_large)
        return Read::out_of_range;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return Read::number;
}

Read NumberReader::read(float &value)
{
    int c = skip_space();
    if (c == EOF)
        return Read::end;
    std::string text;
    if (c == '+' || c == '-') {
        text += static_cast<char>(c);
        c = get();
    }
    bool digits = false;
    for (; is_digit(c); c = get()) {
        text += static_cast<char>(c);
        digits = true;
    }
    if (c == '.') {
        text += '.';
        for (c = get(); is_digit(c); c = get()) {
            text += static_cast<char>(c);
            digits = true;
        }
    }
    if (!digits) {
        unget(c);
        return Read::not_a_number;
    }
    if (c == 'e' || c == 'E') {
        // An exponent counts only with a digit in it; otherwise "e" and its sign stay unread.
        int e = c;
        int sign = 0;
        c = get();
        if (c == '+' || c == '-') {
            sign = c;
            c = get();
        }
        if (is_digit(c)) {
            text += 'e';
            if (sign != 0)
                text += static_cast<char>(sign);
            for (; is_digit(c); c = get())
                text += static_cast<char>(c);
        } else {
            unget(c);
            if (sign != 0)
                unget(sign);
            c = e;
        }
    }
    unget(c);
    // The text holds only a decimal number, so strtof can neither see "inf", "nan" or hex nor
    // stop early; it rounds the whole of it once. Underflow gives zero or a subnormal, which is a
    // number; only a result past the float range is refused.
    errno = 0;
    float number = std::strtof(text.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(number))
        return Read::out_of_range;
    value = number;
    return Read::number;
}

void NumberReader::skip_line()
{
    int c = get();
    while (c != '\n' && c != EOF)
        c = get();
}

Read scan_number(int &value)
{
    flush_output();
    return standard_input().read(value);
}

Read scan_number(float &value)
{
    flush_output();
    return standard_input().read(value);
}

bool read_number(int &value)
{
    Read result = scan_number(value);
    report(result, "cijeli broj");
    return result == Read::number;
}

bool read_number(float &value)
{
    Read result = scan_number(value);
    report(result, "broj");
    return result == Read::number;
}

int input_error(Read failure)
{
    return report(failure, "cijeli broj");
}

void skip_line()
{
    standard_input().skip_line();
}
