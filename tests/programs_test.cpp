// Every program as a user meets it: what is typed, what appears on standard output and standard
// error, and the exit status, as the case files in cases/ say. Runs against this build, or
// another one named in the environment.
#include "case_files.h"
#include "process.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The child as the case starts it: its standard streams, and the signals it starts with ignored.
// Empty when this harness cannot make the case's output.
std::string arrange(const cases::TextCase &c, Child &child)
{
    switch (c.in) {
    case cases::Input::text:
        break;
    case cases::Input::folder:
        child.in = Stream::file("/");
        break;
    case cases::Input::closed:
        child.in = Stream::closed();
        break;
    }
    switch (c.out) {
    case cases::Output::pipe:
        break;
    case cases::Output::full_device:
        child.out = Stream::file("/dev/full");
        break;
    case cases::Output::reader_gone_ignored:
        child.ignored_signals = {SIGPIPE};
        [[fallthrough]];
    case cases::Output::reader_gone:
        child.out = Stream::hung_up();
        break;
    case cases::Output::hung_up_terminal:
        return "a hung-up terminal as standard output";
    }
    return "";
}

class Programs : public testing::TestWithParam<TextRow> {};

TEST_P(Programs, BehaveAsTyped)
{
    const auto &[name, c] = GetParam();
    if (std::string why = why_not_here(c.native_only); !why.empty())
        GTEST_SKIP() << why;
    Child child = program(name);
    std::string missing = arrange(c, child);
    ASSERT_EQ("", missing) << where(name, c.line) << ": this harness cannot make " << missing;
    Finished run = run_process(child, {.input = c.input});
    std::string out = as_written(c.output);
    std::string err = as_written(c.error);
    bool ended = c.signal != 0 ? run.exit.signal == c.signal
                               : run.exit.signal == 0 && run.exit.status == c.status;
    EXPECT_TRUE(run.out == out && run.err == err && !run.exit.timed_out && ended)
        << "case:    " << where(name, c.line) << "\n"
        << "program: " << program_path(name) << "\n"
        << "input:   \"" << visible(c.input, 300) << "\"\n"
        << "stdout:  \"" << visible(run.out) << "\"\n"
        << "wanted:  \"" << visible(out) << "\"\n"
        << "stderr:  \"" << visible(run.err) << "\"\n"
        << "wanted:  \"" << visible(err) << "\"\n"
        << "ended:   " << describe(run.exit) << ", wanted "
        << (c.signal != 0 ? describe({.signal = c.signal}) : describe({.status = c.status}));
}

INSTANTIATE_TEST_SUITE_P(Table, Programs, testing::ValuesIn(text_rows()),
                         [](const testing::TestParamInfo<TextRow> &param) {
                             return row_name(param.param.program, param.param.c.name);
                         });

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

const cases::TextCase *find_case(const std::string &program, const std::string &name)
{
    for (const cases::Exercise &e : case_files())
        if (e.program == program)
            for (const cases::TextCase &c : e.text)
                if (c.name == name)
                    return &c;
    return nullptr;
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
    EXPECT_EQ("P=6.750000, O=9.000000", run.out) << describe(run.exit) << "\n" << run.err;
    EXPECT_EQ(0, run.exit.status) << describe(run.exit);
}

// The count as the exercise counts it: a hundred line breaks, and 101 after them.
TEST(CountLoop, WritesExactly295Characters)
{
    const cases::TextCase *count = find_case("count-loop", "counts_to_101");
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(295u, count->output.size());
    Finished run = run_process(program("count-loop"));
    EXPECT_EQ(windows_programs() ? 395u : 295u, run.out.size());
}

} // namespace
