// The case files' parser: what each line means, and where a file that cannot be read is wrong.
#include "builtin.h"
#include "case_files.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace cases;

TEST(CaseFile, FixtureReadsAsWritten)
{
    Exercise e = load(FIXTURE);
    EXPECT_EQ("cases_fixture", e.program);
    EXPECT_EQ("Reads a number, \"twice\".", e.description);
    EXPECT_TRUE(e.reads);
    EXPECT_TRUE(e.reads_real);
    EXPECT_FALSE(e.waits_for_key);
    EXPECT_TRUE(e.clears);
    EXPECT_EQ("Broj: ", e.before_first_read);

    ASSERT_EQ(3u, e.text.size());
    const TextCase &plain = e.text[0];
    EXPECT_EQ("plain", plain.name);
    EXPECT_EQ(Level::exercise, plain.level);
    EXPECT_EQ("1.5\n", plain.input);
    EXPECT_EQ("a\tb c", plain.output);
    EXPECT_EQ(Input::text, plain.in);
    EXPECT_EQ(Output::pipe, plain.out);
    EXPECT_EQ(0, plain.status);
    EXPECT_EQ(9, plain.line);

    const TextCase &generated = e.text[1];
    EXPECT_EQ(Level::full, generated.level);
    EXPECT_EQ("1.00000\r\n", generated.input);
    EXPECT_EQ(Input::text, generated.in);
    EXPECT_EQ(Output::reader_gone_ignored, generated.out);
    EXPECT_EQ("Greska\n", generated.error);
    EXPECT_EQ(1, generated.status);
    EXPECT_EQ("needs a pipe", generated.native_only);

    const TextCase &by_signal = e.text[2];
    EXPECT_EQ(Input::folder, by_signal.in);
    EXPECT_EQ(Output::reader_gone, by_signal.out);
    EXPECT_EQ(13, by_signal.signal);

    ASSERT_EQ(1u, e.screen.size());
    const ScreenCase &keys = e.screen[0];
    ASSERT_EQ(2u, keys.steps.size());
    EXPECT_EQ("", keys.steps[0].typed);
    EXPECT_TRUE(keys.steps[0].rows.empty());
    EXPECT_EQ(6, keys.steps[0].cursor_column);
    EXPECT_EQ(Then::reads_line, keys.steps[0].then);
    EXPECT_EQ("1\r", keys.steps[1].typed);
    EXPECT_EQ((std::vector<std::string>{"Broj: 1", "", "\x1b[A done"}), keys.steps[1].rows);
    EXPECT_EQ(2, keys.steps[1].cursor_row);
    EXPECT_EQ(Then::ends, keys.steps[1].then);
    ASSERT_TRUE(keys.bytes);
    EXPECT_EQ("Broj: 1\r\n\r\n", *keys.bytes);
}

