// The case files' parser: what each line means, and where a file that cannot be read is wrong.
#include "builtin.h"
#include "case_files.h"
#include "process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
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
    EXPECT_EQ("1.5\n", plain.typed.whole());
    EXPECT_EQ("a\tb c", plain.output);
    EXPECT_EQ(Input::text, plain.in);
    EXPECT_EQ(Output::pipe, plain.out);
    EXPECT_EQ(0, plain.status);
    EXPECT_EQ(9, plain.line);

    const TextCase &generated = e.text[1];
    EXPECT_EQ(Level::full, generated.level);
    EXPECT_EQ("1.00000\r\n", generated.typed.whole());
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

// A "#" where a word or a string could begin ends the line; inside a string it is kept.
TEST(CaseFile, CommentsEndALine)
{
    Exercise e = parse("description \"d # e\"   # the description\n"
                       "reads yes# reads\n"
                       "text t full # a case\n"
                       "    input \"1 # 2\" # typed\n"
                       "          \"#3\"*2    # and more\n"
                       "    output \"#\" # one\n"
                       "    status 1 # and its status\n"
                       "screen s full   # a screen\n"
                       "    step # no keys\n"
                       "        row \"a#\"\n"
                       "        cursor 0 2 # at the end\n"
                       "        then ends#ended\n",
                       "t.txt");
    EXPECT_EQ("d # e", e.description);
    EXPECT_TRUE(e.reads);
    ASSERT_EQ(1u, e.text.size());
    EXPECT_EQ("1 # 2#3#3", e.text[0].typed.whole());
    EXPECT_EQ("#", e.text[0].output);
    EXPECT_EQ(1, e.text[0].status);
    ASSERT_EQ(1u, e.screen.size());
    ASSERT_EQ(1u, e.screen[0].steps.size());
    EXPECT_EQ("", e.screen[0].steps[0].typed);
    EXPECT_EQ(std::vector<std::string>{"a#"}, e.screen[0].steps[0].rows);
    EXPECT_EQ(2, e.screen[0].steps[0].cursor_column);
    EXPECT_EQ(Then::ends, e.screen[0].steps[0].then);
}

// Where a line's comment begins, as provjeri --record keeps it when it writes the line again:
// the first "#" outside a string, an escaped quote or backslash inside one taken as it reads.
TEST(CaseFile, CommentAtIsOutsideTheStrings)
{
    const struct {
        const char *name;
        std::string line;
        bool comment; // the comment is the line's "# why"
    } rows[] = {
        {"after_a_value", "    output \"a\"   # why", true},
        {"a_whole_line", "# why", true},
        {"inside_a_string", "    output \"# why\"", false},
        {"after_an_escaped_quote", "    output \"a\\\"#\" # why", true},
        {"after_an_escaped_backslash", "    output \"\\\\\" # why", true},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.comment ? row.line.rfind("# why") : std::string::npos, comment_at(row.line))
            << row.name << ": " << row.line;
}

// The indented blocks of cases/README.md are case files a teacher copies: each must parse, so
// that the documentation cannot drift from the parser. (Its commands are fenced blocks.)
TEST(CaseFile, ReadmeExamplesParse)
{
    std::ifstream readme(std::string(CASES_DIR) + "/README.md");
    ASSERT_TRUE(readme) << CASES_DIR << "/README.md";
    struct Block {
        int line; // where it begins in the README
        std::string text;
    };
    std::vector<Block> blocks;
    bool fenced = false, blank_before = true, in_block = false;
    int number = 0;
    for (std::string line; std::getline(readme, line);) {
        ++number;
        if (line.starts_with("```"))
            fenced = !fenced;
        bool blank = line.find_first_not_of(' ') == std::string::npos;
        bool indented = line.starts_with("    ");
        if (!fenced && indented && (in_block || blank_before)) {
            if (!in_block)
                blocks.push_back({number, ""});
            in_block = true;
            blocks.back().text += line.substr(4) + "\n";
        } else if (!blank) {
            in_block = false;
        } else if (in_block) {
            blocks.back().text += "\n";
        }
        blank_before = blank;
    }
    ASSERT_FALSE(blocks.empty()) << "no example in cases/README.md";
    for (const Block &block : blocks) {
        try {
            parse(block.text, "example.txt");
        } catch (const Error &error) {
            ADD_FAILURE() << "cases/README.md:" << block.line
                          << ": the example does not parse: " << error.what() << "\n"
                          << block.text;
        }
    }
}

