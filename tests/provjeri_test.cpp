// provjeri as its users meet it: the reference programs pass, a faulty solution fails with the
// hint that fits, the limits stop what does not end and leave nothing running, the exit
// statuses, and each machine report read back by the tool CI reads it with (prove, xmllint,
// jq). The faulty solutions are small shell scripts: provjeri runs any program it is given.
#include "checker/provjeri/compare.h"
#include "checker/provjeri/report.h"
#include "process.h"
#include "programs.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string script(const std::string &body)
{
    return "#!/bin/sh\n" + body + "\n";
}

struct Checked {
    Finished run;
    std::string report;
    std::chrono::milliseconds took{0};
};

// `command` run in `folder` (where provjeri leaves provjeri-out/).
Checked run_in(const TempFolder &folder, const std::vector<std::string> &command)
{
    std::vector<std::string> in_folder = {"env", "-C", folder.path()};
    in_folder.insert(in_folder.end(), command.begin(), command.end());
    auto start = Clock::now();
    Checked checked;
    checked.run = run_process({.command = in_folder}, {.limit = std::chrono::minutes(5)});
    checked.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    checked.report = checked.run.out;
    return checked;
}

Checked provjeri(const TempFolder &folder, const std::vector<std::string> &arguments)
{
    std::vector<std::string> command = {PROVJERI};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_in(folder, command);
}

std::string shown(const Checked &checked)
{
    return describe(checked.run.exit) + "\nstandard output:\n" + checked.run.out +
           "standard error:\n" + checked.run.err;
}

std::string last_line(const std::string &text)
{
    std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

// The case files without their screen cases. Under Wine the screen cases are the screen tests'
// own: each console Wine 8 makes is one more chance that its console stops translating keys for
// the whole prefix, after which no screen row of the leg gets a key (the release packages' check
// runs the Windows checker's screen cases, in a prefix of its own).
std::string text_cases(const TempFolder &folder)
{
    fs::path cases = fs::path(folder.path()) / "text-cases";
    fs::create_directory(cases);
    for (const fs::directory_entry &entry : fs::directory_iterator(CASES_DIR)) {
        if (entry.path().extension() != ".txt")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ofstream out(cases / entry.path().filename(), std::ios::binary);
        bool screen = false;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("screen "))
                screen = true;
            else if (line.starts_with("text "))
                screen = false;
            if (!screen)
                out << line << "\n";
        }
    }
    return cases.string();
}

// The reference programs of the build under test (native, or through the leg's launcher) pass
// both levels.
class ReferencePrograms : public testing::TestWithParam<const char *> {};

TEST_P(ReferencePrograms, PassEveryCase)
{
    if (sanitized())
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit the checker's data limit";
    TempFolder folder;
    std::vector<std::string> arguments = {"--level", GetParam()};
    if (std::string launcher = setting("PROGRAMS_LAUNCHER"); !launcher.empty())
        arguments.insert(arguments.end(), {"--launcher", launcher});
    if (windows_programs())
        arguments.insert(arguments.end(), {"--cases", text_cases(folder)});
    arguments.push_back(fs::path(program_path("greeting")).parent_path().string());
    Checked checked = provjeri(folder, arguments);
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_TRUE(last_line(checked.report).ends_with(" passed, 0 failed")) << shown(checked);
    EXPECT_EQ(checked.report.find(" 0 passed"), std::string::npos) << shown(checked);
}

// The Windows build of the checker, under Wine, passes the Windows programs' text cases, through
// pipes.
TEST_P(ReferencePrograms, PassTheWindowsChecker)
{
    std::string folder_of_programs = fs::path(program_path("greeting")).parent_path().string();
    std::string checker = folder_of_programs + "/provjeri.exe";
    if (!windows_programs() || !fs::exists(checker))
        GTEST_SKIP() << "for the Windows programs, with provjeri.exe beside them";
    TempFolder folder;
    Checked checked = run_in(folder, {"wine", checker, "--level", GetParam(), "--cases",
                                      text_cases(folder), folder_of_programs});
    // Its standard output is in text mode: lines end in "\r\n".
    std::erase(checked.report, '\r');
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_TRUE(last_line(checked.report).ends_with(" passed, 0 failed")) << shown(checked);
}

