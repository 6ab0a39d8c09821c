/*
 * Splits text into characters of valid UTF-8 and single bytes that belong to none, then checks,
 * measures or escapes the pieces. next() alone decides where a piece ends; valid(), width() and
 * visible() get their pieces from it through for_each, which moves on by the size of each piece's
 * bytes, so a piece must never be empty. The range tables serve control() and columns(), on which
 * visible() and width() rest. Nothing is kept between calls.
 */
#include "checker/provjeri/utf8.h"

#include <algorithm>
#include <iterator>

namespace provjeri::utf8 {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Both ends of a range count as inside. The scan is linear, so the tables need no order.
bool in(const Range *begin, const Range *end, char32_t code)
{
    return std::any_of(begin, end, [code](const Range &range) {
        return range.first <= code && code <= range.last;
    });
}

// Combining marks, variation selectors and the zero-width characters.
constexpr Range zero_width[] = {
    {0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a},
    {0x064b, 0x065f}, {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff}, {0x200b, 0x200d},
    {0x20d0, 0x20ff}, {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f}, {0xfeff, 0xfeff},
};

// East Asian wide and fullwidth characters, and the emoji that terminals draw two columns wide.
constexpr Range wide[] = {
    {0x1100, 0x115f},   {0x2e80, 0x303e},   {0x3041, 0x33ff},   {0x3400, 0x4dbf},
    {0x4e00, 0x9fff},   {0xa000, 0xa4cf},   {0xac00, 0xd7a3},   {0xf900, 0xfaff},
    {0xfe30, 0xfe4f},   {0xff00, 0xff60},   {0xffe0, 0xffe6},   {0x1f300, 0x1f64f},
    {0x1f900, 0x1f9ff}, {0x20000, 0x2fffd}, {0x30000, 0x3fffd},
};

// Besides C0, DEL and C1: the line and paragraph separators and the marks that turn the
// direction of the text after them (a name could show as another name).
constexpr Range other_controls[] = {
    {0x061c, 0x061c},
    {0x200e, 0x200f},
    {0x2028, 0x202e},
    {0x2066, 0x2069},
};

bool continuation(unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}

const char hex_digits[] = "0123456789abcdef";

} // namespace

Piece next(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    unsigned char lead = byte(0);
    // Only the lead byte is given up, so reading resumes at the byte after it: e2 82 41 comes out
    // as two invalid bytes and then "A".
    Piece invalid{lead, false, text.substr(at, 1)};
    if (lead < 0x80)
        return {lead, true, text.substr(at, 1)};
    // 0 for a byte that can begin no character: a continuation byte, c0 and c1 (overlong forms
    // only), and f5 upwards (past U+10FFFF).
    std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                         : lead >= 0xe0 && lead <= 0xef ? 3
                         : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                        : 0;
    // Must come before the loop, which reads length - 1 bytes further; a character cut off by the
    // end of the text is invalid.
    if (length == 0 || at + length > text.size())
        return invalid;
    // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4. So e2 82
    // ac gives 0x2, then 0x82, then 0x20ac.
    char32_t code = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!continuation(byte(i)))
            return invalid;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    // The shortest form only, no surrogates, nothing past U+10FFFF.
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // `least` is indexed by length: e0 80 80 decodes to 0, below 0x800, and is refused.
    if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return invalid;
    return {code, true, text.substr(at, length)};
}

bool valid(std::string_view text)
{
    bool all = true;
    // for_each cannot be stopped early, so the rest is still walked after a bad byte. Empty text
    // is valid.
    for_each(text, [&](const Piece &piece) { all = all && piece.valid; });
    return all;
}

// Nothing is checked here: for a surrogate or a code past U+10FFFF the result is not valid UTF-8.
std::string encode(char32_t code)
{
    std::string bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xc0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xe0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        bytes += static_cast<char>(0xf0 | (code >> 18));
        bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        bytes += static_cast<char>(0x80 | (code & 0x3f));
    }
    return bytes;
}

bool control(char32_t code)
{
    return code < 0x20 || (code >= 0x7f && code <= 0x9f) ||
           in(std::begin(other_controls), std::end(other_controls), code);
}

int columns(char32_t code)
{
    if (in(std::begin(zero_width), std::end(zero_width), code))
        return 0;
    return in(std::begin(wide), std::end(wide), code) ? 2 : 1;
}

std::size_t width(std::string_view text)
{
    std::size_t total = 0;
    for_each(text, [&](const Piece &piece) {
        // An invalid byte counts as one column, but visible() writes it as four: measure its
        // result, not its input.
        total += piece.valid ? static_cast<std::size_t>(columns(piece.code)) : 1;
    });
    return total;
}

std::string visible(std::string_view text)
{
    std::string shown;
    for_each(text, [&](const Piece &piece) {
        if (piece.valid && !control(piece.code)) {
            shown += piece.bytes;
            return;
        }
        // 0x100 matches no case, so an invalid byte goes on to the hex form.
        switch (piece.valid ? piece.code : 0x100) {
        case '\n':
            shown += "\\n";
            return;
        case '\r':
            shown += "\\r";
            return;
        case '\t':
            shown += "\\t";
            return;
        default:
            break;
        }
        if (!piece.valid || piece.code < 0x80) {
            shown += "\\x";
            shown += hex_digits[piece.code >> 4];
            shown += hex_digits[piece.code & 15];
            return;
        }
        shown += "\\u";
        // Four digits are enough while control() accepts nothing above 0xffff; a higher range in
        // other_controls would lose its top digits here.
        for (int shift = 12; shift >= 0; shift -= 4)
            shown += hex_digits[(piece.code >> shift) & 15];
    });
    return shown;
}

} // namespace provjeri::utf8
