// Output that cannot be written is an error, not a success.
#include "case_names.h"
#include "process.h"
#include "programs.h"
#include "run_report.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

struct Case {
    const char *program;
    const char *input;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.program;
}

class UnwritableOutput : public testing::TestWithParam<Case> {};

// How a program whose output is lost ends, whatever it wrote before.
Wanted lost_output()
{
    return {"", as_written(text::write_error), 1};
}

Child writing_to(const std::string &name, const Stream &out)
{
    Child child = program(name);
    child.out = out;
    return child;
}

// /dev/full takes nothing: every write fails as on a full disk. The programs that read meet the
// failure at the flush before their next read, the key-waiting ones before their wait, the
// others when their output is flushed at exit.
TEST_P(UnwritableOutput, IsAnError)
{
    const Case &c = GetParam();
    Finished run =
        run_process(writing_to(c.program, Stream::file("/dev/full")), {.input = c.input});
    EXPECT_TRUE(gave(c.program, c.input, run, lost_output()));
}

const Case every_program[] = {
    {"greeting", ""},
    {"circle", "2"},
    {"area-function", "1 2"},
    {"sum-prototype", "2 3"},
    {"triangle", "0 0 3 0 0 4"},
    {"branch", "1"},
    {"keys-while", "1 2 3"},
    {"keys-do-while", "1 2 3"},
    {"menu", "1 0 2"},
    {"count-loop", ""},
    {"digit-rows", ""},
    {"digit-run", ""},
    {"digit-pyramid", ""},
    {"primes-while", "1 100000"},
    {"primes-do-while", "1 20"},
};

INSTANTIATE_TEST_SUITE_P(Programs, UnwritableOutput, testing::ValuesIn(every_program),
                         named_by(&Case::program));

// A program left out of the table above could lose its output unseen.
TEST(UnwritableOutput, TableHoldsEveryProgram)
{
    std::vector<std::string> listed, built = built_programs();
    for (const Case &c : every_program)
        listed.push_back(c.program);
    std::sort(listed.begin(), listed.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(built, listed);
}

// A prompt that cannot be written ends the program before it reads anything.
TEST(UnwritableOutput, EndsBeforeTheNextRead)
{
    Finished run = run_process(writing_to("triangle", Stream::file("/dev/full")), {.input = "x"});
    EXPECT_TRUE(gave("triangle", "x", run, lost_output()));
}

class HungUpTerminal : public testing::TestWithParam<Case> {};

// On a terminal, standard output is written line by line as each line ends. On one that has hung
// up, every such write fails while the program runs, and once the last line has failed nothing is
// left for the flush at exit to fail on: only the stream's error flag still tells.
TEST_P(HungUpTerminal, IsAnError)
{
    // A Windows program meets the terminal through Wine's console, and any launcher stands
    // between the program and the descriptor: the failing write would be the launcher's.
    if (!setting("PROGRAMS_LAUNCHER").empty())
        GTEST_SKIP() << "the programs run under a launcher";
    const Case &c = GetParam();
    Finished run =
        run_process(writing_to(c.program, Stream::terminal_hung_up()), {.input = c.input});
    EXPECT_TRUE(gave(c.program, c.input, run, lost_output()));
}

// Those whose last write ends a line.
INSTANTIATE_TEST_SUITE_P(Programs, HungUpTerminal,
                         testing::Values(Case{"digit-rows", ""}, Case{"digit-pyramid", ""},
                                         Case{"keys-while", "1 2 1"},
                                         Case{"keys-do-while", "1 2 3"}),
                         named_by(&Case::program));

enum class Sink {
    full_disk,          // /dev/full
    reader_gone,        // a pipe whose reader has closed it, SIGPIPE at its default ("gone")
    reader_gone_no_sig, // the same with SIGPIPE ignored, as some shells and services start programs
};

struct Lost {
    const char *program;
    Sink sink;
};

const char *sink_name(Sink sink)
{
    switch (sink) {
    case Sink::full_disk:
        return "full_disk";
    case Sink::reader_gone:
        return "gone";
    case Sink::reader_gone_no_sig:
        return "gone_ignored";
    }
    return "?";
}

void PrintTo(const Lost &lost, std::ostream *os)
{
    *os << lost.program << " " << sink_name(lost.sink);
}

class LostOutput : public testing::TestWithParam<Lost> {};

// The listings grow with their range: the largest one would run for hours after its output was
// lost. The first failed write must end it.
TEST_P(LostOutput, Stops)
{
    const Lost &lost = GetParam();
    Child child = writing_to(lost.program, lost.sink == Sink::full_disk ? Stream::file("/dev/full")
                                                                        : Stream::hung_up());
    if (lost.sink == Sink::reader_gone_no_sig)
        child.ignored_signals = {SIGPIPE};
    const std::string input = "1 2147483647";
    Finished run = run_process(child, {.input = input, .limit = std::chrono::seconds(2)});
    // Windows has no SIGPIPE: there the write fails as if it were ignored.
    bool killed = lost.sink == Sink::reader_gone && !windows_programs();
    EXPECT_TRUE(gave(lost.program, input, run, killed ? Wanted{.signal = SIGPIPE} : lost_output()));
}

INSTANTIATE_TEST_SUITE_P(Listings, LostOutput,
                         testing::Values(Lost{"primes-while", Sink::full_disk},
                                         Lost{"primes-while", Sink::reader_gone},
                                         Lost{"primes-while", Sink::reader_gone_no_sig},
                                         Lost{"primes-do-while", Sink::full_disk},
                                         Lost{"primes-do-while", Sink::reader_gone},
                                         Lost{"primes-do-while", Sink::reader_gone_no_sig}),
                         named_by([](const Lost &lost) {
                             return std::string(lost.program) + "_" + sink_name(lost.sink);
                         }));

} // namespace