INSTANTIATE_TEST_SUITE_P(Levels, ReferencePrograms, testing::Values("exercise", "full"));

// One faulty solution, and what the report must say of it.
struct Fault {
    const char *name;
    const char *file; // the exercise it is given as
    std::string program;
    std::vector<std::string> said; // each must be in the report
};

std::ostream &operator<<(std::ostream &os, const Fault &fault)
{
    return os << fault.file << ": " << fault.program;
}

std::string count_to(int last, const std::string &line_end)
{
    std::string lines;
    for (int n = 1; n < last; ++n)
        lines += std::to_string(n) + line_end;
    return lines + std::to_string(last);
}

const std::vector<Fault> faults = {
    {"final_line_break",
     "digit-run",
     script("printf '112123123412345\\n'"),
     {"the final line break differs", "expected: \"112123123412345\"",
      "got:      \"112123123412345\\n\""}},
    {"trailing_space",
     "count-loop",
     script("printf '" + count_to(101, " \\n") + "'"),
     {"spaces differ at the end of a line", "first difference at line 1, column 2"}},
    // A native program's "\r\n" is its own fault; only a Windows program's is mapped.
    {"crlf_native",
     "count-loop",
     script("printf '" + count_to(101, "\\r\\n") + "'"),
     {"lines end in \"\\r\\n\""}},
    {"letter_case", "greeting", script("printf 'pozdrav svijetu!'"), {"the letter case differs"}},
    {"number_format",
     "circle",
     script("read r; awk -v r=\"$r\" 'BEGIN { printf \"P=%g, O=%g\", r * r * 3, 2 * r * 3 }'"),
     {"a number in another format (6.75 for 6.750000)", "setprecision(6)"}},
    // awk computes in double where the exercise stores a float.
    {"double_not_float",
     "circle",
     script("read r; awk -v r=\"$r\" 'BEGIN { printf \"P=%f, O=%f\", r * r * 3, 2 * r * 3 }'"),
     {"32.670000 for 32.669998 is a float step away"}},
    {"pause_text",
     "greeting",
     script("printf 'Pozdrav Svijetu!Press any key to continue . . . '"),
     {"system(\"pause\") prints its own text"}},
    {"waits_for_ever",
     "digit-run",
     script("exec sleep 100"),
     {"still running after 1 s", "it was waiting when it was stopped"}},
    {"loops_for_ever",
     "digit-run",
     script("while :; do :; done"),
     {"still running after 1 s", "a loop that does not end"}},
    {"prints_for_ever", "count-loop", script("exec yes"), {"wrote more than 1 MiB"}},
    {"crashes", "digit-run", script("kill -SEGV $$"), {"ended by the signal SIGSEGV"}},
    {"exit_status",
     "digit-run",
     script("printf 112123123412345; exit 3"),
     {"exit status 3, where 0 belongs"}},
    // At a terminal: read waits for Enter.
    {"line_wait_for_key",
     "greeting",
     script("printf 'Pozdrav Svijetu!'; read line"),
     {"a line wait where a key wait belongs"}},
    {"no_clear",
     "menu",
     script("printf '1 - Pozdrav\\n2 - Izlaz iz programa'; read choice; printf 'Dobar dan!'; "
            "read line"),
     {"no clear where one belongs"}},
};

class Faults : public testing::TestWithParam<Fault> {};

TEST_P(Faults, FailWithTheirHint)
{
    const Fault &fault = GetParam();
    TempFolder folder;
    folder.add(fault.file, fault.program);
    Checked checked = provjeri(folder, {"--timeout", "1", fault.file});
    EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
    for (const std::string &said : fault.said)
        EXPECT_NE(checked.report.find(said), std::string::npos)
            << "the report should say: " << said << "\n"
            << shown(checked);
    EXPECT_TRUE(last_line(checked.report).ends_with(" failed")) << shown(checked);
    // Stopped within its limits: a second of wall time for each case, and no more.
    EXPECT_LT(checked.took, std::chrono::seconds(40)) << shown(checked);
    // The full output is kept, not shown.
    EXPECT_TRUE(fs::is_directory(folder.path() + "/provjeri-out/" + fault.file)) << shown(checked);
    EXPECT_LT(checked.report.size(), 64u * 1024) << "the report floods the screen";
}

