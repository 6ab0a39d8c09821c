// Output that cannot be written is an error, not a success.
#include "process.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <csignal>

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

// /dev/full takes nothing: every write fails as on a full disk. The key-waiting programs meet
// the failure before their wait, the others when their output is flushed at exit.
TEST_P(UnwritableOutput, IsReportedWithStatus1)
{
    const Case &c = GetParam();
    Finished run =
        run_process(program_command(c.program), {.input = c.input, .stdout_path = "/dev/full"});
    EXPECT_EQ("Greska pri pisanju izlaza.\n", run.err) << c.program;
    EXPECT_EQ(1, run.exit.status) << c.program << ": " << describe(run.exit);
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, UnwritableOutput,
    testing::Values(Case{"greeting", ""}, Case{"circle", "2"}, Case{"area-function", "1 2"},
                    Case{"sum-prototype", "2 3"}, Case{"triangle", "0 0 3 0 0 4"},
                    Case{"branch", "1"}, Case{"keys-while", "1 2 3"},
                    Case{"keys-do-while", "1 2 3"}, Case{"menu", "1 0 2"}, Case{"count-loop", ""},
                    Case{"digit-rows", ""}, Case{"digit-run", ""}, Case{"digit-pyramid", ""},
                    Case{"primes-while", "1 100000"}, Case{"primes-do-while", "1 20"}),
    [](const testing::TestParamInfo<Case> &param) { return identifier(param.param.program); });

// A prompt that cannot be written ends the program before it reads anything.
TEST(UnwritableOutput, EndsBeforeTheNextRead)
{
    Finished run =
        run_process(program_command("triangle"), {.input = "x", .stdout_path = "/dev/full"});
    EXPECT_EQ("Greska pri pisanju izlaza.\n", run.err);
    EXPECT_EQ(1, run.exit.status) << describe(run.exit);
}

// A reader that goes away ends the writer by SIGPIPE, as for any other program.
TEST(BrokenPipe, EndsTheProgramBySigpipe)
{
    Finished run = run_process(program_command("primes-while"),
                               {.input = "1 10000000", .hang_up_stdout = true});
    EXPECT_EQ(SIGPIPE, run.exit.signal) << describe(run.exit);
    EXPECT_EQ("", run.err);
}

} // namespace
