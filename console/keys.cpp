// The bytes of one key.
#include "console/keys.h"

namespace {

constexpr int escape = 0x1b;

// How many continuation bytes follow this first byte of a UTF-8 character. A byte that cannot
// begin one (a continuation byte, an overlong lead, one past U+10FFFF) is a key alone.
int continuation_bytes(int first)
{
    if (first >= 0xc2 && first <= 0xdf)
        return 1;
    if (first >= 0xe0 && first <= 0xef)
        return 2;
    if (first >= 0xf0 && first <= 0xf4)
        return 3;
    return 0;
}

// The rest of a character. A byte that cannot go on it ends it and is taken with it: a terminal
// cannot un-read, and keeping it for a later wait would put it out of order with the lines that
// standard input reads from the same terminal in between. So it is the only byte a broken
// character takes with it.
void read_rest_of_character(int first, const ByteSource &bytes)
{
    for (int more = continuation_bytes(first); more > 0; --more) {
        int c = bytes.next();
        if (c < 0x80 || c > 0xbf)
            return;
    }
}

// What follows Escape, as terminals send keys: "[" with parameter and intermediate bytes
// (0x20 to 0x3F) and one final byte (an arrow, a function key with modifiers; the Linux
// console's F1 to F5 have a second "[" and one more byte), "O" and one byte (F1 to F4), another
// Escape before one of those (Alt with an arrow), any other key (Alt with it), or nothing in
// time (Escape alone). As inside a character, a byte that breaks a sequence ends it and is taken.
void read_rest_of_escape(const ByteSource &bytes, bool may_prefix)
{
    int c = bytes.next();
    if (c == '[') {
        c = bytes.next();
        if (c == '[') {
            bytes.next();
            return;
        }
        while (c >= 0x20 && c <= 0x3f)
            c = bytes.next();
    } else if (c == 'O') {
        bytes.next();
    } else if (c == escape && may_prefix) {
        read_rest_of_escape(bytes, false);
    } else if (c >= 0) {
        read_rest_of_character(c, bytes);
    }
}

} // namespace

void read_rest_of_key(int first, const ByteSource &bytes)
{
    if (first == escape)
        read_rest_of_escape(bytes, true);
    else
        read_rest_of_character(first, bytes);
}