INSTANTIATE_TEST_SUITE_P(Solutions, Faults, testing::ValuesIn(faults),
                         [](const testing::TestParamInfo<Fault> &param) {
                             return std::string(param.param.name);
                         });

// Without walls (as where the system refuses them), the cell that starts a run is the reaper of
// what it leaves: the walled runs are tested from inside a PID namespace of the test's own, in
// provjeri_walls_test.
TEST(Limits, NothingStartedIsLeftRunning)
{
    TempFolder folder;
    std::string pids = folder.path() + "/pids";
    // A child in a session of its own, and a grandchild whose parent has gone: neither is in
    // the program's process group.
    folder.add("digit-run", script("setsid sh -c 'echo $$ >>" + pids +
                                   "; exec sleep 100' </dev/null "
                                   ">/dev/null 2>&1 &\n(sh -c 'echo $$ >>" +
                                   pids +
                                   "; exec sleep 100' </dev/null >/dev/null 2>&1 &)\n"
                                   "sleep 0.2; printf 112123123412345"));
    Checked checked = provjeri(folder, {"--isolation", "off", "digit-run"});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    std::ifstream list(pids);
    int started = 0;
    for (pid_t pid; list >> pid; ++started)
        EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "process " << pid << " still runs";
    EXPECT_EQ(started, 2);
}

// A program given as a Windows program may end its lines with "\r\n"; the same bytes from a
// native one fail (the crlf_native fault).
TEST(Mapping, WindowsLineEndsAreMapped)
{
    TempFolder folder;
    folder.add("count-loop.exe", script("printf '" + count_to(101, "\\r\\n") + "'"));
    Checked checked = provjeri(folder, {"count-loop.exe"});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
}

TEST(Mapping, OnlyForWindowsPrograms)
{
    provjeri::Outcome outcome;
    outcome.end = provjeri::End::exited;
    cases::TextCase text;
    text.output = "1\n2";
    provjeri::Limits limits;
    // Each row: what the program wrote, whether it is a Windows program, whether the exercise
    // clears the screen, and whether that passes.
    struct Row {
        std::string out;
        bool windows;
        bool clears;
        bool passes;
    };
    const Row rows[] = {
        {"1\r\n2", true, false, true},
        {"1\r\n2", false, false, false},
        {"1\n2\r\n", true, false, false}, // the final line break is still compared
        {"1\r\r\n2", true, false, false}, // one mapping, not two
        // A Windows cls on a pipe may write a form feed where these programs write nothing.
        {"\f1\r\n2", true, true, true},
        {"\f1\n2", true, false, false},
        {"\f1\n2", false, true, false},
    };
    for (const Row &row : rows) {
        outcome.out = row.out;
        provjeri::CaseResult result =
            provjeri::judge_text(text, outcome, row.windows, row.clears, limits);
        EXPECT_EQ(result.verdict == provjeri::Verdict::passed, row.passes)
            << "\"" << visible(row.out) << "\" windows " << row.windows << ", clears "
            << row.clears;
    }
}

TEST(Hints, NumbersOnlyWhereTheyFit)
{
    struct Row {
        const char *expected;
        const char *got;
        const char *hint; // empty: none
    };
    const Row rows[] = {
        {"P=3.307500", "P=3.307499", "float step"},
        {"O=12345.677734", "O=12345.678000", "float step"},
        {"P=6.750000", "P=6.75", "another format (6.75 for 6.750000)"},
        {"P=0.000003", "P=3e-06", "another format"},
        // A wrong value is no format and no float step.
        {"P=6.750000", "P=6.850000", ""},
        {"5", "6", ""},
    };
    for (const Row &row : rows) {
        std::vector<std::string> hints = provjeri::output_hints(row.expected, row.got);
        std::string all;
        for (const std::string &hint : hints)
            all += hint + "\n";
        if (*row.hint == '\0')
            EXPECT_TRUE(hints.empty()) << row.got << " for " << row.expected << ":\n" << all;
        else
            EXPECT_NE(all.find(row.hint), std::string::npos)
                << row.got << " for " << row.expected << ":\n"
                << all;
    }
}

