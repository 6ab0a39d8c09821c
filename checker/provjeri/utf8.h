#pragma once

// Text as the reports see it: bytes that are valid UTF-8 pass as they are, and each format
// escapes only what it cannot hold. A name on disk is bytes; a folder made by an old archiver
// may hold a byte that begins no character, and that byte must be said, never guessed at.

#include <cstddef>
#include <string>
#include <string_view>

namespace provjeri::utf8 {

// One piece of a string: a character of valid UTF-8 (`valid`, `code` its code point), or a
// single byte that is no part of one (`code` the byte). `bytes` are the piece's own bytes.
struct Piece {
    char32_t code;
    bool valid;
    std::string_view bytes;
};

// The piece that begins at `at`, which must be inside `text`. Overlong forms, surrogates and
// code points past U+10FFFF are not valid UTF-8: each of their bytes is a piece of its own.
Piece next(std::string_view text, std::size_t at);

// Calls `each(piece)` for every piece of `text`, in order.
template <class Each>
void for_each(std::string_view text, Each each)
{
    for (std::size_t at = 0; at < text.size();) {
        Piece piece = next(text, at);
        at += piece.bytes.size();
        each(piece);
    }
}

bool valid(std::string_view text);

// The code point in UTF-8.
std::string encode(char32_t code);

// A control character a terminal acts on, or one that changes how text around it is shown: C0,
// DEL, C1, the line and paragraph separators, and the marks that turn the direction of text.
bool control(char32_t code);

// The columns a terminal gives the character: 0 for a combining mark, 2 for a wide (East Asian)
// one or an emoji, 1 for the rest. Controls are escaped before text is measured.
int columns(char32_t code);

// The columns of text made visible (see visible()): each invalid byte has been escaped already.
std::size_t width(std::string_view text);

// The text for a person at a terminal: valid UTF-8 as it is, controls as C escapes ("\n", "\t",
// "\x1b"), C1 and the other controls as "\u009b", and a byte that is no UTF-8 as "\xNN".
// Backslashes stay as they are: the text is read, not parsed back.
std::string visible(std::string_view text);

} // namespace provjeri::utf8
