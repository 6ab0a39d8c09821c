// The number reader: which forms read as what, which fail and how, and what stays unread.
#include "console/input.h"
#include "process.h"
#include "tests/support/memory_file.h"
#include "tests/support/read_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string rest_of(NumberReader &reader)
{
    std::string rest;
    for (int c = reader.get(); c != EOF; c = reader.get())
        rest += static_cast<char>(c);
    return rest;
}

struct WholeCase {
    std::string text;
    Read read;
    int value;        // when a number was read
    std::string rest; // what stays unread
};

void PrintTo(const WholeCase &c, std::ostream *os)
{
    *os << "\"" << visible(c.text, 60) << "\"";
}

class WholeNumbers : public testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumbers, ReadAsScanfDoes)
{
    const WholeCase &c = GetParam();
    MemoryFile stream(c.text);
    NumberReader reader(stream.file());
    int value = 12345; // a failed read must leave it alone
    Read read = reader.read(value);
    EXPECT_STREQ(read_name(c.read), read_name(read)) << "\"" << visible(c.text) << "\"";
    EXPECT_EQ(c.read == Read::number ? c.value : 12345, value) << "\"" << visible(c.text) << "\"";
    EXPECT_EQ(visible(c.rest), visible(rest_of(reader))) << "\"" << visible(c.text) << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WholeNumbers,
    testing::Values(
        WholeCase{"7", Read::number, 7, ""}, WholeCase{"  \t\n\v\f\r42\n", Read::number, 42, "\n"},
        WholeCase{"-15 3", Read::number, -15, " 3"}, WholeCase{"+1", Read::number, 1, ""},
        WholeCase{"01", Read::number, 1, ""}, WholeCase{"010", Read::number, 10, ""},
        WholeCase{"-0", Read::number, 0, ""}, WholeCase{"1.5", Read::number, 1, ".5"},
        WholeCase{"12abc", Read::number, 12, "abc"}, WholeCase{"3-4", Read::number, 3, "-4"},
        WholeCase{"0x1f", Read::number, 0, "x1f"},
        WholeCase{"2147483647", Read::number, INT_MAX, ""},
        WholeCase{"-2147483648", Read::number, INT_MIN, ""},
        WholeCase{"000000000000000000002147483647", Read::number, INT_MAX, ""},
        // Too large: all the digits are taken, so that none is read as a second number.
        WholeCase{"2147483648", Read::out_of_range, 0, ""},
        WholeCase{"-2147483649", Read::out_of_range, 0, ""},
        WholeCase{"99999999999 5", Read::out_of_range, 0, " 5"},
        WholeCase{"123456789012345678901234567890x", Read::out_of_range, 0, "x"},
        WholeCase{"", Read::end, 0, ""}, WholeCase{" \n\t\n", Read::end, 0, ""},
        WholeCase{"x", Read::not_a_number, 0, "x"},
        WholeCase{"  abc 5", Read::not_a_number, 0, "abc 5"},
        WholeCase{"+", Read::not_a_number, 0, ""}, WholeCase{"- 5", Read::not_a_number, 0, " 5"},
        WholeCase{"-x", Read::not_a_number, 0, "x"}, WholeCase{"+-1", Read::not_a_number, 0, "-1"},
        WholeCase{".5", Read::not_a_number, 0, ".5"},
        WholeCase{std::string("\0"
                              "1",
                              2),
                  Read::not_a_number, 0,
                  std::string("\0"
                              "1",
                              2)},
        WholeCase{"\xc2\xa0"
                  "1",
                  Read::not_a_number, 0,
                  "\xc2\xa0"
                  "1"}));

struct RealCase {
    std::string text;
    Read read;
    float value;
    std::string rest;
};

void PrintTo(const RealCase &c, std::ostream *os)
{
    *os << "\"" << visible(c.text, 60) << "\"";
}

std::string zeros(std::size_t count)
{
    return std::string(count, '0');
}

