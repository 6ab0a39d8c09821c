// Output that cannot be written is an error, not a success: the cases of cases/ whose standard
// output is not a pipe. A full device (/dev/full) takes nothing, as a full disk: the programs that
// read meet the failure at the flush before their next read, the key-waiting ones before their
// wait, the others when their output is flushed at exit. A reader that has gone kills a program
// by SIGPIPE, or fails its writes where SIGPIPE is ignored; the listings must stop at the first.
// On a terminal that has hung up, each line's write fails as the line ends.
#include "case_files.h"
#include "case_names.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool unwritable(const cases::TextCase &c)
{
    return c.out != cases::Output::pipe;
}

class UnwritableOutput : public testing::TestWithParam<TextRow> {};

TEST_P(UnwritableOutput, IsAnError)
{
    const TextRow &row = GetParam();
    if (std::string why = why_not_here(row.c.native_only); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_TRUE(runs_as_written(row));
}

INSTANTIATE_TEST_SUITE_P(Programs, UnwritableOutput, testing::ValuesIn(text_rows(unwritable)),
                         named_by(&TextRow::name));

// A program without such a case could lose its output unseen.
TEST(UnwritableOutput, EveryProgramHasACase)
{
    for (const cases::Exercise &e : case_files()) {
        bool full_device = false;
        for (const cases::TextCase &c : e.text)
            full_device = full_device || c.out == cases::Output::full_device;
        EXPECT_TRUE(full_device) << "cases/" << e.program
                                 << ".txt: no case with stdout full_device";
    }
}

} // namespace
