// Visual Studio's checked stdio calls, which it asks for in place of scanf and printf. The scanf
// family takes a buffer's size after each %s, %c and %[ argument; here that size becomes the
// conversion's width, and the call goes to the C library's own scanf. Number formats read as
// scanf reads them. Where Visual Studio fails a conversion whose word does not fit the buffer,
// this one takes as much as fits and leaves the rest unread.
#include "provjeri_compat.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// At most this many arguments (pointers, not counting the sizes) in one call: the exercises
// read one to three numbers.
constexpr int most_arguments = 32;

struct Arguments {
    void *pointers[most_arguments] = {};
    int count = 0;
};

bool is_length(char c)
{
    return std::strchr("hljztL", c) != nullptr && c != '\0';
}

// Appends `width` in decimal.
char *put_width(char *out, unsigned width)
{
    char digits[16];
    int n = 0;
    do
        digits[n++] = static_cast<char>('0' + width % 10);
    while ((width /= 10) != 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// Copies `format` into `out` with the width each buffer's size allows, taking the pointers (and
// the sizes) from `ap`. A buffer too small for one character ends the format there, so that the
// call stops at that conversion as Visual Studio's fails it. False when there are more arguments
// than this layer passes on.
bool rewrite(const char *format, char *out, Arguments &arguments, va_list ap)
{
    const char *in = format;
    while (*in != '\0') {
        if (*in != '%' || in[1] == '%') {
            if (*in == '%')
                *out++ = *in++;
            *out++ = *in++;
            continue;
        }
        *out++ = *in++;
        bool assigned = *in != '*';
        if (!assigned)
            *out++ = *in++;
        unsigned width = 0;
        bool has_width = false;
        while (*in >= '0' && *in <= '9') {
            width = width * 10 + static_cast<unsigned>(*in++ - '0');
            has_width = true;
        }
        const char *length = in;
        while (is_length(*in))
            ++in;
        char conversion = *in;
        bool sized = conversion == 'c' || conversion == 's' || conversion == '[';
        if (assigned && sized) {
            void *buffer = va_arg(ap, void *);
            unsigned size = va_arg(ap, unsigned);
            unsigned room = conversion == 'c' ? size : size - 1;
            if (size == 0 || (conversion == 'c' && has_width && width > size)) {
                out[-1] = '\0'; // the '%' of this conversion
                *out = '\0';
                return true;
            }
            if (!has_width || width > room)
                width = conversion == 'c' && !has_width ? 1 : room;
            has_width = true;
            if (arguments.count == most_arguments)
                return false;
            arguments.pointers[arguments.count++] = buffer;
        } else if (assigned && conversion != '\0') {
            if (arguments.count == most_arguments)
                return false;
            arguments.pointers[arguments.count++] = va_arg(ap, void *);
        }
        if (has_width)
            out = put_width(out, width);
        while (length < in)
            *out++ = *length++;
        if (conversion == '\0')
            break;
        *out++ = *in++;
        if (conversion == '[') {
            // A ']' first in the set (after an optional '^') is one of its characters.
            if (*in == '^')
                *out++ = *in++;
            if (*in == ']')
                *out++ = *in++;
            while (*in != '\0' && *in != ']')
                *out++ = *in++;
            if (*in == ']')
                *out++ = *in++;
        }
    }
    *out = '\0';
    return true;
}

// The format rewritten, in memory of its own (freed by the caller), or null.
char *rewritten(const char *format, Arguments &arguments, va_list ap)
{
    // Each conversion grows by at most the ten digits of a width.
    std::size_t length = std::strlen(format);
    char *out = static_cast<char *>(std::malloc(length + 10 * (length / 2 + 1) + 1));
    if (out != nullptr && !rewrite(format, out, arguments, ap)) {
        std::free(out);
        out = nullptr;
    }
    return out;
}

// Calls `scan(format, a, b, ...)` with every pointer: a scanf takes what its format names and
// leaves the rest.
template <class Scan>
int scan_with(const char *format, va_list ap, Scan scan)
{
    Arguments arguments;
    char *own = rewritten(format, arguments, ap);
    if (own == nullptr)
        return EOF;
    void **p = arguments.pointers;
    int result = scan(own, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11],
                      p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19], p[20], p[21], p[22],
                      p[23], p[24], p[25], p[26], p[27], p[28], p[29], p[30], p[31]);
    std::free(own);
    return result;
}

} // namespace

// The format is the learner's, rewritten: not a literal, by design.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

// Weak, as <conio.h>'s calls are: a learner's own scanf_s is the one the program gets.
#define PROVIDED extern "C" __attribute__((weak))

PROVIDED int fscanf_s(FILE *stream, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int result = scan_with(format, ap, [stream](const char *own, auto... pointers) {
        return std::fscanf(stream, own, pointers...);
    });
    va_end(ap);
    return result;
}

PROVIDED int scanf_s(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int result = scan_with(format, ap, [](const char *own, auto... pointers) {
        return std::fscanf(stdin, own, pointers...);
    });
    va_end(ap);
    return result;
}

PROVIDED int sscanf_s(const char *buffer, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int result = scan_with(format, ap, [buffer](const char *own, auto... pointers) {
        return std::sscanf(buffer, own, pointers...);
    });
    va_end(ap);
    return result;
}

PROVIDED int printf_s(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int result = std::vprintf(format, ap);
    va_end(ap);
    return result;
}
