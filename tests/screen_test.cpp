// The five programs that wait for a key or clear the screen, as a person at a terminal sees them:
// their output goes through a terminal emulator, and each step is judged by the rows of its
// screen and the cursor. Runs against this build or, through the launcher settings, the Windows
// build under Wine, whose console draws with escape sequences of its own.
#include "checker/screen.h"
#include "process.h"
#include "programs.h"
#include "terminal.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the program does once a step's keys are typed and its screen is drawn.
enum class Then {
    waits_for_key,
    reads, // waits for a line typed on standard input
    ends,  // with status 0
};

struct Step {
    std::string typed; // Enter is "\r", as a terminal sends it
    std::vector<std::string> rows;
    Screen::Position cursor;
    Then then;
};

struct Row {
    const char *name;
    const char *program;
    std::vector<Step> steps;
    bool native_only = false; // each such row says why
    // Natively, everything the program writes to the terminal: the screen cannot show bytes that
    // draw nothing, such as a stray escape sequence during the wait.
    std::string bytes;
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.program << " (" << row.name << ")";
}

using namespace text;
const std::string menu_drawn = crlf(menu);

// The greeting on the screen, waiting; then `key` ends it.
Row greeting_ended_by(const char *name, const std::string &key, bool native_only = false)
{
    return {
        name,
        "greeting",
        {{"", {greeting}, {0, 16}, Then::waits_for_key}, {key, {greeting}, {0, 16}, Then::ends}},
        native_only,
        greeting};
}

// A program that reads a line: `typed` and Enter, echoed by the terminal, then the answer on the
// next row, the cursor after it while it waits; a key ends it.
Row answered(const char *name, const char *program, const std::string &typed,
             const std::string &answer)
{
    std::vector<std::string> rows = {typed, answer};
    Screen::Position after = {1, static_cast<int>(answer.size())};
    return {name,
            program,
            {{"", {}, {0, 0}, Then::reads},
             {typed + "\r", rows, after, Then::waits_for_key},
             {"x", rows, after, Then::ends}},
            false,
            typed + "\r\n" + answer};
}

const std::vector<Row> table = {
    greeting_ended_by("greeting_letter", "x"),
    greeting_ended_by("greeting_arrow", "\x1b[A"),
    // Native only: under Wine, _getch does not return for Escape, nor for function keys.
    greeting_ended_by("greeting_escape", "\x1b", true),
    greeting_ended_by("greeting_f5_with_ctrl", "\x1b[15;5~", true),
    answered("circle", "circle", "1.5", "P=6.750000, O=9.000000"),
    answered("sum_prototype", "sum-prototype", "2 3", "5"),
    answered("branch_1", "branch", "1", key1),
    answered("branch_plus_1", "branch", "+1", key1),
    answered("branch_7", "branch", "7", key2),
    // Each answer alone on a cleared screen; after the key the menu follows on the answer's row,
    // drawn once.
    {"menu_round_trip",
     "menu",
     {{"", {entry1, entry2}, {1, 21}, Then::reads},
      {"1\r", {hello}, {0, 10}, Then::waits_for_key},
      {"\x1b[B", {hello + entry1, entry2}, {1, 21}, Then::reads},
      {"3\r", {wrong}, {0, 15}, Then::waits_for_key},
      {"k", {wrong + entry1, entry2}, {1, 21}, Then::reads},
      {"2\r", {wrong + entry1, entry2 + "2"}, {2, 0}, Then::ends}},
     false,
     menu_drawn + "1\r\n" + clear + hello + menu_drawn + "3\r\n" + clear + wrong + menu_drawn +
         "2\r\n"},
};

std::string shown(const std::vector<std::string> &rows)
{
    std::string text;
    for (const std::string &row : rows)
        text += "  |" + row + "\n";
    return text;
}