// Exactly halfway between two floats: 1 + 2^-24 between 1 and the float after it, and three
// that need many digits: 2^-150 (105 significant digits) between 0 and the smallest subnormal,
// 3 * 2^-150 between it and the next, and (2^25 - 1) * 2^-150 (113 digits, the most that any
// such value has) just below 2^-125.
const std::string half_after_one = "1.000000059604644775390625";
const std::string half_of_smallest =
    "7.00649232162408535461864791644958065640130970938257885878534141"
    "944895541342930300743319094181060791015625e-46";
const std::string three_halves_of_smallest =
    "2.10194769648722560638559437493487419692039291281477365763560242583468662402879090222995728"
    "2543182373046875e-45";
const std::string half_below_2_to_minus_125 =
    "2.35098863157965179969661952825801219114152454953107794919171482470342032441990021141009492"
    "56680905818939208984375e-38";
// A number written with an exponent, with more digits after its own or with its last one dropped.
std::string extended(const std::string &number, const std::string &more)
{
    return number.substr(0, number.find('e')) + more + number.substr(number.find('e'));
}

std::string shortened(const std::string &number)
{
    return number.substr(0, number.find('e') - 1) + number.substr(number.find('e'));
}

class RealNumbers : public testing::TestWithParam<RealCase> {};