// The caret stands under the first byte that differs, counted in the escaped text.
TEST(Difference, CaretUnderTheFirstDifference)
{
    const std::pair<std::string, std::string> rows[] = {
        {"P=6.750000", "P=6.75"}, {"a\nb", "a\nc"}, {"x\ty", "x\tz"}, {"ab", "ab\n"}};
    for (const auto &[expected, got] : rows) {
        std::istringstream lines(provjeri::difference(expected, got));
        std::string line, got_line, caret_line;
        while (std::getline(lines, line)) {
            if (line.find("got:") != std::string::npos)
                got_line = line;
            else if (line.find('^') != std::string::npos && caret_line.empty())
                caret_line = line;
        }
        std::size_t caret = caret_line.find('^');
        ASSERT_NE(caret, std::string::npos) << got;
        std::size_t quote = got_line.find('"');
        std::size_t same = 0;
        while (same < expected.size() && same < got.size() && expected[same] == got[same])
            ++same;
        std::string escaped_prefix = cases::escape(got.substr(0, same));
        EXPECT_EQ(caret, quote + 1 + escaped_prefix.size()) << got_line << "\n" << caret_line;
    }
}

struct Status {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files; // name, program
    std::vector<std::string> arguments;
    int status;
    const char *said; // on standard error or output
};

std::ostream &operator<<(std::ostream &os, const Status &row)
{
    return os << row.name;
}

const std::string digit_run = script("printf 112123123412345");

const std::vector<Status> statuses = {
    {"all_passed", {{"digit-run", digit_run}}, {"digit-run"}, 0, "1 passed, 0 failed"},
    {"failed", {{"digit-run", script("printf 1")}}, {"digit-run"}, 1, "0 passed, 1 failed"},
    // Not a program this system can start.
    {"cannot_start",
     {{"digit-run", "\x7f"
                    "ELF garbage"}},
     {"digit-run"},
     2,
     "cannot run"},
    {"failed_wins_over_error",
     {{"digit-run", "\x7f"
                    "ELF garbage"},
      {"digit-rows", script("printf 1")}},
     {"."},
     1,
     "1 could not be built or started"},
    {"does_not_compile",
     {{"digit-run.cpp", "int main() { return }"}},
     {"."},
     2,
     "does not compile"},
    {"names_no_exercise",
     {{"notes.cpp", "int main() {}"}},
     {"notes.cpp"},
     5,
     "notes.cpp: names no exercise"},
    {"empty_folder", {}, {"."}, 5, "nothing to check"},
    {"named", {{"mine", digit_run}}, {"digit-run=mine"}, 0, "1 passed, 0 failed"},
    {"unknown_level", {}, {"--level", "hard", "."}, 4, "--level is exercise or full"},
    {"unknown_format", {}, {"--format", "xml", "."}, 4, "--format is text, tap, junit or json"},
    {"unknown_option", {}, {"--fast", "."}, 4, "unknown option --fast"},
    {"no_paths", {}, {}, 4, "nothing given to check"},
    {"bad_timeout", {}, {"--timeout", "0", "."}, 4, "--timeout takes seconds"},
    {"cases_missing", {}, {"--cases", "nowhere", "."}, 4, "nowhere: no such folder"},
};

class ExitStatus : public testing::TestWithParam<Status> {};

TEST_P(ExitStatus, SaysWhatHappened)
{
    const Status &row = GetParam();
    TempFolder folder;
    for (const auto &[name, text] : row.files)
        folder.add(name, text, !name.ends_with(".cpp"));
    Checked checked = provjeri(folder, row.arguments);
    EXPECT_EQ(checked.run.exit.status, row.status) << shown(checked);
    EXPECT_NE((checked.run.out + checked.run.err).find(row.said), std::string::npos)
        << "should say: " << row.said << "\n"
        << shown(checked);
}

