// Where one key ends and the next begins, in-process: the bytes a terminal sends for keys pressed
// fast, which arrive together, and what one key leaves for the next wait.
#include "console/keys.h"
#include "process.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Bytes that have all arrived: each is there in time, and after the last none comes.
class Arrived {
public:
    explicit Arrived(std::string bytes) : bytes_(std::move(bytes)) {}
    int operator()()
    {
        return taken_ < bytes_.size() ? static_cast<unsigned char>(bytes_[taken_++]) : -1;
    }
    bool empty() const { return taken_ == bytes_.size(); }
    std::string rest() const { return bytes_.substr(taken_); }

private:
    std::string bytes_;
    std::size_t taken_ = 0;
};

// One key, as the wait reads it: its first byte, then the rest.
void read_key_from(Arrived &bytes)
{
    int first = bytes();
    read_rest_of_key(first, ByteSource(bytes));
}

struct Keys {
    const char *name;
    const char *bytes;
    int keys;         // the key presses they hold
    const char *rest; // what the first key leaves unread
};

void PrintTo(const Keys &k, std::ostream *os)
{
    *os << "\"" << visible(k.bytes) << "\"";
}

class KeyBytes : public testing::TestWithParam<Keys> {};

TEST_P(KeyBytes, EachKeyTakesItsOwnBytes)
{
    const Keys &k = GetParam();
    Arrived first(k.bytes);
    read_key_from(first);
    EXPECT_EQ(visible(k.rest), visible(first.rest()));
    Arrived all(k.bytes);
    int keys = 0;
    for (; !all.empty(); ++keys)
        read_key_from(all);
    EXPECT_EQ(k.keys, keys);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyBytes,
    testing::Values(
        Keys{"letter", "q", 1, ""}, Keys{"enter", "\n", 1, ""}, Keys{"escape", "\x1b", 1, ""},
        Keys{"up", "\x1b[A", 1, ""}, Keys{"f1", "\x1bOP", 1, ""}, Keys{"f5", "\x1b[15~", 1, ""},
        Keys{"ctrl_right", "\x1b[1;5C", 1, ""},
        // A parameter byte from the top of the range (a private parameter, "?").
        Keys{"private_parameter", "\x1b[?5~", 1, ""}, Keys{"two_byte_character", "\xc4\x8d", 1, ""},
        Keys{"three_byte_character", "\xe2\x82\xac", 1, ""},
        Keys{"four_byte_character", "\xf0\x9f\x98\x80", 1, ""},
        // Continuation bytes from both ends of their range: U+FFFD and an em dash.
        Keys{"continuation_0xbf", "\xef\xbf\xbd", 1, ""},
        Keys{"continuation_0x80", "\xe2\x80\x94", 1, ""},
        // Keys that come together.
        Keys{"two_letters", "ab", 2, "b"}, Keys{"up_twice", "\x1b[A\x1b[A", 2, "\x1b[A"},
        Keys{"up_then_letter", "\x1b[Ax", 2, "x"},
        Keys{"up_held_down", "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A", 6,
             "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A"},
        Keys{"ctrl_f5_then_f1", "\x1b[15;5~\x1bOP", 2, "\x1bOP"},
        Keys{"three_byte_character_then_letter", "\xe2\x82\xacx", 2, "x"},
        Keys{"four_byte_character_then_letter", "\xf0\x9f\x98\x80x", 2, "x"},
        Keys{"ctrl_up_f2_letter", "\x1b[1;5A\x1bOQx", 3, "\x1bOQx"},
        // Alt with a letter, then a letter; Alt with a character, with an arrow; the Linux
        // console's F1, alone and followed by a letter.
        Keys{"alt_letter_then_letter", "\x1bxy", 2, "y"},
        Keys{"alt_character", "\x1b\xc4\x8d", 1, ""}, Keys{"alt_up", "\x1b\x1b[A", 1, ""},
        Keys{"linux_console_f1", "\x1b[[A", 1, ""},
        Keys{"linux_console_f1_then_letter", "\x1b[[Ax", 2, "x"},
        // A sequence cut off by the gap: what came is one key.
        Keys{"escape_bracket", "\x1b[", 1, ""}, Keys{"escape_bracket_digit", "\x1b[1", 1, ""},
        // A byte that cannot start a character is a key alone; one that cannot go on a character
        // ends it and goes with it, and takes nothing after it. (Octal: 0xff, 0xc0, 0xf5, 0x80,
        // 0xc3, 0xe2.)
        Keys{"invalid_byte_then_letters", "\377abcd", 5, "abcd"},
        Keys{"overlong_lead_then_letters", "\300ab", 3, "ab"},
        Keys{"lead_past_unicode_then_letters", "\365abc", 4, "abc"},
        Keys{"continuation_byte_alone_then_letter", "\200x", 2, "x"},
        Keys{"broken_character_then_letter", "\303ab", 2, "b"},
        Keys{"three_byte_character_broken_after_one", "\342\202ab", 2, "b"}),
    [](const testing::TestParamInfo<Keys> &param) { return std::string(param.param.name); });

} // namespace
