#include "console/input.h"
#include "console/output.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_hex_digit(int c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The C locale's white space, whatever locale the program might run in.
bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Every value halfway between two neighbouring floats has at most 113 significant digits, so
// the digits after these can only tip the rounding by whether any of them is not zero.
constexpr int kept_digits = 120;
// Digit counts and exponents stop growing here, far past the float range yet far from overflow
// when they are added up.
constexpr long long count_limit = 1'000'000'000'000'000;
// Any exponent past this gives zero or infinity whatever the digits.
constexpr long long exponent_limit = 99'999;

NumberReader standard_input(stdin);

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
    case Read::io_error:
        std::fputs("Greska pri citanju ulaza.\n", stderr);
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

// Whether reading has failed: an EOF was then no end of the input, and a number cut short by it
// might have gone on.
bool NumberReader::read_error() const
{
    return std::ferror(in_) != 0;
}

Read NumberReader::read(int &value)
{
    int c = skip_space();
    if (c == EOF)
        return read_error() ? Read::io_error : Read::end;
    bool negative = c == '-';
    if (c == '+' || c == '-')
        c = get();
    if (!is_digit(c)) {
        unget(c);
        return read_error() ? Read::io_error : Read::not_a_number;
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
    if (read_error())
        return Read::io_error; // the number may have gone on
    if (too_large)
        return Read::out_of_range;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return Read::number;
}

// Called after a "0". scanf would read "0x1A", "0x1p3" or "0x.8" as a hexadecimal number; here
// they are refused rather than read as 0. What follows "0x" stays unread either way; when no
// hexadecimal digit follows, the "x" stays too, and the number is the 0.
bool NumberReader::hexadecimal_follows()
{
    int x = get();
    if (x != 'x' && x != 'X') {
        unget(x);
        return false;
    }
    int next = get();
    int after = next == '.' ? get() : EOF;
    bool hexadecimal = is_hex_digit(next == '.' ? after : next);
    unget(after);
    unget(next);
    if (!hexadecimal)
        unget(x);
    return hexadecimal;
}

Read NumberReader::read(float &value)
{
    int c = skip_space();
    if (c == EOF)
        return read_error() ? Read::io_error : Read::end;
    // The number as strtof will see it: "-0.", at most kept_digits significant digits, one more
    // standing for any non-zero digit dropped, and the exponent.
    char text[3 + kept_digits + 1 + 8];
    int length = 0;
    bool negative = c == '-';
    if (negative)
        text[length++] = '-';
    if (c == '+' || c == '-')
        c = get();
    if (c == '0' && hexadecimal_follows())
        return Read::not_a_number;
    text[length++] = '0';
    text[length++] = '.';
    const int first_digit = length;
    int kept = 0;
    bool dropped = false;
    auto keep = [&](int digit) {
        if (kept < kept_digits)
            text[first_digit + kept++] = static_cast<char>(digit);
        else if (digit != '0')
            dropped = true;
    };
    // The value is 0.DIGITS times ten to this power: every integer digit after the leading zeros
    // moves the point right, every zero that leads the fraction moves it left.
    long long point = 0;
    bool digits = false;
    for (; is_digit(c); c = get()) {
        digits = true;
        if (kept > 0 || c != '0') {
            keep(c);
            point = std::min(point + 1, count_limit);
        }
    }
    if (c == '.') {
        for (c = get(); is_digit(c); c = get()) {
            digits = true;
            if (kept > 0 || c != '0')
                keep(c);
            else
                point = std::max(point - 1, -count_limit);
        }
    }
    if (!digits) {
        unget(c);
        return read_error() ? Read::io_error : Read::not_a_number;
    }
    long long power = 0;
    if (c == 'e' || c == 'E') {
        // An exponent counts only with a digit in it; otherwise "e" and its sign stay unread.
        int e = c;
        int sign = EOF; // none, which unget leaves out
        c = get();
        if (c == '+' || c == '-') {
            sign = c;
            c = get();
        }
        if (is_digit(c)) {
            for (; is_digit(c); c = get())
                power = std::min(power * 10 + (c - '0'), count_limit);
            if (sign == '-')
                power = -power;
        } else {
            unget(c);
            unget(sign);
            c = e;
        }
    }
    unget(c);
    if (read_error())
        return Read::io_error; // the number may have gone on

    if (kept == 0) {
        value = negative ? -0.0f : 0.0f;
        return Read::number;
    }
    length = first_digit + kept;
    if (dropped)
        text[length++] = '1';
    long long exponent = std::clamp(point + power, -exponent_limit, exponent_limit);
    std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "e%lld", exponent);
    // strtof rounds the decimal text once; underflow gives zero or a subnormal, which is a
    // number; only a result past the float range is refused.
    errno = 0;
    float number = std::strtof(text, nullptr);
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

Read read_number(int &value)
{
    flush_output_or_exit();
    return standard_input.read(value);
}

Read read_number(float &value)
{
    flush_output_or_exit();
    return standard_input.read(value);
}

int report_whole_number_error(Read failure)
{
    return report(failure, "cijeli broj");
}

int report_real_number_error(Read failure)
{
    return report(failure, "broj");
}

bool read_or_report(int &value)
{
    return report_whole_number_error(read_number(value)) == 0;
}

bool read_or_report(float &value)
{
    return report_real_number_error(read_number(value)) == 0;
}

void skip_line()
{
    standard_input.skip_line();
}