INSTANTIATE_TEST_SUITE_P(Rows, ExitStatus, testing::ValuesIn(statuses),
                         [](const testing::TestParamInfo<Status> &param) {
                             return std::string(param.param.name);
                         });

// The status of a report by the verdicts of its cases: a case the checker could not check makes
// the check not whole, whatever else it found; a failure counts before an error.
TEST(ExitStatus, ByTheVerdicts)
{
    using provjeri::Verdict;
    struct Row {
        std::vector<Verdict> verdicts;
        int status;
    };
    const Row rows[] = {
        {{Verdict::passed, Verdict::passed}, 0},     {{Verdict::passed, Verdict::failed}, 1},
        {{Verdict::error, Verdict::failed}, 1},      {{Verdict::passed, Verdict::error}, 2},
        {{Verdict::failed, Verdict::unchecked}, 3},  {{Verdict::passed, Verdict::unchecked}, 3},
        {{Verdict::skipped, Verdict::unchecked}, 3}, {{Verdict::skipped}, 5},
    };
    for (const Row &row : rows) {
        provjeri::Report report;
        report.exercises.emplace_back();
        std::string shown;
        for (Verdict verdict : row.verdicts) {
            provjeri::CaseResult result;
            result.verdict = verdict;
            report.exercises.back().cases.push_back(result);
            shown += std::to_string(static_cast<int>(verdict)) + " ";
        }
        EXPECT_EQ(provjeri::exit_status(report), row.status) << "verdicts " << shown;
    }
}

// Colour only for a person at a terminal, and never with NO_COLOR; plain ASCII always.
TEST(Colour, OnlyOnATerminalWithoutNoColor)
{
    TempFolder folder;
    folder.add("digit-run", digit_run);
    struct Row {
        bool terminal;
        std::vector<std::string> environment;
        bool coloured;
    };
    const Row rows[] = {
        {true, {}, true},
        {true, {"NO_COLOR=1"}, false},
        {false, {}, false},
    };
    for (const Row &row : rows) {
        Child child = {.command = {"env", "-C", folder.path(), PROVJERI, "digit-run"},
                       .terminal = row.terminal,
                       .environment = row.environment};
        if (row.terminal)
            child.out = Stream::terminal();
        Process process(child);
        process.close_input();
        Exit exit = process.finish(Clock::now() + std::chrono::seconds(30));
        std::string out = row.terminal ? process.terminal_output() : process.out();
        EXPECT_EQ(exit.status, 0) << out;
        EXPECT_EQ(out.find("\x1b[32m") != std::string::npos, row.coloured) << visible(out);
        std::erase(out, '\r');
        if (!row.coloured) {
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) {
                return c == '\n' || (c >= ' ' && c < 0x7f);
            })) << visible(out);
        }
    }
}

// A teacher's own exercise, from a case file of their own.
TEST(Cases, FromAFolder)
{
    TempFolder folder;
    fs::create_directory(folder.path() + "/cases");
    folder.add("cases/double.txt",
               "description \"Doubles a whole number.\"\n"
               "reads yes\nwaits_for_key no\nclears no\n\n"
               "text two exercise\n    input \"2\\n\"\n    output \"4\\n\"\n\n"
               "text big full\n    input \"1000\\n\"\n    output \"2000\\n\"\n",
               false);
    folder.add("double", script("read n; echo $((n * 2))"));
    Checked listed = provjeri(folder, {"--cases", "cases", "--list"});
    EXPECT_NE(listed.report.find("double"), std::string::npos) << shown(listed);
    EXPECT_NE(listed.report.find("Doubles a whole number. (exercise 1, full 2 cases)"),
              std::string::npos)
        << shown(listed);
    Checked checked = provjeri(folder, {"--cases", "cases", "--level", "full", "double"});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_EQ(last_line(checked.report), "2 passed, 0 failed") << shown(checked);
}