// A case that gives only its input, or only the keys of its steps, waits for provjeri --record;
// any expectation written, "prints nothing" too, is one.
TEST(CaseFile, CasesWaitingForARecord)
{
    Exercise e = parse("description \"d\"\n"
                       "text only_input full\n    input \"1\"\n"
                       "text nothing_at_all full\n"
                       "text prints_nothing full\n    output \"\"\n"
                       "text only_status full\n    status 3\n"
                       "text only_signal full\n    signal SIGPIPE\n"
                       "text only_error full\n    error \"e\"\n"
                       "screen only_keys full\n    step\n    step \"1\\r\"\n"
                       "screen drawn full\n    step\n        cursor 0 0\n        then ends\n",
                       "t.txt");
    std::vector<bool> text;
    for (const TextCase &c : e.text)
        text.push_back(c.recorded);
    EXPECT_EQ((std::vector<bool>{false, false, true, true, true, true}), text);
    ASSERT_EQ(2u, e.screen.size());
    EXPECT_FALSE(e.screen[0].recorded);
    EXPECT_EQ(2u, e.screen[0].steps.size());
    EXPECT_EQ("1\r", e.screen[0].steps[1].typed);
    EXPECT_TRUE(e.screen[1].recorded);
}

TEST(CaseFile, PointsAndTimeout)
{
    Exercise e = parse("description \"d\"\n"
                       "text a full\n    points 3\n    timeout 2.5\n"
                       "text b full\n"
                       "screen s full\n    step\n        cursor 0 0\n        then ends\n"
                       "    points 0\n    timeout 1\n",
                       "t.txt");
    EXPECT_EQ(3, e.text[0].points);
    EXPECT_EQ(std::chrono::milliseconds(2500), e.text[0].timeout);
    EXPECT_EQ(1, e.text[1].points);
    EXPECT_EQ(std::chrono::milliseconds(0), e.text[1].timeout);
    EXPECT_EQ(0, e.screen[0].points);
    EXPECT_EQ(std::chrono::milliseconds(1000), e.screen[0].timeout);
}

// A line that begins with a string continues the value of the key above it, if that key takes
// one (input, output, error, bytes, before_first_read); a comment at the end of a line ends
// nothing. Each row: a file, and the value it gives.
struct Continued {
    const char *what;
    std::string text;
    std::string (*value)(const Exercise &);
    std::string expected;
};

void PrintTo(const Continued &row, std::ostream *os)
{
    *os << row.what;
}

const Continued continued[] = {
    {"output", "text t full\n    output \"a\"\n           \"b\"*2 \"c\"\n",
     [](const Exercise &e) { return e.text[0].output; }, "abbc"},
    {"error", "text t full\n    error \"Greska pri \"\n          \"citanju.\\n\"\n    status 1\n",
     [](const Exercise &e) { return e.text[0].error; }, "Greska pri citanju.\n"},
    {"input", "text t full\n    input \"1\"\n          \"2\"*3\n    output \"\"\n",
     [](const Exercise &e) { return e.text[0].typed.whole(); }, "1222"},
    {"bytes",
     "screen s full\n    step\n        cursor 0 0\n        then ends\n    bytes \"a\\r\\n\"\n"
     "          \"b\"\n",
     [](const Exercise &e) { return *e.screen[0].bytes; }, "a\r\nb"},
    {"before_first_read", "before_first_read \"Unesi \"\n                  \"broj: \"\n",
     [](const Exercise &e) { return e.before_first_read; }, "Unesi broj: "},
    {"after_a_comment_at_the_end_of_its_line",
     "text t full\n    output \"a\"   # the first line\n           \"b\"\n",
     [](const Exercise &e) { return e.text[0].output; }, "ab"},
    // The key just above, not an input before it.
    {"the_key_above_not_the_input_before_it",
     "text t full\n    input \"1\"\n    output \"x\"\n           \"y\"\n",
     [](const Exercise &e) { return e.text[0].typed.whole() + "|" + e.text[0].output; }, "1|xy"},
};