// A checkout with Windows line ends reads the same.
TEST(CaseFile, WindowsLineEndsReadTheSame)
{
    std::ifstream file(FIXTURE, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string crlf;
    for (char c : text.str())
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Exercise e = parse(crlf, "fixture.txt");
    EXPECT_EQ("a\tb c", e.text[0].output);
    EXPECT_EQ("Broj: 1\r\n\r\n", *e.screen[0].bytes);
}

std::string output_of(const std::string &value)
{
    return parse("description \"d\"\ntext t full\n    output " + value + "\n", "t.txt")
        .text[0]
        .output;
}

TEST(CaseFile, StringsAreCEscapedAndRepeated)
{
    EXPECT_EQ("\n\r\t\\\"\a\b\f\v", output_of(R"("\n\r\t\\\"\a\b\f\v")"));
    EXPECT_EQ(std::string("\0z", 2), output_of(R"("\0z")"));
    // \x takes two digits and no more: "\x1bA" is Escape and A.
    EXPECT_EQ("\x1b"
              "A\xff",
              output_of(R"("\x1bA\xFF")"));
    EXPECT_EQ("abababc", output_of(R"("ab"*3 "c")"));
    EXPECT_EQ("c", output_of(R"("ab" * 0 "c")"));
    EXPECT_EQ(std::string(2'000'000, '0'), output_of(R"("0"*2000000)"));
    EXPECT_EQ("", output_of(R"("")"));
}

// What escape() writes reads back as the same bytes, every byte value among them.
TEST(CaseFile, EscapeReadsBack)
{
    std::string every;
    for (int c = 0; c < 256; ++c)
        every += static_cast<char>(c);
    std::string escaped = escape(every);
    EXPECT_EQ(std::string::npos, escaped.find_first_of("\n\r\t", 0));
    EXPECT_EQ(visible(every), visible(output_of("\"" + escaped + "\"")));
    EXPECT_EQ("a \\\"b\\\"\\n\\x1b[A", escape("a \"b\"\n\x1b[A"));
}

struct Broken {
    const char *what; // what is wrong, for the test's name
    const char *text;
    const char *error; // what() says
};

void PrintTo(const Broken &b, std::ostream *os)
{
    *os << b.what;
}

const Broken broken[] = {
    {"unknown_key", "description \"d\"\n\nreads yes\nwaits yes\n",
     "b.txt:4: unknown key waits before the first case"},
    {"no_closing_quote", "description \"d\ntext a full\n",
     "b.txt:1: the string has no closing quote"},
    {"unknown_escape", "description \"d\"\ntext a full\n output \"\\q\"\n",
     "b.txt:3: unknown escape \\q"},
    {"one_hex_digit", "description \"d\"\ntext a full\n output \"\\x1\"\n",
     "b.txt:3: \\x takes exactly two hexadecimal digits"},
    {"bad_level", "description \"d\"\ntext a easy\n",
     "b.txt:2: expected the level after the name: exercise or full"},
    {"same_name_twice",
     "description \"d\"\ntext a full\n\nscreen a full\n step\n cursor 0 0\n then ends\n",
     "b.txt:4: a case named a is already at line 2"},
    {"key_twice", "description \"d\"\ntext a full\n input \"1\"\n input \"2\"\n",
     "b.txt:4: input is given twice"},
    {"error_line_at_exercise_level",
     "description \"d\"\n\ntext a exercise\n error \"x\\n\"\n status 1\n",
     "b.txt:3: a: an exercise case is valid input on a pipe that ends with status 0 and no error "
     "line"},
    {"output_to_a_full_device",
     "description \"d\"\ntext a full\n stdout full_device\n output \"x\"\n",
     "b.txt:2: a: output is given, but standard output is not a pipe"},
    {"step_without_then", "description \"d\"\nscreen s full\n step\n cursor 0 0\n step \"x\"\n",
     "b.txt:5: the step before has no then"},
    {"last_step_without_cursor", "description \"d\"\nscreen s full\n step\n then ends\n",
     "b.txt:4: the step before has no cursor"},
    {"row_outside_a_step", "description \"d\"\nscreen s full\n row \"x\"\n",
     "b.txt:3: row belongs to a step: begin one with step"},
    {"string_continues_nothing", "description \"d\"\ntext a full\n status 1\n \"x\"\n",
     "b.txt:4: a string continues only an input, output, error, bytes or before_first_read"},
    {"huge_repeat", "description \"d\"\ntext a full\n input \"0123456789\"*2000000000\n",
     "b.txt:3: the string would be longer than 64 MiB"},
    {"unknown_signal", "description \"d\"\ntext a full\n signal SIGFOO\n",
     "b.txt:3: unknown signal SIGFOO"},
    {"words_after_the_value", "description \"d\"\ntext a full\n status 1 2\n",
     "b.txt:3: unexpected \"2\" at the end of the line"},
    {"no_description", "reads no\n", "b.txt:1: the file needs a description"},
};

class BrokenFile : public testing::TestWithParam<Broken> {};

TEST_P(BrokenFile, SaysWhereAndWhat)
{
    const Broken &b = GetParam();
    try {
        parse(b.text, "b.txt");
        ADD_FAILURE() << "read without an error";
    } catch (const Error &error) {
        EXPECT_EQ(std::string(b.error), error.what());
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, BrokenFile, testing::ValuesIn(broken),
                         [](const testing::TestParamInfo<Broken> &param) {
                             return std::string(param.param.what);
                         });

TEST(CaseFile, MissingFileSaysSo)
{
    EXPECT_THROW(load(std::string(CASES_DIR) + "/no-such-program.txt"), Error);
    EXPECT_THROW(load_folder(std::string(CASES_DIR) + "/no-such-folder"), Error);
}

// The copy compiled into the build is the folder's case files, every byte of them.
TEST(BuiltinCases, AreTheCaseFiles)
{
    std::vector<std::pair<std::string, std::string>> on_disk;
    for (const cases::Exercise &e : case_files()) {
        std::ifstream file(std::string(CASES_DIR) + "/" + e.program + ".txt", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        on_disk.emplace_back(e.program + ".txt", text.str());
    }
    ASSERT_FALSE(on_disk.empty()) << case_files_error();
    EXPECT_EQ(on_disk, builtin_case_files());
}

} // namespace