TEST_P(RealNumbers, ReadAsStrtofReadsDecimals)
{
    const RealCase &c = GetParam();
    MemoryFile stream(c.text);
    NumberReader reader(stream.file());
    float value = 12345.0f;
    Read read = reader.read(value);
    EXPECT_STREQ(read_name(c.read), read_name(read)) << "\"" << visible(c.text) << "\"";
    // Bit for bit: the value must be rounded once, straight to float.
    if (c.read == Read::number) {
        EXPECT_EQ(c.value, value) << "\"" << visible(c.text) << "\"";
        EXPECT_EQ(std::signbit(c.value), std::signbit(value)) << "\"" << visible(c.text) << "\"";
    } else {
        EXPECT_EQ(12345.0f, value) << "\"" << visible(c.text) << "\"";
    }
    EXPECT_EQ(visible(c.rest), visible(rest_of(reader))) << "\"" << visible(c.text) << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RealNumbers,
    testing::Values(
        RealCase{"2", Read::number, 2.0f, ""}, RealCase{" \n1.5\n", Read::number, 1.5f, "\n"},
        RealCase{"-0.1", Read::number, -0.1f, ""}, RealCase{"+3.3", Read::number, 3.3f, ""},
        RealCase{".5", Read::number, 0.5f, ""}, RealCase{"5.", Read::number, 5.0f, ""},
        RealCase{"-0", Read::number, -0.0f, ""}, RealCase{"1e3", Read::number, 1000.0f, ""},
        RealCase{"2.5E-1", Read::number, 0.25f, ""}, RealCase{"1e+2x", Read::number, 100.0f, "x"},
        // An exponent without a digit is not part of the number.
        RealCase{"1e", Read::number, 1.0f, "e"}, RealCase{"1e+", Read::number, 1.0f, "e+"},
        RealCase{"1E-x", Read::number, 1.0f, "E-x"}, RealCase{"1.5.5", Read::number, 1.5f, ".5"},
        RealCase{"1,5", Read::number, 1.0f, ",5"},
        // Hexadecimal numbers, which scanf would read, are refused; what follows "0x" stays.
        RealCase{"0x10", Read::not_a_number, 0, "10"},
        RealCase{"0x1p3", Read::not_a_number, 0, "1p3"},
        RealCase{"-0x1.8p1", Read::not_a_number, 0, "1.8p1"},
        RealCase{"+0X1A", Read::not_a_number, 0, "1A"},
        RealCase{"0x.8", Read::not_a_number, 0, ".8"},
        RealCase{"0xAp-2", Read::not_a_number, 0, "Ap-2"},
        RealCase{"0XFFFFFF 1", Read::not_a_number, 0, "FFFFFF 1"},
        // Lower-case digits too, at both ends of their range.
        RealCase{"0xf", Read::not_a_number, 0, "f"}, RealCase{"0xa", Read::not_a_number, 0, "a"},
        RealCase{"0x.f", Read::not_a_number, 0, ".f"},
        RealCase{"0x1f", Read::not_a_number, 0, "1f"},
        // Without a hexadecimal digit after it, "0x" is the number 0 and an "x".
        RealCase{"0xg", Read::number, 0.0f, "xg"}, RealCase{"0x", Read::number, 0.0f, "x"},
        RealCase{"-0x.g", Read::number, -0.0f, "x.g"}, RealCase{"00x1", Read::number, 0.0f, "x1"},
        RealCase{"10x1", Read::number, 10.0f, "x1"},
        // Rounded once from all the digits: just above half a step rounds up.
        RealCase{"1.00000005960464477539062500001", Read::number, 1.00000011920928955078125f, ""},
        RealCase{half_after_one, Read::number, 1.0f, ""},
        // However far past the kept digits the deciding one stands.
        RealCase{half_after_one + zeros(400) + "1", Read::number, 1.00000011920928955078125f, ""},
        RealCase{half_after_one + zeros(400), Read::number, 1.0f, ""},
        RealCase{half_of_smallest, Read::number, 0.0f, ""},
        RealCase{extended(half_of_smallest, zeros(400) + "1"), Read::number, std::ldexp(1.0f, -149),
                 ""},
        RealCase{three_halves_of_smallest, Read::number, std::ldexp(1.0f, -148), ""},
        RealCase{half_below_2_to_minus_125, Read::number, std::ldexp(1.0f, -125), ""},
        RealCase{shortened(half_below_2_to_minus_125), Read::number,
                 std::nextafter(std::ldexp(1.0f, -125), 0.0f), ""},
        // Digits past the kept ones still count in the exponent, and so do leading zeros.
        RealCase{"1" + zeros(1000) + "e-1000", Read::number, 1.0f, ""},
        RealCase{"0." + zeros(1000) + "1e1001", Read::number, 1.0f, ""},
        RealCase{zeros(1000) + "2.5" + zeros(1000), Read::number, 2.5f, ""},
        RealCase{"1" + zeros(39), Read::out_of_range, 0, ""},
        RealCase{"0." + zeros(1000) + "1", Read::number, 0.0f, ""},
        RealCase{"-0." + zeros(1000), Read::number, -0.0f, ""},
        RealCase{"3.4028235e38", Read::number, FLT_MAX, ""},
        RealCase{"1e-45", Read::number, 1e-45f, ""}, RealCase{"1e-50", Read::number, 0.0f, ""},
        RealCase{"-1e-50", Read::number, -0.0f, ""},
        RealCase{"0e99999999999999999999", Read::number, 0.0f, ""},
        RealCase{"1e39", Read::out_of_range, 0, ""}, RealCase{"-1e39", Read::out_of_range, 0, ""},
        RealCase{"3.5e38 1", Read::out_of_range, 0, " 1"},
        RealCase{"1e99999999999999999999", Read::out_of_range, 0, ""},
        RealCase{"", Read::end, 0, ""}, RealCase{"\n \t", Read::end, 0, ""},
        RealCase{"inf", Read::not_a_number, 0, "inf"},
        RealCase{"nan", Read::not_a_number, 0, "nan"},
        RealCase{"-infinity", Read::not_a_number, 0, "infinity"},
        RealCase{".", Read::not_a_number, 0, ""}, RealCase{"-", Read::not_a_number, 0, ""},
        RealCase{"+.e1", Read::not_a_number, 0, "e1"},
        RealCase{"e5", Read::not_a_number, 0, "e5"}));