class ContinuedValue : public testing::TestWithParam<Continued> {};

TEST_P(ContinuedValue, JoinsTheStrings)
{
    const Continued &row = GetParam();
    Exercise e = parse("description \"d\"\n" + row.text, "t.txt");
    EXPECT_EQ(visible(row.expected), visible(row.value(e))) << row.text;
}

INSTANTIATE_TEST_SUITE_P(Rows, ContinuedValue, testing::ValuesIn(continued),
                         [](const testing::TestParamInfo<Continued> &param) {
                             return std::string(param.param.what);
                         });

// Each key and value at its bound is taken: the longest input (64 MiB, across two lines), the
// last exit status, the most points, the longest timeout, the last row and column of the screen
// and all its rows; a timeout that rounds to no milliseconds is one, not the checker's own (0).
TEST(CaseFile, ValuesAtTheirBounds)
{
    std::string rows;
    for (int row = 0; row < cases::screen_rows; ++row)
        rows += "        row \"" + std::to_string(row) + "\"\n";
    Exercise e = parse("description \"d\"\n"
                       "text t full\n    input \"0\"*67108863\n          \"1\"\n"
                       "    status 255\n    points 1000\n    timeout 3600\n"
                       "text u full\n    status 0\n    points 0\n    timeout 0.0005\n"
                       "screen s full\n    step\n" +
                           rows + "        cursor 23 79\n        then ends\n",
                       "t.txt");
    EXPECT_EQ(64u << 20, e.text[0].typed.size());
    EXPECT_EQ(255, e.text[0].status);
    EXPECT_EQ(1000, e.text[0].points);
    EXPECT_EQ(std::chrono::milliseconds(3'600'000), e.text[0].timeout);
    EXPECT_EQ(0, e.text[1].points);
    EXPECT_EQ(std::chrono::milliseconds(1), e.text[1].timeout);
    ASSERT_EQ(1u, e.screen[0].steps.size());
    EXPECT_EQ(static_cast<std::size_t>(cases::screen_rows), e.screen[0].steps[0].rows.size());
    EXPECT_EQ("23", e.screen[0].steps[0].rows.back());
    EXPECT_EQ(23, e.screen[0].steps[0].cursor_row);
    EXPECT_EQ(79, e.screen[0].steps[0].cursor_column);
}

// What the exercise level takes: valid input on a pipe, its output, an empty error line, status
// 0 said outright, and the keys every case may have.
TEST(CaseFile, AnExerciseCaseOfEveryKeyItTakes)
{
    Exercise e = parse("description \"d\"\n"
                       "text t exercise\n    input \"1\\n\"\n    output \"2\\n\"\n    error \"\"\n"
                       "    status 0\n    native_only \"why\"\n    points 2\n    timeout 1\n",
                       "t.txt");
    ASSERT_EQ(1u, e.text.size());
    EXPECT_EQ(Level::exercise, e.text[0].level);
    EXPECT_EQ("2\n", e.text[0].output);
    EXPECT_EQ("why", e.text[0].native_only);
}

// Parsing keeps an input as written, however long; a run makes it whole.
TEST(CaseFile, InputsAreMadeWholeForARun)
{
    Exercise e = parse("description \"d\"\ntext t full\n    input \"1.5\" \"0\"*60000000 \"\\n\"\n",
                       "t.txt");
    const TextCase &written = e.text[0];
    EXPECT_EQ(60'000'004u, written.typed.size());
    TextCase run = made_whole(written);
    EXPECT_EQ(60'000'004u, run.input.size());
    EXPECT_EQ("1.5000", run.input.substr(0, 6));
    EXPECT_EQ("00\n", run.input.substr(run.input.size() - 3));
}

