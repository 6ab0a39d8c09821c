// The five programs that wait for a key or clear the screen, as a person at a terminal sees them,
// in the screen cases of cases/: their output goes through a terminal emulator, and each step is
// judged by the rows of its screen and the cursor. Runs against this build or, through the
// launcher settings, the Windows build under Wine, whose console draws with escape sequences of
// its own.
#include "case_files.h"
#include "case_names.h"
#include "checker/screen.h"
#include "process.h"
#include "programs.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cases::Then;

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
testing::AssertionResult run(const ScreenRow &row, bool &key_lost)
{
    key_lost = false;
    // Wine's console takes the terminal only when all three standard descriptors are on it.
    TerminalSession session(row.program,
                            {.err = windows_programs() ? Stream::terminal() : Stream::pipe()});
    const termios &before = session.initial_modes();
    std::vector<std::string> last;
    bool typed_before = false;
    for (const cases::Step &step : row.c.steps) {
        std::string at = "after \"" + visible(step.typed) + "\": ";
        session.type(step.typed);
        if (!session.shows(step.rows)) {
            key_lost = !step.typed.empty() && !typed_before && session.screen().text() == last;
            return testing::AssertionFailure() << at << "the screen should show\n"
                                               << shown(step.rows) << "but shows\n"
                                               << session.screen().picture();
        }
        last = step.rows;
        if (session.screen().cursor() != Screen::Position{step.cursor_row, step.cursor_column})
            return testing::AssertionFailure()
                   << at << "the cursor should be at row " << step.cursor_row << ", column "
                   << step.cursor_column << "\n"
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
    // The screen cannot show bytes that draw nothing, such as a stray escape sequence during
    // the wait.
    if (row.c.bytes && session.terminal_bytes() != *row.c.bytes)
        return testing::AssertionFailure()
               << "the bytes written to the terminal should be\n  \"" << visible(*row.c.bytes)
               << "\"\nbut are\n  \"" << visible(session.terminal_bytes()) << "\"";
    return same_modes(before, session.modes());
}

class ScreenTable : public testing::TestWithParam<ScreenRow> {};

TEST_P(ScreenTable, ShowsEachStep)
{
    const ScreenRow &row = GetParam();
    if (std::string why = why_not_here(row.c.native_only); !why.empty())
        GTEST_SKIP() << why;
    bool key_lost = false;
    testing::AssertionResult result = run(row, key_lost);
    // Wine 8's console now and then never delivers the first key typed into its terminal (its key
    // translation blocks for good, whatever the program does); a fresh start gets past it.
    for (int retry = 0; retry < 3 && !result && key_lost && windows_programs(); ++retry)
        result = run(row, key_lost);
    EXPECT_TRUE(result) << where(row.program, row.c.line);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreenTable, testing::ValuesIn(screen_rows()),
                         named_by(&ScreenRow::name));

} // namespace
