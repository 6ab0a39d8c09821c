// The repository's two commands as the README shows them, called from the top folder: ./run and
// ./provjeri, with their build up to date, write nothing but what the program or the checker
// writes; ./run lists each program with the description that provjeri --list gives. Both work
// on build/default, so these tests are made in that build alone (tests/CMakeLists.txt).
#include "files.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// `command` run from the top folder, with standard input `input`.
Finished in_tree(const std::vector<std::string> &command, const std::string &input = "")
{
    Child child;
    child.command = {"env", "-C", SOURCE_DIR};
    child.command.insert(child.command.end(), command.begin(), command.end());
    return run_process(child, {.input = input, .limit = std::chrono::minutes(5)});
}

Finished direct(const std::vector<std::string> &command, const std::string &input = "")
{
    return run_process({.command = command}, {.input = input});
}

std::string shown(const Finished &run)
{
    return describe(run.exit) + "\nstandard output: " + visible(run.out) +
           "\nstandard error: " + visible(run.err);
}

struct Call {
    const char *program;
    const char *input;
};

void PrintTo(const Call &call, std::ostream *os)
{
    *os << call.program << " <<< \"" << visible(call.input) << "\"";
}

class UpToDate : public testing::TestWithParam<Call> {};

// The first call brings the program up to date; the second must print what the program alone
// prints, not a word of the build (no glob re-check, no "ninja: no work to do.").
TEST_P(UpToDate, RunWritesOnlyTheProgramsOutput)
{
    const Call &call = GetParam();
    Finished first = in_tree({"./run", call.program}, call.input);
    ASSERT_FALSE(first.exit.timed_out) << shown(first);
    Finished run = in_tree({"./run", call.program}, call.input);
    Finished alone = direct({std::string(BIN_DIR) + "/" + call.program}, call.input);
    EXPECT_EQ(run.exit.status, alone.exit.status) << shown(run);
    EXPECT_EQ(visible(run.out), visible(alone.out));
    EXPECT_EQ(visible(run.err), visible(alone.err));
}

INSTANTIATE_TEST_SUITE_P(Programs, UpToDate,
                         testing::Values(Call{"digit-run", ""}, Call{"area-function", "3 5"},
                                         Call{"circle", "x"}));

TEST(UpToDate, ProvjeriWritesOnlyTheCheckersOutput)
{
    Finished first = in_tree({"./provjeri", "--list"});
    ASSERT_EQ(first.exit.status, 0) << shown(first);
    Finished script = in_tree({"./provjeri", "--list"});
    Finished checker = direct({PROVJERI, "--list"});
    EXPECT_EQ(script.exit.status, 0) << shown(script);
    EXPECT_EQ(visible(script.out), visible(checker.out));
    EXPECT_EQ(visible(script.err), "");
}

// "circle           Reads a radius; ..." in ./run's list, the same words in provjeri --list's
// with the count of cases after them: one description of each program, the case file's.
TEST(Descriptions, RunListsWhatProvjeriLists)
{
    Finished run = in_tree({"./run"});
    ASSERT_EQ(run.exit.status, 0) << shown(run);
    EXPECT_EQ(run.err, "");
    Finished checker = direct({PROVJERI, "--list"});
    ASSERT_EQ(checker.exit.status, 0) << shown(checker);
    std::vector<std::string> listed;
    for (std::string line : lines_of(checker.out))
        listed.push_back(line.substr(0, line.rfind(" (exercise ")));
    std::vector<std::string> by_run = lines_of(run.out);
    std::sort(listed.begin(), listed.end());
    std::sort(by_run.begin(), by_run.end());
    EXPECT_EQ(by_run.size(), 15u);
    EXPECT_EQ(by_run, listed);
}

} // namespace
