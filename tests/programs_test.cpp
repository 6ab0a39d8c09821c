// Every program as a user meets it: what is typed, what appears on standard output and standard
// error, and the exit status, as the case files in cases/ say. Runs against this build, or
// another one named in the environment.
#include "case_files.h"
#include "case_names.h"
#include "process.h"
#include "programs.h"
#include "run_report.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

class Programs : public testing::TestWithParam<TextRow> {};

TEST_P(Programs, BehaveAsTyped)
{
    const TextRow &row = GetParam();
    if (std::string why = why_not_here(row.c.native_only); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_TRUE(runs_as_written(row));
}

// Output that cannot be written is output_test's.
INSTANTIATE_TEST_SUITE_P(Table, Programs, testing::ValuesIn(text_rows([](const cases::TextCase &c) {
                             return c.out == cases::Output::pipe;
                         })),
                         named_by(&TextRow::name));

TEST(CaseFiles, AreRead)
{
    EXPECT_EQ("", case_files_error());
}

// One case file for each program the build makes, and none for a program it does not make.
TEST(CaseFiles, OneForEachProgram)
{
    std::set<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(CASES_DIR))
        if (entry.path().extension() == ".txt")
            files.insert(entry.path().stem().string());
    std::vector<std::string> built = built_programs();
    for (const std::string &name : built)
        EXPECT_TRUE(files.count(name)) << name << " has no cases: add cases/" << name << ".txt";
    for (const std::string &name : files)
        EXPECT_TRUE(std::count(built.begin(), built.end(), name))
            << "cases/" << name << ".txt is for a program the build does not make";
}

// The facts at the top of each file, which other tests and the checker go by, are borne out by
// its cases, which run against the programs: a program that reads has cases with standard input
// unreadable, showing what it writes before its first read; one that waits for a key or clears
// shows it at a terminal; one that reads a real refuses a number that is not one.
TEST(CaseFiles, FactsAgreeWithTheCases)
{
    for (const cases::Exercise &e : case_files()) {
        int unreadable = 0;
        bool refuses_a_real = false;
        for (const cases::TextCase &c : e.text) {
            if (c.in != cases::Input::text) {
                ++unreadable;
                EXPECT_EQ(visible(e.before_first_read), visible(c.output))
                    << where(e.program, c.line) << ": before_first_read says otherwise";
            }
            refuses_a_real = refuses_a_real || c.error == "Neispravan unos: ocekivan je broj.\n";
        }
        bool waits = false, clears = false;
        for (const cases::ScreenCase &c : e.screen) {
            for (const cases::Step &step : c.steps)
                waits = waits || step.then == cases::Then::waits_for_key;
            clears = clears || (c.bytes && c.bytes->find("\x1b[2J") != std::string::npos);
        }
        EXPECT_EQ(e.reads, unreadable == 2) << e.program << ": reads, and unreadable input";
        EXPECT_EQ(e.reads_real, refuses_a_real) << e.program << ": reads_real";
        EXPECT_EQ(e.waits_for_key, waits) << e.program << ": waits_for_key, and a screen case";
        EXPECT_EQ(e.clears, clears) << e.program << ": clears, and a screen case";
    }
}

// However long the radius, the reader keeps only so many digits of it: circle's data is about
// 230 kB, and a reader that kept all 50 MB could not meet the limit.
TEST(Circle, ReadsAHugeRadiusInBoundedMemory)
{
    if (program_command("circle").size() > 1)
        GTEST_SKIP() << "the limit would be the launcher's";
    if (sanitized())
        GTEST_SKIP() << "the sanitizers' shadow memory does not fit the limit";
    Child circle = program("circle");
    circle.data_limit_bytes = 4 << 20;
    std::string huge = "1.5" + std::string(50'000'000, '0');
    Finished run = run_process(circle, {.input = huge, .limit = std::chrono::seconds(60)});
    EXPECT_TRUE(gave("circle", huge, run, {"P=6.750000, O=9.000000", "", 0}));
}