// The machine formats, each read by what CI reads it with. One exercise passes, one fails
// (with a control character in its output), one cannot start.
class Formats : public testing::Test {
protected:
    void SetUp() override
    {
        folder_.add("digit-run", digit_run);
        folder_.add("digit-rows", script("printf 'x\\001<&>\"y'"));
        folder_.add("greeting", "\x7f"
                                "ELF garbage");
    }

    // provjeri's report in `format`, in a file; then `tool` run on it.
    Finished report_through(const char *format, std::vector<std::string> tool)
    {
        std::string file = folder_.path() + "/report." + format;
        Checked checked = provjeri(folder_, {"--format", format, "--output", file, "."});
        EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
        EXPECT_EQ(checked.run.out, "") << "--output should take the whole report";
        for (std::string &word : tool)
            if (word == "FILE")
                word = file;
        return run_process({.command = tool});
    }

    TempFolder folder_;
};

TEST_F(Formats, TapByProve)
{
    // prove runs what --exec names with the file, and reads its output as TAP.
    Finished proved = report_through("tap", {"prove", "--exec", "cat", "FILE"});
    std::string all = proved.out + proved.err;
    EXPECT_NE(proved.exit.status, 0) << all;
    EXPECT_NE(all.find("Failed 2/3 subtests"), std::string::npos) << all;
    EXPECT_EQ(all.find("Parse errors"), std::string::npos) << all;
    std::ifstream file(folder_.path() + "/report.tap");
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, "TAP version 13");
}

TEST_F(Formats, TapOfAPassByProve)
{
    TempFolder passing;
    passing.add("digit-run", digit_run);
    std::string file = passing.path() + "/report.tap";
    provjeri(passing, {"--format", "tap", "--output", file, "digit-run"});
    Finished proved = run_process({.command = {"prove", "--exec", "cat", file}});
    EXPECT_EQ(proved.exit.status, 0) << proved.out << proved.err;
    EXPECT_NE(proved.out.find("Result: PASS"), std::string::npos) << proved.out;
}

TEST_F(Formats, JunitByXmllint)
{
    auto query = [&](const std::string &xpath) {
        Finished found = report_through("junit", {"xmllint", "--xpath", xpath, "FILE"});
        EXPECT_EQ(found.exit.status, 0) << found.err;
        return found.out.substr(0, found.out.find_last_not_of('\n') + 1);
    };
    EXPECT_EQ(query("count(//testsuite)"), "3");
    EXPECT_EQ(query("string(//testsuite[@name='digit-rows']/@failures)"), "1");
    EXPECT_EQ(query("count(//testsuite[@name='digit-run']/testcase[not(*)])"), "1");
    EXPECT_EQ(query("count(//testsuite[@name='greeting']//error)"), "1");
    EXPECT_EQ(query("string(//testsuite[@name='digit-rows']/testcase/@classname)"), "digit-rows");
    // Expected and got in the failure's text, escaped as a case file writes them.
    std::string failure = query("string(//testsuite[@name='digit-rows']//failure)");
    EXPECT_NE(failure.find("got:      \"x\\x01<&>\\\"y\""), std::string::npos) << failure;
    EXPECT_NE(failure.find("expected: \"1\\n"), std::string::npos) << failure;
    Finished valid = report_through("junit", {"xmllint", "--noout", "FILE"});
    EXPECT_EQ(valid.exit.status, 0) << valid.err;
}

TEST_F(Formats, JsonByJq)
{
    auto query = [&](const std::string &filter) {
        Finished found = report_through("json", {"jq", "-r", filter, "FILE"});
        EXPECT_EQ(found.exit.status, 0) << found.err;
        return found.out;
    };
    EXPECT_EQ(query("[.passed, .failed, .errors] | @csv"), "1,1,1\n");
    EXPECT_EQ(query(".exercises[] | select(.exercise == \"greeting\") | .state"), "error\n");
    // The bytes it wrote, exactly.
    EXPECT_EQ(query(".exercises[] | select(.exercise == \"digit-rows\") | .cases[0].got | "
                    "@json"),
              "\"x\\u0001<&>\\\"y\"\n");
    EXPECT_EQ(query(".exercises[] | select(.exercise == \"digit-rows\") | .cases[0].verdict"),
              "failed\n");
}

} // namespace