// How a text is shown on a terminal: valid UTF-8 as it is, what could drive the terminal and
// what is not UTF-8 escaped.
TEST(Printable, EscapesOnlyWhatATerminalWouldTakeAsControl)
{
    const std::pair<std::string, std::string> rows[] = {
        {"ivan\xc4\x8d"
         "ica \"#\" \\",
         "ivan\xc4\x8d"
         "ica \"#\" \\"},
        {"\xe2\x82\xac \xf0\x9d\x84\x9e", "\xe2\x82\xac \xf0\x9d\x84\x9e"},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"a\nb\tc", "a\\nb\\tc"},
        {"\x7f", "\\x7f"},
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b"
         "2J"},                                       // C1's CSI, a control character in UTF-8
        {"\xff", "\\xff"},                            // no UTF-8 at all
        {"\xc4", "\\xc4"},                            // cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                   // overlong
        {"\xe0\x83\xa9", "\\xe0\\x83\\xa9"},          // overlong in three, a letter in two
        {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"}, // overlong in four
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
    };
    for (const auto &[text, shown] : rows)
        EXPECT_EQ(shown, printable(text)) << visible(text);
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
    std::string text;
    std::string error;          // what() says
    const char *file = "b.txt"; // the name it is parsed under
};

std::string repeated(const std::string &line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

void PrintTo(const Broken &b, std::ostream *os)
{
    *os << b.what;
}

const char exercise_refused[] = "b.txt:2: a: an exercise case is valid input on a pipe that ends "
                                "with status 0 and no error line";

std::string continues_nothing(int line)
{
    return "b.txt:" + std::to_string(line) +
           ": a string continues only an input, output, error, bytes or before_first_read";
}

const Broken broken[] = {
    {"name_with_a_blank", "description \"d\"\n",
     "my circle.txt:1: an exercise's name (its file's) is letters, digits, - and _",
     "my circle.txt"},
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
    {"same_name_after_a_screen_case",
     "description \"d\"\nscreen a full\n step\n cursor 0 0\n then ends\ntext a full\n",
     "b.txt:6: a case named a is already at line 2"},
    {"same_name_for_two_screen_cases",
     "description \"d\"\nscreen a full\n step\n cursor 0 0\n then ends\nscreen a full\n",
     "b.txt:6: a case named a is already at line 2"},
    {"key_twice", "description \"d\"\ntext a full\n input \"1\"\n input \"2\"\n",
     "b.txt:4: input is given twice"},
    // What the exercise level refuses, each alone.
    {"error_line_at_exercise_level", "description \"d\"\ntext a exercise\n error \"x\\n\"\n",
     exercise_refused},
    {"status_at_exercise_level", "description \"d\"\ntext a exercise\n status 1\n",
     exercise_refused},
    {"signal_at_exercise_level", "description \"d\"\ntext a exercise\n signal SIGPIPE\n",
     exercise_refused},
    {"closed_stdin_at_exercise_level", "description \"d\"\ntext a exercise\n stdin closed\n",
     exercise_refused},
    {"hung_up_stdout_at_exercise_level",
     "description \"d\"\ntext a exercise\n stdout hung_up_terminal\n", exercise_refused},
    // A status said outright is one too, 0 as well.
    {"status_zero_and_a_signal", "description \"d\"\ntext a full\n status 0\n signal SIGPIPE\n",
     "b.txt:2: a: a case ends by a signal or with a status, not both"},
    {"a_signal_and_a_status", "description \"d\"\ntext a full\n signal SIGPIPE\n status 1\n",
     "b.txt:2: a: a case ends by a signal or with a status, not both"},
    {"input_to_a_closed_stdin", "description \"d\"\ntext a full\n input \"1\"\n stdin closed\n",
     "b.txt:2: a: input is given, but standard input is not a pipe"},
    // What ends a value: a blank line, a comment line, the next key, the next case. A step's
    // keys, a row, the description and native_only are one line each.
    {"string_after_a_blank_line", "description \"d\"\ntext a full\n output \"a\"\n\n \"b\"\n",
     continues_nothing(5)},
    {"string_after_a_comment_line",
     "description \"d\"\ntext a full\n output \"a\"\n# and then\n \"b\"\n", continues_nothing(5)},
    {"string_after_the_next_key",
     "description \"d\"\ntext a full\n input \"1\"\n status 1\n \"2\"\n", continues_nothing(5)},
    {"string_after_the_next_case",
     "description \"d\"\ntext a full\n output \"a\"\ntext b full\n \"b\"\n", continues_nothing(5)},
    {"string_after_a_step", "description \"d\"\nscreen s full\n step \"1\"\n \"\\r\"\n",
     continues_nothing(4)},
    {"string_after_a_row", "description \"d\"\nscreen s full\n step\n row \"a\"\n \"b\"\n",
     continues_nothing(5)},
    {"string_after_the_description", "description \"d\"\n \"e\"\n", continues_nothing(2)},
    {"string_after_native_only", "description \"d\"\ntext a full\n native_only \"a\"\n \"b\"\n",
     continues_nothing(4)},
    // The 64 MiB bound holds for a value across its lines, and one byte past it on one.
    {"input_past_64_mib_across_lines",
     "description \"d\"\ntext a full\n input \"0\"*67108864\n \"1\"\n",
     "b.txt:4: the string would be longer than 64 MiB"},
    {"output_past_64_mib_across_lines",
     "description \"d\"\ntext a full\n output \"0\"*67108864\n \"1\"\n",
     "b.txt:4: the string would be longer than 64 MiB"},
    {"repeat_one_past_64_mib", "description \"d\"\ntext a full\n input \"0\"*67108865\n",
     "b.txt:3: the string would be longer than 64 MiB"},
    {"points_past_1000", "description \"d\"\ntext a full\n points 1001\n",
     "b.txt:3: points is 0 to 1000, not 1001"},
    {"negative_repeat", "description \"d\"\ntext a full\n output \"a\"*-1\n",
     "b.txt:3: a repeat count cannot be negative"},
    // Each key in its place: the facts before the first case, a text case's keys in a text case,
    // a screen case's in a screen case, a step's in a step.
    {"fact_in_a_text_case", "description \"d\"\ntext a full\n output \"x\"\n reads yes\n",
     "b.txt:4: reads is a fact of the exercise: the facts come before the first case"},
    {"fact_in_a_step", "description \"d\"\nscreen s full\n step\n description \"e\"\n",
     "b.txt:4: description is a fact of the exercise: the facts come before the first case"},
    {"fact_before_a_step", "description \"d\"\nscreen s full\n clears yes\n",
     "b.txt:3: clears is a fact of the exercise: the facts come before the first case"},
    {"text_key_in_a_step", "description \"d\"\nscreen s full\n step\n output \"x\"\n",
     "b.txt:4: output belongs to a text case"},
    {"text_key_before_a_step", "description \"d\"\nscreen s full\n input \"1\"\n",
     "b.txt:3: input belongs to a text case"},
    {"text_key_before_the_first_case", "description \"d\"\nstatus 1\n",
     "b.txt:2: status belongs to a text case"},
    {"screen_key_in_a_text_case", "description \"d\"\ntext a full\n step \"1\"\n",
     "b.txt:3: step belongs to a screen case"},
    // Every key of each kind is told where it belongs.
    {"reads_real_in_a_text_case", "description \"d\"\ntext a full\n reads_real yes\n",
     "b.txt:3: reads_real is a fact of the exercise: the facts come before the first case"},
    {"waits_for_key_in_a_step", "description \"d\"\nscreen s full\n step\n waits_for_key yes\n",
     "b.txt:4: waits_for_key is a fact of the exercise: the facts come before the first case"},
    {"before_first_read_in_a_text_case",
     "description \"d\"\ntext a full\n before_first_read \"x\"\n",
     "b.txt:3: before_first_read is a fact of the exercise: the facts come before the first case"},
    {"error_in_a_step", "description \"d\"\nscreen s full\n step\n error \"x\"\n",
     "b.txt:4: error belongs to a text case"},
    {"signal_in_a_screen_case", "description \"d\"\nscreen s full\n signal SIGPIPE\n",
     "b.txt:3: signal belongs to a text case"},
    {"stdin_before_the_first_case", "description \"d\"\nstdin closed\n",
     "b.txt:2: stdin belongs to a text case"},
    {"stdout_in_a_step", "description \"d\"\nscreen s full\n step\n stdout full_device\n",
     "b.txt:4: stdout belongs to a text case"},
    {"bytes_in_a_text_case", "description \"d\"\ntext a full\n bytes \"x\"\n",
     "b.txt:3: bytes belongs to a screen case"},
    {"row_in_a_text_case", "description \"d\"\ntext a full\n row \"x\"\n",
     "b.txt:3: row belongs to a step of a screen case"},
    {"then_before_the_first_case", "description \"d\"\nthen ends\n",
     "b.txt:2: then belongs to a step of a screen case"},
    {"native_only_before_the_first_case", "description \"d\"\nnative_only \"x\"\n",
     "b.txt:2: native_only belongs to a case"},
    {"points_before_the_first_case", "description \"d\"\npoints 2\n",
     "b.txt:2: points belongs to a case"},
    {"timeout_before_the_first_case", "description \"d\"\ntimeout 2\n",
     "b.txt:2: timeout belongs to a case"},
    {"unknown_key_in_a_text_case", "description \"d\"\ntext a full\n expected \"x\"\n",
     "b.txt:3: unknown key expected in a text case"},
    {"unknown_key_in_a_screen_case", "description \"d\"\nscreen s full\n step\n screen_rows 3\n",
     "b.txt:4: unknown key screen_rows in a screen case"},
    {"step_key_in_a_text_case", "description \"d\"\ntext a full\n cursor 0 0\n",
     "b.txt:3: cursor belongs to a step of a screen case"},
    {"then_before_a_step", "description \"d\"\nscreen s full\n then ends\n",
     "b.txt:3: then belongs to a step: begin one with step"},
    // bytes and the keys of the whole case end the steps.
    {"row_after_bytes",
     "description \"d\"\nscreen s full\n step\n cursor 0 0\n then ends\n bytes \"\"\n row \"a\"\n",
     "b.txt:7: row belongs to a step: begin one with step"},
    {"cursor_after_points",
     "description \"d\"\nscreen s full\n step\n then ends\n points 2\n cursor 0 0\n",
     "b.txt:6: cursor belongs to a step: begin one with step"},
    {"cursor_twice_in_a_step",
     "description \"d\"\nscreen s full\n step\n cursor 0 0\n then ends\n cursor 0 1\n",
     "b.txt:6: cursor is given twice"},
    {"then_twice_in_a_step",
     "description \"d\"\nscreen s full\n step\n cursor 0 0\n then ends\n then ends\n",
     "b.txt:6: then is given twice"},
    {"points_twice_in_a_screen_case",
     "description \"d\"\nscreen s full\n step\n cursor 0 0\n then ends\n points 1\n step\n"
     " cursor 0 0\n then ends\n points 2\n",
     "b.txt:10: points is given twice"},
    {"fact_twice", "description \"d\"\nreads yes\nreads no\n", "b.txt:3: reads is given twice"},
    {"description_of_two_lines", "description \"a\\nb\"\n", "b.txt:1: the description is one line"},
    {"reads_real_without_reads", "description \"d\"\nreads_real yes\n",
     "b.txt:1: reads_real, but it does not read"},
    {"case_name_with_a_dash", "description \"d\"\ntext a-b full\n",
     "b.txt:2: expected a case name of letters, digits and _"},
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
    {"status_past_255", "description \"d\"\ntext a full\n status 256\n",
     "b.txt:3: the exit status is 0 to 255, not 256"},
    {"status_negative", "description \"d\"\ntext a full\n status -1\n",
     "b.txt:3: the exit status is 0 to 255, not -1"},
    {"cursor_above_the_screen", "description \"d\"\nscreen s full\n step\n cursor -1 0\n",
     "b.txt:4: the cursor's row is 0 to 23, not -1"},
    {"cursor_below_the_screen", "description \"d\"\nscreen s full\n step\n cursor 24 0\n",
     "b.txt:4: the cursor's row is 0 to 23, not 24"},
    {"cursor_past_the_last_column", "description \"d\"\nscreen s full\n step\n cursor 0 80\n",
     "b.txt:4: the cursor's column is 0 to 79, not 80"},
    {"row_past_the_screen",
     "description \"d\"\nscreen s full\n step\n" + repeated(" row \"x\"\n", 25),
     "b.txt:28: a screen has 24 rows"},
    {"timeout_zero", "description \"d\"\ntext a full\n timeout 0\n",
     "b.txt:3: a timeout is in seconds, more than 0 and at most 3600"},
    {"timeout_past_an_hour", "description \"d\"\ntext a full\n timeout 3600.5\n",
     "b.txt:3: a timeout is in seconds, more than 0 and at most 3600"},
    {"points_negative", "description \"d\"\ntext a full\n points -1\n",
     "b.txt:3: points is 0 to 1000, not -1"},
    // The rest of a line is shown escaped: it may hold what drives a terminal.
    {"escape_sequence_after_the_value", "description \"d\"\ntext a full\n status 1 \x1b[2J\n",
     "b.txt:3: unexpected \"\\x1b[2J\" at the end of the line"},
    {"unknown_escape_of_a_control_character",
     "description \"d\"\ntext a full\n output \"\\\x1b\"\n", "b.txt:3: unknown escape \\\\x1b"},
    // A screen case says what each of its steps shows, or (waiting for provjeri --record) none.
    {"only_a_later_step_recorded",
     "description \"d\"\nscreen s full\n step\n step \"x\"\n cursor 0 0\n then ends\n",
     "b.txt:4: the step before has no cursor"},
    {"bytes_without_any_screen", "description \"d\"\nscreen s full\n step\n bytes \"x\"\n",
     "b.txt:4: the step before has no cursor"},
};

class BrokenFile : public testing::TestWithParam<Broken> {};

TEST_P(BrokenFile, SaysWhereAndWhat)
{
    const Broken &b = GetParam();
    try {
        parse(b.text, b.file);
        ADD_FAILURE() << "read without an error";
    } catch (const Error &error) {
        EXPECT_EQ(b.error, error.what());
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

// A teacher's folder holds notes and READMEs beside the case files: left out, each said.
TEST(CaseFolder, LeavesOutWhatIsNoCaseFile)
{
    TempFolder folder;
    folder.add("double.txt", "# Doubles.\ndescription \"d\"\n", false);
    folder.add("notes.txt", "Ideas: a text case that reads two numbers.\nreads: numbers\n", false);
    folder.add("empty.txt", "", false);
    folder.add("README.md", "description \"d\"\n", false);
    fs::create_directory(folder.path() + "/old.txt");
    Folder found = load_folder(folder.path());
    ASSERT_EQ(1u, found.exercises.size());
    EXPECT_EQ("double", found.exercises[0].program);
    EXPECT_EQ(folder.path() + "/double.txt", found.exercises[0].file);
    EXPECT_EQ((std::vector<std::string>{"README.md: not a .txt file",
                                        "empty.txt: no facts or cases in it",
                                        "notes.txt: no facts or cases in it", "old.txt: a folder"}),
              found.left_out);
}

// What makes a .txt file a case file: one line that reads as a case's heading or as a fact;
// prose that begins with the same words does not.
TEST(CaseFolder, ACaseFileIsOneWithACaseOrAFact)
{
    const std::pair<const char *, bool> rows[] = {
        {"text a full\n", true},
        {"screen s exercise\n", true},
        {"Notes.\n    text a full\n", true},
        {"description \"d\"\n", true},
        {"before_first_read \"Broj: \"\n", true},
        {"waits_for_key no\n", true},
        {"text a hard\n", false},
        {"text\n", false},
        {"screen full\n", false},
        {"description of the exercise\n", false},
        {"reads: numbers\n", false},
        {"clears maybe\n", false},
    };
    for (const auto &[text, is] : rows)
        EXPECT_EQ(is, is_case_file(text)) << text;
}

// A case file that is wrong stops the loading, and says where.
TEST(CaseFolder, ACaseFileWithAnErrorStopsIt)
{
    TempFolder folder;
    folder.add("double.txt", "description \"d\"\ntext a full\n    status 256\n", false);
    try {
        load_folder(folder.path());
        ADD_FAILURE() << "loaded without an error";
    } catch (const Error &error) {
        EXPECT_EQ(folder.path() + "/double.txt:3: the exit status is 0 to 255, not 256",
                  error.what());
    }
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