// Counted apart from the table's row: 1 to 9 take two characters with their line break, 10 to 99
// three, 100 four, and 101 three without one; a Windows program adds "\r" to each line break.
TEST(CountLoop, WritesExactly295Characters)
{
    Finished run = run_process(program("count-loop"));
    EXPECT_EQ(windows_programs() ? 395u : 295u, run.out.size()) << visible(run.out);
    EXPECT_EQ(100, std::count(run.out.begin(), run.out.end(), '\n')) << visible(run.out);
    EXPECT_EQ(0, run.exit.status) << describe(run.exit);
}

} // namespace

// The harness's answer to a start that Wine fails in itself under load: one more start, said on
// the test's standard error; any other failure stays a failure. A launcher made here stands in
// front of the leg's own, fails its first starts as it is told, then runs the program.
const std::string wine_cannot_start =
    "Application could not be started, or no application associated with the specified file.\n"
    "ShellExecuteEx failed: Internal error.\r\n\n";

struct Flake {
    const char *name;
    int failures;       // the starts that fail
    std::string report; // what each of them writes on standard output
    int status;         // and ends with
    bool retried;
};

void PrintTo(const Flake &flake, std::ostream *os)
{
    *os << flake.name;
}

class FlakyLauncher : public testing::TestWithParam<Flake> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty()) << "no folder for the launcher";
        const Flake &flake = GetParam();
        folder_.add("starts", "0", false);
        folder_.add("failures", std::to_string(flake.failures), false);
        folder_.add("report", flake.report, false);
        folder_.add("status", std::to_string(flake.status), false);
        std::string launcher =
            folder_.add("launcher", "#!/bin/sh\n"
                                    "dir=$(dirname \"$0\")\n"
                                    "starts=$(cat \"$dir/starts\")\n"
                                    "echo $((starts + 1)) >\"$dir/starts\"\n"
                                    "if [ \"$starts\" -lt \"$(cat \"$dir/failures\")\" ]; then\n"
                                    "    cat \"$dir/report\"\n"
                                    "    exit \"$(cat \"$dir/status\")\"\n"
                                    "fi\n"
                                    "exec \"$@\"\n");
        leg_launcher_ = setting("PROGRAMS_LAUNCHER");
        setenv("PROGRAMS_LAUNCHER", (launcher + " " + leg_launcher_).c_str(), 1);
    }
    void TearDown() override { setenv("PROGRAMS_LAUNCHER", leg_launcher_.c_str(), 1); }
    int starts() const
    {
        int count = -1;
        std::ifstream(folder_.path() + "/starts") >> count;
        return count;
    }

private:
    TempFolder folder_{"flaky-launcher"};
    std::string leg_launcher_;
};

TEST_P(FlakyLauncher, RetriesOnlyAFailedStart)
{
    const Flake &flake = GetParam();
    testing::internal::CaptureStderr();
    Finished run = run_process(program("sum-prototype"), {.input = "2 3"});
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(flake.retried ? 2 : 1, starts());
    EXPECT_EQ(flake.retried, said.find("starting it once more") != std::string::npos) << said;
    // A retry gets the program's own answer unless the second start fails too.
    bool answered = flake.failures < (flake.retried ? 2 : 1);
    EXPECT_TRUE(gave("sum-prototype", "2 3", run,
                     answered ? Wanted{as_written("5")} : Wanted{flake.report, "", flake.status}));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FlakyLauncher,
    testing::Values(Flake{"fails_once", 1, wine_cannot_start, 1, true},
                    Flake{"fails_twice", 2, wine_cannot_start, 1, true},
                    Flake{"other_failure", 1,
                          "Application could not be started, or no application associated with "
                          "the specified file.\nShellExecuteEx failed: File not found.\r\n\n",
                          1, false},
                    Flake{"after_output_of_its_own", 1, "5" + wine_cannot_start, 1, false},
                    Flake{"status_0", 1, wine_cannot_start, 0, false}),
    named_by(&Flake::name));