TEST(NumberReader, ReadsOneNumberAfterAnother)
{
    MemoryFile stream("1 -2\n\n+3 4.5");
    NumberReader reader(stream.file());
    int first = 0, second = 0, third = 0;
    float fourth = 0;
    EXPECT_EQ(Read::number, reader.read(first));
    EXPECT_EQ(Read::number, reader.read(second));
    EXPECT_EQ(Read::number, reader.read(third));
    EXPECT_EQ(Read::number, reader.read(fourth));
    EXPECT_EQ(Read::end, reader.read(first));
    EXPECT_EQ(1, first);
    EXPECT_EQ(-2, second);
    EXPECT_EQ(3, third);
    EXPECT_EQ(4.5f, fourth);
}

// What a failed exponent leaves behind is read again by the next read, in order.
TEST(NumberReader, KeepsTheTextAnExponentGaveBack)
{
    MemoryFile stream("2e+x 7");
    NumberReader reader(stream.file());
    float real = 0;
    int whole = 0;
    EXPECT_EQ(Read::number, reader.read(real));
    EXPECT_EQ(2.0f, real);
    EXPECT_EQ(Read::not_a_number, reader.read(whole));
    EXPECT_EQ('e', reader.get());
    EXPECT_EQ(Read::not_a_number, reader.read(whole));
    EXPECT_EQ('x', reader.get());
    EXPECT_EQ(Read::number, reader.read(whole));
    EXPECT_EQ(7, whole);
}

// A stream that gives `text`, then fails as a broken disk or a revoked terminal would.
std::FILE *failing_after(const std::string &text)
{
    struct Source {
        std::string text;
        std::size_t at = 0;
    };
    cookie_io_functions_t io = {};
    io.read = [](void *cookie, char *buffer, std::size_t size) -> ssize_t {
        auto *source = static_cast<Source *>(cookie);
        if (source->at == source->text.size()) {
            errno = EIO;
            return -1;
        }
        std::size_t n = std::min(size, source->text.size() - source->at);
        source->text.copy(buffer, n, source->at);
        source->at += n;
        return static_cast<ssize_t>(n);
    };
    io.close = [](void *cookie) {
        delete static_cast<Source *>(cookie);
        return 0;
    };
    return fopencookie(new Source{text}, "r", io);
}

struct ReadError {
    std::string before; // what the stream gives before it fails
    bool real;
};

void PrintTo(const ReadError &c, std::ostream *os)
{
    *os << (c.real ? "real" : "whole") << " after \"" << visible(c.before) << "\"";
}

class ReadErrors : public testing::TestWithParam<ReadError> {};

// A failure to read is not the end of the input, not even one that cuts a number short: the
// number might have gone on.
TEST_P(ReadErrors, AreNotTheEndOfInput)
{
    std::FILE *file = failing_after(GetParam().before);
    ASSERT_NE(nullptr, file);
    NumberReader reader(file);
    int whole = 12345;
    float real = 12345.0f;
    Read read = GetParam().real ? reader.read(real) : reader.read(whole);
    EXPECT_STREQ("io_error", read_name(read));
    EXPECT_EQ(12345, whole);
    EXPECT_EQ(12345.0f, real);
    std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(Streams, ReadErrors,
                         testing::Values(ReadError{"", false}, ReadError{"", true},
                                         ReadError{" \n ", false}, ReadError{"-", false},
                                         ReadError{"12", false}, ReadError{"+", true},
                                         ReadError{"1.5", true}, ReadError{"2e", true},
                                         ReadError{"2e-1", true}));

TEST(NumberReader, SkipLineDropsTheRestOfTheLineOnly)
{
    MemoryFile stream("abc 1\n2\n");
    NumberReader reader(stream.file());
    int value = 0;
    EXPECT_EQ(Read::not_a_number, reader.read(value));
    reader.skip_line();
    EXPECT_EQ(Read::number, reader.read(value));
    EXPECT_EQ(2, value);
    reader.skip_line();
    EXPECT_EQ(EOF, reader.get());
    reader.skip_line(); // at the end already: nothing to drop, and no hang
    EXPECT_EQ(Read::end, reader.read(value));
}

} // namespace