// How long a Windows program must go on running after its screen was drawn to count as waiting:
// under Wine neither the terminal modes nor /proc show that it waits for a key.
constexpr std::chrono::milliseconds still_waiting{1500};

// Whether the program waits as the step says, as far as can be seen. Under Wine, only that its
// console has taken the terminal out of line mode (keys typed before that would be echoed by
// the terminal itself), and that it goes on running.
bool waits(TerminalSession &session, Then then)
{
    if (windows_programs())
        return session.in_key_mode() && session.still_running_after(still_waiting);
    return then == Then::waits_for_key ? session.waiting_for_key() : session.waiting_for_line();
}

// One run of a row. `key_lost` is set when the first key typed changed nothing at all: neither the
// screen, nor whether the program runs.
testing::AssertionResult run(const Row &row, bool &key_lost)
{
    key_lost = false;
    // Wine's console takes the terminal only when all three standard descriptors are on it.
    TerminalSession session(row.program,
                            {.err = windows_programs() ? Stream::terminal() : Stream::pipe()});
    const termios &before = session.initial_modes();
    std::vector<std::string> last;
    bool typed_before = false;
    for (const Step &step : row.steps) {
        std::string at = "after \"" + visible(step.typed) + "\": ";
        session.type(step.typed);
        if (!session.shows(step.rows)) {
            key_lost = !step.typed.empty() && !typed_before && session.screen().text() == last;
            return testing::AssertionFailure() << at << "the screen should show\n"
                                               << shown(step.rows) << "but shows\n"
                                               << session.screen().picture();
        }
        last = step.rows;
        if (session.screen().cursor() != step.cursor)
            return testing::AssertionFailure()
                   << at << "the cursor should be at row " << step.cursor.row << ", column "
                   << step.cursor.column << "\n"
                   << session.screen().picture();
        if (step.then == Then::ends) {
            Exit exit = session.finish();
            key_lost = exit.timed_out && !typed_before;
            if (exit.status != 0)
                return testing::AssertionFailure() << at << describe(exit);
        } else if (!waits(session, step.then)) {
            return testing::AssertionFailure()
                   << at << "it should be waiting for "
                   << (step.then == Then::waits_for_key ? "a key" : "a line") << ", but "
                   << (session.running() ? "is not" : "has ended: " + describe(session.finish()))
                   << "\n"
                   << session.screen().picture() << "standard error: \""
                   << visible(session.errors()) << "\"";
        }
        typed_before = typed_before || !step.typed.empty();
        // Nothing more is drawn while it waits, or once it has ended: no echo of the key, no
        // second menu.
        if (session.screen().text() != step.rows)
            return testing::AssertionFailure() << at << "the screen changed to\n"
                                               << session.screen().picture();
    }
    if (!session.errors().empty())
        return testing::AssertionFailure() << "standard error: " << visible(session.errors());
    if (windows_programs())
        return testing::AssertionSuccess();
    if (session.terminal_bytes() != row.bytes)
        return testing::AssertionFailure()
               << "the bytes written to the terminal should be\n  \"" << visible(row.bytes)
               << "\"\nbut are\n  \"" << visible(session.terminal_bytes()) << "\"";
    return same_modes(before, session.modes());
}

class ScreenTable : public testing::TestWithParam<Row> {};

TEST_P(ScreenTable, ShowsEachStep)
{
    const Row &row = GetParam();
    if (row.native_only && windows_programs())
        GTEST_SKIP() << "this key does not reach a Windows program under Wine";
    bool key_lost = false;
    testing::AssertionResult result = run(row, key_lost);
    // Wine 8's console now and then never delivers the first key typed into its terminal (its key
    // translation blocks for good, whatever the program does); a fresh start gets past it.
    for (int retry = 0; retry < 3 && !result && key_lost && windows_programs(); ++retry)
        result = run(row, key_lost);
    EXPECT_TRUE(result);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreenTable, testing::ValuesIn(table),
                         [](const testing::TestParamInfo<Row> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
