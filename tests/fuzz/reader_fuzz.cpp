// The number reader under libFuzzer, against an oracle written apart from it: a scanner of the
// forms the reader accepts, which hands only the accepted text to strtof or strtoll and checks
// the int range itself. Each input is read once as a float and once as an int; the kind of
// result, the value (a float bit for bit, so that -0 is told from +0) and what is left unread
// must agree. The reader also rounds with strtof, so this tests the scanning and the bounding of
// the digits, not the C library's rounding.
#include "console/input.h"
#include "tests/support/memory_file.h"
#include "tests/support/read_name.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Result {
    Read read;
    std::uint32_t bits = 0; // the float's, or the int's
    std::string rest;       // what stays unread
};

bool operator==(const Result &a, const Result &b)
{
    return a.read == b.read && a.bits == b.bits && a.rest == b.rest;
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

bool hex_digit(char c)
{
    return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The accepted forms, as the README gives them. `at` walks the text; what it has not passed is
// left unread.
class Scanner {
public:
    explicit Scanner(const std::string &text) : text_(text) {}

    // Leading white space, an optional sign, decimal digits; a number past the int range takes
    // all its digits and is out of range.
    Result whole()
    {
        skip_space();
        if (at_ == text_.size())
            return {Read::end, 0, ""};
        std::size_t start = at_;
        sign();
        if (!digits())
            return {Read::not_a_number, 0, rest()};
        std::string number = text_.substr(start, at_ - start);
        errno = 0;
        long long value = std::strtoll(number.c_str(), nullptr, 10);
        if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
            return {Read::out_of_range, 0, rest()};
        return {Read::number, static_cast<std::uint32_t>(static_cast<int>(value)), rest()};
    }

    // Leading white space, an optional sign, digits with an optional point (one digit at least),
    // an optional exponent that counts only with a digit in it. "0x" or "0X" before a
    // hexadecimal digit, or before a point and one, is refused, and what follows the "x" stays.
    Result real()
    {
        skip_space();
        if (at_ == text_.size())
            return {Read::end, 0, ""};
        std::size_t start = at_;
        sign();
        if (hexadecimal()) {
            at_ += 2;
            return {Read::not_a_number, 0, rest()};
        }
        bool any = digits();
        if (peek() == '.') {
            ++at_;
            any = digits() || any;
        }
        if (!any)
            return {Read::not_a_number, 0, rest()};
        std::size_t mantissa_end = at_;
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            sign();
            if (!digits())
                at_ = mantissa_end;
        }
        std::string number = text_.substr(start, at_ - start);
        errno = 0;
        float value = std::strtof(number.c_str(), nullptr);
        if (errno == ERANGE && std::isinf(value))
            return {Read::out_of_range, 0, rest()};
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return {Read::number, bits, rest()};
    }

private:
    char peek(std::size_t ahead = 0) const
    {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    void skip_space()
    {
        while (at_ < text_.size() && space(text_[at_]))
            ++at_;
    }
    void sign()
    {
        if (peek() == '+' || peek() == '-')
            ++at_;
    }
    bool digits()
    {
        std::size_t start = at_;
        while (at_ < text_.size() && digit(text_[at_]))
            ++at_;
        return at_ > start;
    }
    bool hexadecimal() const
    {
        if (peek() != '0' || (peek(1) != 'x' && peek(1) != 'X'))
            return false;
        std::size_t next = at_ + 2 < text_.size() && text_[at_ + 2] == '.' ? 3 : 2;
        return at_ + next < text_.size() && hex_digit(text_[at_ + next]);
    }
    std::string rest() const { return text_.substr(at_); }

    const std::string &text_;
    std::size_t at_ = 0;
};

template <typename Number>
Result read_with_reader(const std::string &text)
{
    MemoryFile stream(text);
    if (stream.file() == nullptr)
        std::abort();
    NumberReader reader(stream.file());
    Number value{};
    Result result = {reader.read(value), 0, ""};
    if (result.read == Read::number)
        std::memcpy(&result.bits, &value, sizeof result.bits);
    for (int c = reader.get(); c != EOF; c = reader.get())
        result.rest += static_cast<char>(c);
    return result;
}

void check(const char *as, const std::string &text, const Result &got, const Result &wanted)
{
    if (got == wanted)
        return;
    std::fprintf(stderr,
                 "read as %s: the reader gives %s 0x%08x leaving %zu bytes, the oracle %s 0x%08x "
                 "leaving %zu bytes\ninput (%zu bytes): \"%s\"\n",
                 as, read_name(got.read), static_cast<unsigned>(got.bits), got.rest.size(),
                 read_name(wanted.read), static_cast<unsigned>(wanted.bits), wanted.rest.size(),
                 text.size(), text.substr(0, 300).c_str());
    std::abort();
}

static_assert(sizeof(float) == sizeof(std::uint32_t) && sizeof(int) == sizeof(std::uint32_t));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    check("a float", text, read_with_reader<float>(text), Scanner(text).real());
    check("an int", text, read_with_reader<int>(text), Scanner(text).whole());
    return 0;
}
