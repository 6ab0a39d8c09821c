// provjeri as its users meet it: the reference programs pass, a faulty solution fails with the
// hint that fits, the limits stop what does not end and leave nothing running, the exit
// statuses, and each machine report read back by the tool CI reads it with (prove, xmllint,
// jq). The faulty solutions are small shell scripts: provjeri runs any program it is given.
#include "checker/cases.h"
#include "checker/provjeri/check.h"
#include "checker/provjeri/compare.h"
#include "checker/provjeri/compiler.h"
#include "checker/provjeri/report.h"
#include "checker/provjeri/screen_host.h"
#include "checker/provjeri/spawn.h"
#include "files.h"
#include "process.h"
#include "programs.h"
#include "report_lines.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

// `command` run in `folder` (where provjeri leaves provjeri-out/), killed after `limit`.
Checked run_in(const TempFolder &folder, const std::vector<std::string> &command,
               std::chrono::milliseconds limit = std::chrono::minutes(5))
{
    std::vector<std::string> in_folder = {"env", "-C", folder.path()};
    in_folder.insert(in_folder.end(), command.begin(), command.end());
    auto start = Clock::now();
    Checked checked;
    checked.run = run_process({.command = in_folder}, {.limit = limit});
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

// The report's last line says that every case that ran passed (some may be skipped: under a
// launcher, those for native programs only).
bool all_passed(const std::string &report)
{
    std::optional<Closing> counts = closing_line(report);
    return counts && counts->passed > 0 && counts->failed == 0;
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
        arguments.insert(arguments.end(), {"--only-cases", text_cases(folder)});
    arguments.push_back(fs::path(program_path("greeting")).parent_path().string());
    Checked checked = provjeri(folder, arguments);
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_TRUE(all_passed(checked.report)) << shown(checked);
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
    Checked checked = run_in(folder, {"wine", checker, "--level", GetParam(), "--only-cases",
                                      text_cases(folder), folder_of_programs});
    // Its standard output is in text mode: lines end in "\r\n".
    std::erase(checked.report, '\r');
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_TRUE(all_passed(checked.report)) << shown(checked);
}

INSTANTIATE_TEST_SUITE_P(Levels, ReferencePrograms, testing::Values("exercise", "full"));

// What runs in a Wine prefix: the processes whose environment names it, "PID COMMAND" each.
std::vector<std::string> wine_processes(const std::string &prefix)
{
    std::vector<std::string> found;
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc")) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        bool in_prefix = false;
        for (std::string variable; std::getline(environment, variable, '\0');)
            in_prefix = in_prefix || variable == "WINEPREFIX=" + prefix;
        if (!in_prefix)
            continue;
        std::ifstream command_line(entry.path() / "cmdline", std::ios::binary);
        std::string command = pid;
        for (std::string word; std::getline(command_line, word, '\0');)
            command += " " + word;
        found.push_back(command);
    }
    return found;
}

std::string lines(const std::vector<std::string> &texts)
{
    std::string all;
    for (const std::string &text : texts)
        all += text + "\n";
    return all;
}

// Under --launcher wine with no Wine server running, provjeri keeps one for the whole check (in a
// prefix it makes ready first: this one is new) and checks the reference Windows programs, their
// screen cases too, without a false failure; then nothing of Wine is left. A server that was
// running already, it leaves as it is.
TEST(LauncherWine, KeepsOneServerForTheCheck)
{
    if (!windows_programs() || setting("PROGRAMS_LAUNCHER") != "wine")
        GTEST_SKIP() << "for the Windows programs under Wine";
    TempFolder folder;
    std::string prefix = folder.path() + "/prefix";
    std::string in_prefix = "WINEPREFIX=" + prefix;
    // Whatever happens, no server of the prefix outlives the test.
    struct Stop {
        std::string prefix;
        ~Stop() { run_process({.command = {"env", prefix, "wineserver", "--kill"}}); }
    } stop{in_prefix};
    std::string programs = fs::path(program_path("greeting")).parent_path().string();
    Checked checked = run_in(folder, {in_prefix, PROVJERI, "--launcher", "wine", programs});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_TRUE(all_passed(checked.report)) << shown(checked);
    EXPECT_EQ(checked.report.find(" 0 passed"), std::string::npos) << shown(checked);
    EXPECT_EQ(lines(wine_processes(prefix)), "") << "left running in " << prefix;

    Finished server = run_process({.command = {"env", in_prefix, "wineserver", "--persistent"}});
    ASSERT_EQ(server.exit.status, 0) << server.err;
    Checked again = run_in(folder, {in_prefix, PROVJERI, "--launcher", "wine",
                                    program_path("greeting"), program_path("digit-run")});
    EXPECT_EQ(again.run.exit.status, 0) << shown(again);
    EXPECT_NE(again.run.err.find("was running already: provjeri leaves it as it is"),
              std::string::npos)
        << shown(again);
    std::string left = lines(wine_processes(prefix));
    EXPECT_NE(left.find("wineserver"), std::string::npos) << "the server was stopped:\n" << left;
}

// A Windows program that crashes ends its run at once under Wine, as on Windows, and is charged
// with its crash: Wine's debugger does not hold it to the wall-time limit, where it would be taken
// for a wait, and the run once more that a crash reported by Wine gets crashes again.
TEST(LauncherWine, ACrashEndsItsRunAtOnce)
{
    if (!windows_programs() || setting("PROGRAMS_LAUNCHER") != "wine" ||
        setting("PROGRAMS_CC").empty())
        GTEST_SKIP() << "for the Windows programs under Wine, with their compiler";
    TempFolder folder;
    std::string program = folder.path() + "/digit-run.exe";
    Finished built = run_process(
        {.command = {setting("PROGRAMS_CC"), "-O1", "-o", program, WINDOWS_FIXTURES "/crashes.c"}});
    ASSERT_EQ(built.exit.status, 0) << built.out << built.err;
    auto start = std::chrono::steady_clock::now();
    Checked checked = provjeri(folder, {"--launcher", "wine", program});
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
    for (const char *said : {"wine: Unhandled page fault", "exit status 5, where 0 belongs"})
        EXPECT_NE(checked.report.find(said), std::string::npos) << "should say: " << said << "\n"
                                                                << shown(checked);
    EXPECT_EQ(checked.report.find("still running"), std::string::npos) << shown(checked);
    EXPECT_LT(took, std::chrono::seconds(60)) << shown(checked);
}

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
    // Waiting for a writer that never comes, and asleep for a time: told apart by the call.
    {"waits_for_ever",
     "digit-run",
     script("mkfifo never && exec cat never"),
     {"still running after 5 s of waiting: stopped", "it was waiting when it was stopped"}},
    {"sleeps_for_ever",
     "digit-run",
     script("exec sleep 100"),
     {"still running after 5 s of waiting: stopped", "it was asleep when it was stopped: sleep()"}},
    {"loops_for_ever",
     "digit-run",
     script("while :; do :; done"),
     {"used more than 1 s of processor time: stopped", "a loop that does not end"}},
    {"prints_for_ever", "count-loop", script("exec yes"), {"wrote more than 1 MiB"}},
    {"crashes", "digit-run", script("kill -SEGV $$"), {"ended by the signal SIGSEGV"}},
    {"divides_by_zero",
     "digit-run",
     script("kill -FPE $$"),
     {"ended by the signal SIGFPE", "a whole-number division by zero?"}},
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
        EXPECT_NE(collapsed(checked.report).find(collapsed(said)), std::string::npos)
            << "the report should say: " << said << "\n"
            << shown(checked);
    std::optional<Closing> counts = closing_line(checked.report);
    EXPECT_TRUE(counts && counts->failed > 0) << shown(checked);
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

// The full outputs an earlier check kept of an exercise go when it is checked again: a case
// that passes now has none left to mislead whoever looks.
TEST(Outputs, OfAnEarlierCheckGoWhenItsExerciseIsCheckedAgain)
{
    TempFolder folder;
    std::string kept = folder.path() + "/provjeri-out/digit-run";
    folder.add("digit-run", script("printf 1"));
    Checked failed = provjeri(folder, {"digit-run"});
    EXPECT_EQ(failed.run.exit.status, 1) << shown(failed);
    EXPECT_TRUE(fs::is_directory(kept)) << shown(failed);
    folder.add("digit-run", script("printf 112123123412345"));
    Checked passed = provjeri(folder, {"digit-run"});
    EXPECT_EQ(passed.run.exit.status, 0) << shown(passed);
    EXPECT_FALSE(fs::exists(kept)) << shown(passed);
}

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
        cases::Exercise exercise;
        exercise.clears = row.clears;
        provjeri::CaseResult result =
            provjeri::judge_text(exercise, text, outcome, row.windows, limits);
        EXPECT_EQ(result.verdict == provjeri::Verdict::passed, row.passes)
            << "\"" << visible(row.out) << "\" windows " << row.windows << ", clears "
            << row.clears;
    }
}

// A run that wrote nothing says how it ended, where the end alone would not be shown: it was the
// one the case expects, so the failure is the empty output, and the end is its likeliest reason
// (a crash, or a launcher that failed before the program ran).
TEST(Ends, NothingWrittenSaysHowItEnded)
{
    using provjeri::End;
    struct Row {
        End end;
        int code; // the status, or the signal
        std::string err;
        int expected_status;
        int expected_signal;
        const char *said; // empty: no such line
    };
    const Row rows[] = {
        {End::exited, 1, "", 1, 0, "it wrote nothing, and ended with exit status 1"},
        {End::signalled, SIGSEGV, "", 0, SIGSEGV, "it wrote nothing, and ended with the signal"},
        // Status 0 is no reason; another status than the case's is said as it always is.
        {End::exited, 0, "", 0, 0, ""},
        {End::exited, 3, "", 0, 0, ""},
        // It wrote something, if only on standard error.
        {End::exited, 1, "oops", 1, 0, ""},
    };
    for (const Row &row : rows) {
        cases::TextCase text;
        text.output = "78.500000";
        text.status = row.expected_status;
        text.signal = row.expected_signal;
        provjeri::Outcome outcome;
        outcome.end = row.end;
        (row.end == End::exited ? outcome.status : outcome.signal) = row.code;
        outcome.err = row.err;
        provjeri::CaseResult result = provjeri::judge_text({}, text, outcome, false, {});
        EXPECT_EQ(result.verdict, provjeri::Verdict::failed);
        bool says = result.difference.find("it wrote nothing") != std::string::npos;
        EXPECT_EQ(says, *row.said != '\0') << result.difference;
        if (*row.said != '\0') {
            EXPECT_NE(result.difference.find(row.said), std::string::npos) << result.difference;
        }
    }
}

// A failed case says what its standard input was: the text typed, a folder or nothing at all;
// no line where nothing was typed into a pipe.
TEST(Ends, TheInputOfAFailedCaseIsSaid)
{
    const struct {
        const char *name;
        cases::Input in;
        std::string input;
        const char *said; // empty: no input line
    } rows[] = {
        {"typed", cases::Input::text, "1\n", "    input:    \"1\\n\"\n"},
        {"a_folder", cases::Input::folder, "", "    input:    a folder, which cannot be read\n"},
        {"closed", cases::Input::closed, "", "    input:    none (closed)\n"},
        {"nothing_typed", cases::Input::text, "", ""},
    };
    for (const auto &row : rows) {
        cases::TextCase text;
        text.in = row.in;
        text.input = row.input;
        text.output = "2\n";
        provjeri::Outcome outcome;
        outcome.end = provjeri::End::exited;
        outcome.out = "3\n";
        provjeri::CaseResult result = provjeri::judge_text({}, text, outcome, false, {});
        EXPECT_EQ(result.verdict, provjeri::Verdict::failed) << row.name;
        if (*row.said == '\0')
            EXPECT_EQ(result.difference.find("input:"), std::string::npos) << row.name << ":\n"
                                                                           << result.difference;
        else
            EXPECT_NE(result.difference.find(row.said), std::string::npos) << row.name << ":\n"
                                                                           << result.difference;
    }
}

// A run that did not end as its case says: how it ended, and the hint for that end. Each row:
// the end, what it was caught doing or the signal, the line and the hint said.
TEST(Ends, EachEndWithItsHint)
{
    using provjeri::End;
    using Caught = provjeri::Outcome::Caught;
    const struct {
        const char *name;
        End end;
        Caught caught;
        int signal;
        const char *line;
        const char *hint;
    } rows[] = {
        {"waiting", End::timed_out, Caught::waiting, 0, "still running after",
         "it was waiting when it was stopped"},
        {"asleep", End::timed_out, Caught::sleeping, 0, "still running after",
         "it was asleep when it was stopped: sleep()"},
        {"stopped_itself", End::timed_out, Caught::stopped, 0, "still running after",
         "it had stopped itself (raise(SIGSTOP)"},
        {"busy", End::timed_out, Caught::busy, 0, "still running after",
         "it was busy when it was stopped"},
        // At its processor limit it was busy, whatever it was caught doing last.
        {"at_its_processor_limit", End::cpu_exceeded, Caught::waiting, 0,
         "of processor time: stopped", "it was busy when it was stopped"},
        {"bus_error", End::signalled, Caught::busy, SIGBUS, "ended by the signal SIGBUS",
         "a memory access outside what it owns"},
        {"hang_up_it_sent_itself", End::signalled, Caught::busy, SIGHUP,
         "ended by the signal SIGHUP", "a signal it sent itself"},
        {"terminated_itself", End::signalled, Caught::busy, SIGTERM, "ended by the signal SIGTERM",
         "a signal it sent itself"},
        {"aborted", End::signalled, Caught::busy, SIGABRT, "ended by the signal SIGABRT",
         "it ended itself with abort()"},
        {"alarm", End::signalled, Caught::busy, SIGALRM, "ended by the signal SIGALRM",
         "an alarm it set (alarm())"},
        {"file_too_big", End::signalled, Caught::busy, SIGXFSZ, "ended by the signal SIGXFSZ",
         "it wrote a file past the size limit"},
    };
    for (const auto &row : rows) {
        cases::TextCase text;
        text.output = "1\n";
        provjeri::Outcome outcome;
        outcome.end = row.end;
        outcome.caught = row.caught;
        outcome.signal = row.signal;
        outcome.out = "1\n";
        provjeri::CaseResult result = provjeri::judge_text({}, text, outcome, false, {});
        std::string hints;
        for (const std::string &hint : result.hints)
            hints += hint + "\n";
        EXPECT_EQ(result.verdict, provjeri::Verdict::failed) << row.name;
        EXPECT_NE(result.difference.find(row.line), std::string::npos) << row.name << ":\n"
                                                                       << result.difference;
        EXPECT_NE(hints.find(row.hint), std::string::npos) << row.name << ":\n" << hints;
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
        // A wrong value is no format and no float step, in the same form or in another.
        {"P=6.750000", "P=6.850000", ""},
        {"P=6.750000", "P=6.85", ""},
        {"5", "6", ""},
        // Written back to back by %f, the numbers are told apart by their six decimals.
        {"0.000000153.860001", "0.000000153.860000", "float step"},
        // A float step of the first, told by its six decimals: a seventh would make it none.
        {"3.30750012.345678", "3.30749912.345678", "float step"},
        {"28.26000078.500000", "28.2678.5", "another format (28.26 for 28.260000)"},
        {"28.26000078.500000", "28.2778.5", ""},
    };
    for (const Row &row : rows) {
        std::vector<std::string> hints =
            provjeri::output_hints(cases::Exercise{}, row.expected, row.got);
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

// Each hint where its condition holds and not where it does not, and beside another: the
// exercise's facts (whether it waits for a key, the prompt a menu writes before each choice)
// make the hints fit it.
TEST(Hints, EachWhereItFits)
{
    struct Row {
        const char *name;
        std::string expected;
        std::string got;
        std::vector<std::string> wanted;   // each in one of the hints
        std::vector<std::string> unwanted; // in none of them
        bool waits = false;                // the exercise waits for a key
        std::string prompt = {};           // it reads its choices, after this prompt
    };
    const std::string pause = "Press any key to continue . . . \n";
    const std::string menu = "1 - Pozdrav\n2 - Izlaz iz programa";
    const std::string hello = menu + "Dobar dan!" + menu;
    const std::string wrong = "Pogresan izbor!";
    const Row rows[] = {
        {"pause_where_the_exercise_waits",
         "Pritisnuli ste tipku 1",
         ("Pritisnuli ste tipku 1" + pause),
         {"waits for a key with _getch()"},
         {"does neither"},
         true},
        {"pause_where_it_does_not",
         "112123",
         ("112123" + pause),
         {"the exercise does neither, so leave it out"},
         {"_getch()"}},
        // The texts of a Croatian Windows, each.
        {"croatian_pause_where_it_does_not",
         "112123",
         "112123Pritisnite bilo koju tipku . . . \n",
         {"the exercise does neither, so leave it out"},
         {}},
        {"croatian_pause_with_its_words_first",
         "112123",
         "112123Za nastavak pritisnite bilo koju tipku . . . \n",
         {"the exercise does neither, so leave it out"},
         {}},
        {"blanks_between_numbers_and_at_line_ends",
         "1\n12\n",
         "1 \n1 2 \n",
         {"only blanks differ"},
         {"at the end of a line"}},
        {"blanks_at_line_ends_alone",
         "1\n12\n",
         "1 \n12 \n",
         {"spaces differ at the end of a line"},
         {"only blanks differ"}},
        // A tab is a blank too.
        {"a_tab_at_a_line_end",
         "1\n12\n",
         "1\t\n12\n",
         {"spaces differ at the end of a line"},
         {"only blanks differ"}},
        {"every_line_break_missing",
         "1\n2\n3\n",
         "123",
         {"no line breaks at all"},
         {"final line break"}},
        {"every_line_break_of_two_lines_missing",
         "1\n2\n",
         "12",
         {"no line breaks at all"},
         {"final line break"}},
        {"a_line_break_inside_missing",
         "1\n2\n3\n",
         "1\n23\n",
         {"only line breaks differ"},
         {"no line breaks at all", "final line break"}},
        {"the_final_line_break_alone",
         "1\n2",
         "1\n2\n",
         {"the final line break differs"},
         {"line breaks differ", "no line breaks"}},
        {"the_final_line_break_beside_a_format",
         "P=6.750000\n",
         "P=6.75",
         {"another format (6.75 for 6.750000)", "the final line break differs"},
         {}},
        {"cout_default_beside_the_final_line_break",
         "28.26000078.500000",
         "28.2678.5\n",
         {"another format (28.26 for 28.260000)", "setprecision(6)",
          "the final line break differs"},
         {}},
        // cout's six significant digits, where %f gives more, glued to the next number.
        {"cout_default_of_more_than_six_digits",
         "12345.67773478.500000",
         "12345.778.5",
         {"another format (12345.7 for 12345.677734)", "setprecision(6)"},
         {}},
        // Beside every hint of what else differs, and only beside one: a wrong value is no
        // missing line break.
        {"the_final_line_break_beside_the_letter_case",
         "Pozdrav Svijetu!\n",
         "pozdrav svijetu!",
         {"the letter case differs", "the final line break differs"},
         {}},
        {"the_final_line_break_beside_spaces_at_line_ends",
         "1\n2\n",
         "1 \n2 ",
         {"spaces differ at the end of a line", "the final line break differs"},
         {}},
        {"the_final_line_break_beside_a_float_step",
         "P=3.307500\n",
         "P=3.307499",
         {"float step", "the final line break differs"},
         {}},
        {"no_final_line_break_hint_beside_a_wrong_value", "5\n", "6", {}, {"final line break"}},
        // "\r\n" to the last line, and beside the final line break.
        {"crlf_to_the_last_line",
         "1\n2\n",
         "1\r\n2\r\n",
         {"lines end in \"\\r\\n\""},
         {"final line break"}},
        {"crlf_beside_the_final_line_break",
         "1\n2",
         "1\r\n2\r\n",
         {"lines end in \"\\r\\n\"", "the final line break differs"},
         {}},
        {"a_choice_read_as_characters",
         hello,
         (menu + "Dobar dan!" + menu + wrong + menu),
         {"an answer too many after a choice, the same every time (\"Pogresan izbor!\")",
          "getchar() and cin.get() read one character"},
         {},
         true,
         menu},
        {"answers_too_many_that_differ",
         hello,
         (menu + "Dobar dan!" + menu + wrong + menu + "Dobar dan!" + menu),
         {},
         {"an answer too many"},
         true,
         menu},
        {"an_answer_missing",
         (menu + wrong + menu + wrong + menu),
         (menu + wrong + menu),
         {},
         {"an answer too many"},
         true,
         menu},
        {"no_prompt_no_choices",
         "Dobar dan!",
         "Dobar dan!Pogresan izbor!",
         {},
         {"an answer too many"}},
    };
    for (const Row &row : rows) {
        cases::Exercise exercise;
        exercise.waits_for_key = row.waits;
        exercise.reads = !row.prompt.empty();
        exercise.before_first_read = row.prompt;
        std::vector<std::string> hints = provjeri::output_hints(exercise, row.expected, row.got);
        std::string all;
        for (const std::string &hint : hints)
            all += hint + "\n";
        for (const std::string &wanted : row.wanted)
            EXPECT_NE(all.find(wanted), std::string::npos)
                << row.name << ": wanted " << wanted << " in\n"
                << all;
        for (const std::string &unwanted : row.unwanted)
            EXPECT_EQ(all.find(unwanted), std::string::npos)
                << row.name << ": not wanted " << unwanted << " in\n"
                << all;
    }
}

// At a terminal, a choice read as characters shows after the key that ends an answer's wait: the
// Enter left over is read as the next choice, whose answer stands where the menu belongs. Only
// there: not for an answer the exercise never gives, nor where the choice's own answer belongs,
// nor with the menu still on the screen.
TEST(Hints, TheEnterReadAsAChoiceAtATerminal)
{
    const std::string menu_step =
        "    step\n        row \"1 - Pozdrav\"\n        row \"2 - Izlaz\"\n"
        "        cursor 1 9\n        then reads_line\n";
    const std::string greeted_step = "    step \"1\\r\"\n        row \"Dobar dan!\"\n"
                                     "        cursor 0 10\n        then waits_for_key\n";
    const cases::Exercise exercise = cases::parse(
        "description \"A menu.\"\nreads yes\nwaits_for_key yes\nclears yes\n"
        "before_first_read \"1 - Pozdrav\\n2 - Izlaz\"\n\n"
        "text wrong_then_greets exercise\n    input \"3\\n1\\n2\\n\"\n"
        "    output \"1 - Pozdrav\\n2 - IzlazPogresan izbor!1 - Pozdrav\\n2 - Izlaz\"\n"
        "           \"Dobar dan!1 - Pozdrav\\n2 - Izlaz\"\n\n"
        // The menu again after the key.
        "screen greets exercise\n" +
            menu_step + greeted_step +
            "    step \"x\"\n        row \"Dobar dan!1 - Pozdrav\"\n        row \"2 - Izlaz\"\n"
            "        cursor 1 9\n        then reads_line\n\n"
            // The menu again after an Enter typed alone, a line of its own.
            "screen enter_alone exercise\n" +
            menu_step +
            "    step \"\\r\"\n        row \"1 - Pozdrav\"\n        row \"2 - Izlaz\"\n"
            "        cursor 1 9\n        then reads_line\n\n"
            // No menu after the key: it ends.
            "screen greets_then_ends exercise\n" +
            menu_step + greeted_step +
            "    step \"x\"\n        row \"Dobar dan!\"\n        cursor 0 10\n"
            "        then ends\n",
        "menu.txt");
    auto seen = [](std::vector<std::string> rows, provjeri::StepSeen::Doing doing) {
        provjeri::StepSeen step;
        step.rows = std::move(rows);
        step.cursor_row = static_cast<int>(step.rows.size()) - 1;
        step.cursor_column = static_cast<int>(step.rows.back().size());
        step.doing = doing;
        return step;
    };
    using Doing = provjeri::StepSeen::Doing;
    const provjeri::StepSeen menu = seen({"1 - Pozdrav", "2 - Izlaz"}, Doing::line_wait);
    const provjeri::StepSeen greeted = seen({"Dobar dan!"}, Doing::key_wait);
    const provjeri::StepSeen wrong = seen({"Pogresan izbor!"}, Doing::neither);
    // The answer drawn just after the check saw the menu right: the same fault, timed otherwise.
    provjeri::StepSeen wrong_drawn_after = wrong;
    wrong_drawn_after.drawn_after = true;
    struct Row {
        const char *name;
        std::size_t screen; // of the exercise's screen cases
        std::vector<provjeri::StepSeen> steps;
        bool hint;
    };
    const Row rows[] = {
        {"wrong_answer_after_the_key", 0, {menu, greeted, wrong}, true},
        {"wrong_answer_drawn_after_the_right_menu", 0, {menu, greeted, wrong_drawn_after}, true},
        {"an_answer_the_exercise_never_gives",
         0,
         {menu, greeted, seen({"Pogresan!"}, Doing::neither)},
         false},
        {"the_menu_still_below",
         0,
         {menu, greeted, seen({"Pogresan izbor!1 - Pozdrav", "2 - Izlaz"}, Doing::neither)},
         false},
        // Where the answer to the choice typed belongs, the choice itself was taken wrong.
        {"wrong_answer_to_the_choice", 0, {menu, wrong}, false},
        // The Enter typed as a line is a wrong choice of the program's own judging.
        {"wrong_answer_to_an_enter_typed_alone", 1, {menu, wrong}, false},
        {"wrong_answer_where_no_menu_belongs", 2, {menu, greeted, wrong}, false},
    };
    const std::string wanted = "the Enter after the choice is read as a choice of its own";
    for (const Row &row : rows) {
        const cases::ScreenCase &screen = exercise.screen.at(row.screen);
        provjeri::ScreenOutcome outcome;
        outcome.steps = row.steps;
        outcome.end.end = provjeri::End::timed_out;
        outcome.end.caught = provjeri::Outcome::Caught::waiting;
        provjeri::CaseResult result =
            provjeri::judge_screen(exercise, screen, outcome, provjeri::Limits{}, true);
        std::string all;
        for (const std::string &hint : result.hints)
            all += hint + "\n";
        EXPECT_EQ(result.verdict, provjeri::Verdict::failed) << row.name;
        EXPECT_EQ(all.find(wanted) != std::string::npos, row.hint) << row.name << ":\n"
                                                                   << result.difference << all;
    }
}

// A screen case judged from what was seen of it: each way a run goes otherwise than its case
// says, with the line that says so and the hint that fits, and none where it does not.
TEST(Screens, JudgedByWhatWasSeen)
{
    const cases::Exercise exercise = cases::parse(
        "description \"A square.\"\nreads yes\nwaits_for_key yes\n\n"
        "screen square exercise\n"
        "    step\n        row \"Broj: \"\n        cursor 0 6\n        then reads_line\n"
        "    step \"5\\r\"\n        row \"Broj: 5\"\n        row \"25\"\n        cursor 1 2\n"
        "        then waits_for_key\n"
        "    step \"x\"\n        row \"Broj: 5\"\n        row \"25\"\n        cursor 1 2\n"
        "        then ends\n"
        "    bytes \"Broj: 5\\r\\n25\"\n\n"
        // A step that types nothing after a key wait: what is drawn then is no echo of a key.
        "screen untyped full\n"
        "    step\n        row \"Pritisni tipku\"\n        cursor 0 14\n        then "
        "waits_for_key\n"
        "    step\n        row \"Pritisni tipku\"\n        cursor 0 14\n        then ends\n",
        "square.txt");
    using Doing = provjeri::StepSeen::Doing;
    using provjeri::End;
    auto seen = [](std::vector<std::string> rows, int row, int column, Doing doing,
                   bool drawn_after = false) {
        provjeri::StepSeen step;
        step.rows = std::move(rows);
        step.cursor_row = row;
        step.cursor_column = column;
        step.doing = doing;
        step.drawn_after = drawn_after;
        return step;
    };
    const provjeri::StepSeen prompt = seen({"Broj: "}, 0, 6, Doing::line_wait);
    const provjeri::StepSeen square = seen({"Broj: 5", "25"}, 1, 2, Doing::key_wait);
    const provjeri::StepSeen ended = seen({"Broj: 5", "25"}, 1, 2, Doing::ended);
    const std::string bytes = "Broj: 5\r\n25";
    struct Row {
        const char *name;
        std::size_t screen;
        std::vector<provjeri::StepSeen> steps;
        End end;
        int code; // the status, or the signal
        bool native;
        std::string bytes;
        std::string err;
        bool passes;
        std::vector<std::string> said;   // each in the difference or the hints
        std::vector<std::string> unsaid; // in neither
    };
    const Row rows[] = {
        {"as_its_case_says",
         0,
         {prompt, square, ended},
         End::exited,
         0,
         true,
         bytes,
         "",
         true,
         {},
         {}},
        {"ended_with_another_status",
         0,
         {prompt, square, ended},
         End::exited,
         3,
         true,
         bytes,
         "",
         false,
         {"it should end with status 0", "it ended with exit status 3"},
         {}},
        {"other_bytes_natively",
         0,
         {prompt, square, ended},
         End::exited,
         0,
         true,
         "Broj: 5\n25",
         "",
         false,
         {"the bytes written to the terminal differ"},
         {}},
        // Under a launcher its terminal draws with escape sequences of its own.
        {"other_bytes_under_a_launcher",
         0,
         {prompt, square, ended},
         End::exited,
         0,
         false,
         "\x1b[HBroj: 5\r\n25",
         "",
         true,
         {},
         {}},
        {"something_on_standard_error",
         0,
         {prompt, square, ended},
         End::exited,
         0,
         true,
         bytes,
         "oops",
         false,
         {"standard error should be empty"},
         {}},
        {"the_run_stopped_early",
         0,
         {prompt},
         End::exited,
         0,
         true,
         "Broj: ",
         "",
         false,
         {"the run stopped before the step after \"5\\r\""},
         {}},
        {"ends_where_a_key_wait_belongs",
         0,
         {prompt, seen({"Broj: 5", "25"}, 1, 2, Doing::ended)},
         End::exited,
         0,
         true,
         bytes,
         "",
         false,
         {"it should wait for a key, but has ended", "it ends where it should wait for a key"},
         {}},
        {"ends_where_a_line_belongs",
         0,
         {seen({"Broj: "}, 0, 6, Doing::ended)},
         End::exited,
         0,
         true,
         "Broj: ",
         "",
         false,
         {"it should read a line, but has ended"},
         {"it ends where it should wait for a key"}},
        {"waits_where_it_should_end",
         0,
         {prompt, square, seen({"Broj: 5", "25"}, 1, 2, Doing::key_wait)},
         End::timed_out,
         0,
         true,
         bytes,
         "",
         false,
         {"it should end, but waits for a key"},
         {}},
        {"the_key_echoed",
         0,
         {prompt, square, seen({"Broj: 5", "25x"}, 1, 3, Doing::neither, true)},
         End::exited,
         0,
         true,
         bytes + "x",
         "",
         false,
         {"the screen was right, then changed to", "is the key echoed"},
         {}},
        {"drawn_after_a_step_that_types_nothing",
         1,
         {seen({"Pritisni tipku"}, 0, 14, Doing::key_wait),
          seen({"Pritisni tipku", "kraj"}, 1, 4, Doing::neither, true)},
         End::exited,
         0,
         true,
         "",
         "",
         false,
         {"the screen was right, then changed to"},
         {"is the key echoed"}},
        {"the_wrong_screen_then_out_of_room",
         0,
         {seen({"Broj: 7"}, 0, 7, Doing::neither)},
         End::output_capped,
         0,
         true,
         "",
         "",
         false,
         {"the screen should show", "wrote more than 1 MiB"},
         {}},
        {"the_wrong_screen_at_its_processor_limit",
         0,
         {seen({"Broj: 7"}, 0, 7, Doing::neither)},
         End::cpu_exceeded,
         0,
         true,
         "",
         "",
         false,
         {"the screen should show", "used more than", "a loop that does not end?"},
         {}},
        {"the_wrong_screen_then_a_crash",
         0,
         {seen({"Broj: 7"}, 0, 7, Doing::ended)},
         End::signalled,
         SIGSEGV,
         true,
         "",
         "",
         false,
         {"ended by the signal SIGSEGV", "a memory access outside what it owns"},
         {}},
    };
    for (const Row &row : rows) {
        provjeri::ScreenOutcome outcome;
        outcome.steps = row.steps;
        outcome.bytes = row.bytes;
        outcome.err = row.err;
        outcome.end.end = row.end;
        (row.end == End::signalled ? outcome.end.signal : outcome.end.status) = row.code;
        provjeri::CaseResult result = provjeri::judge_screen(
            exercise, exercise.screen.at(row.screen), outcome, provjeri::Limits{}, row.native);
        std::string all = result.difference;
        for (const std::string &hint : result.hints)
            all += hint + "\n";
        EXPECT_EQ(result.verdict,
                  row.passes ? provjeri::Verdict::passed : provjeri::Verdict::failed)
            << row.name << ":\n"
            << all;
        for (const std::string &said : row.said)
            EXPECT_NE(all.find(said), std::string::npos) << row.name << ": " << said << " in\n"
                                                         << all;
        for (const std::string &unsaid : row.unsaid)
            EXPECT_EQ(all.find(unsaid), std::string::npos) << row.name << ": " << unsaid << " in\n"
                                                           << all;
    }
}

// A solution that was not built: the learner's error with all the compiler said, or, where the
// checker itself could not build it, one case that could not be checked, said in one line.
TEST(NotBuilt, TheLearnersErrorOrTheCheckersTrouble)
{
    provjeri::Built learners;
    learners.error = "circle.c:3: error: expected ';'\n    3 | int x\n";
    provjeri::ExerciseResult result = provjeri::not_built(learners);
    EXPECT_EQ(result.state, provjeri::ExerciseResult::State::error);
    EXPECT_EQ(result.error, learners.error);
    EXPECT_TRUE(result.cases.empty());

    provjeri::Built trouble;
    trouble.trouble = true;
    trouble.error = "cannot run gcc: Permission denied\nmore of it\n";
    result = provjeri::not_built(trouble);
    EXPECT_EQ(result.state, provjeri::ExerciseResult::State::checked);
    ASSERT_EQ(result.cases.size(), 1u);
    EXPECT_EQ(result.cases[0].name, "compile");
    EXPECT_EQ(result.cases[0].verdict, provjeri::Verdict::unchecked);
    EXPECT_EQ(result.cases[0].reason, "cannot run gcc: Permission denied");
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

// The caret points only at a byte that is shown: past the cut of a long line there is none.
TEST(Difference, CaretOnlyUnderWhatIsShown)
{
    const struct {
        const char *name;
        std::size_t same; // bytes alike before the difference
        bool caret;
    } rows[] = {
        {"at_the_last_column_shown", 63, true},
        {"just_past_the_cut", 64, false},
        {"far_past_the_cut", 80, false},
    };
    for (const auto &row : rows) {
        std::string same(row.same, 'a');
        std::string shown = provjeri::difference(same + "b", same + "c");
        EXPECT_EQ(shown.find('^') != std::string::npos, row.caret) << row.name << ":\n" << shown;
    }
}

// Where the quoted texts are hard to read (more than 100 bytes, or more than two lines expected)
// the line and column of the difference and a diff of its lines follow; not for a short text.
TEST(Difference, LineDiffOnlyForALongText)
{
    const struct {
        const char *name;
        std::string expected;
        std::string got;
        bool diff;
    } rows[] = {
        {"two_lines", "1\n2\n", "1\n3\n", false},
        {"three_lines", "1\n2\n3\n", "1\n2\n4\n", true},
        {"three_lines_got", "1\n2\n", "1\n2\n3\n", false},
        {"a_hundred_bytes", std::string(99, 'a') + "b", std::string(99, 'a') + "c", false},
        {"a_hundred_and_one_expected", std::string(100, 'a') + "b", "a", true},
        {"a_hundred_and_one_got", "a", std::string(100, 'a') + "b", true},
    };
    for (const auto &row : rows) {
        std::string shown = provjeri::difference(row.expected, row.got);
        EXPECT_EQ(shown.find("first difference at line") != std::string::npos, row.diff)
            << row.name << ":\n"
            << shown;
        EXPECT_EQ(shown.find("--- expected") != std::string::npos, row.diff) << row.name;
    }
}

// A long text's unified diff begins a few lines above the first difference, and its header
// counts the lines from 1 on both sides.
TEST(Difference, LineDiffHeaderNamesItsFirstLine)
{
    std::string ten;
    for (int i = 1; i <= 10; ++i)
        ten += "red " + std::to_string(i) + "\n";
    auto changed = [&](const std::string &line, const std::string &into) {
        std::string text = ten;
        return text.replace(text.find(line), line.size(), into);
    };
    const struct {
        const char *name;
        std::string got;
        const char *header;
    } rows[] = {
        {"at_the_first_line", changed("red 1\n", "red x\n"), "    @@ -1 +1 @@\n"},
        {"within_the_context", changed("red 3\n", "red x\n"), "    @@ -1 +1 @@\n"},
        {"past_the_context", changed("red 6\n", "red x\n"), "    @@ -3 +3 @@\n"},
        {"at_the_last_line", changed("red 10\n", "red x\n"), "    @@ -7 +7 @@\n"},
    };
    for (const auto &row : rows) {
        std::string shown = provjeri::difference(ten, row.got);
        EXPECT_NE(shown.find(row.header), std::string::npos) << row.name << ":\n" << shown;
    }
}

// The lines of a long text's diff as a reader is shown them: a few unchanged ones around the
// change and no more, and "..." where either side goes on past what is shown.
TEST(Difference, LineDiffShowsAFewLinesAroundTheChange)
{
    auto lines = [](int from, int to) {
        std::string text;
        for (int i = from; i <= to; ++i)
            text += "red " + std::to_string(i) + "\n";
        return text;
    };
    auto line = [](const char *mark, int i) {
        return std::string("    ") + mark + " \"red " + std::to_string(i) + "\\n\"\n";
    };
    const std::string header = "    --- expected\n    +++ got\n";
    const struct {
        const char *name;
        std::string expected;
        std::string got;
        std::string diff;
    } rows[] = {
        // Three unchanged lines after the last change, then nothing: both sides end within it.
        {"context_after_the_change", lines(1, 10), lines(1, 1) + "red x\n" + lines(3, 10),
         header + "    @@ -1 +1 @@\n" + line(" ", 1) + line("-", 2) + "    + \"red x\\n\"\n" +
             line(" ", 3) + line(" ", 4) + line(" ", 5)},
        // The program printed on past the expected end: its side goes on below the window.
        {"only_the_got_side_goes_on", lines(1, 5), lines(1, 20),
         header + "    @@ -3 +3 @@\n" + line(" ", 3) + line(" ", 4) + line(" ", 5) + line("+", 6) +
             line("+", 7) + line("+", 8) + line("+", 9) + line("+", 10) + line("+", 11) +
             line("+", 12) + line("+", 13) + line("+", 14) + "    ...\n"},
        {"only_the_expected_side_goes_on", lines(1, 20), lines(1, 5),
         header + "    @@ -3 +3 @@\n" + line(" ", 3) + line(" ", 4) + line(" ", 5) + line("-", 6) +
             line("-", 7) + line("-", 8) + line("-", 9) + line("-", 10) + line("-", 11) +
             line("-", 12) + line("-", 13) + line("-", 14) + "    ...\n"},
    };
    for (const auto &row : rows) {
        std::string shown = provjeri::difference(row.expected, row.got);
        std::size_t diff = shown.find(header);
        ASSERT_NE(diff, std::string::npos) << row.name << ":\n" << shown;
        EXPECT_EQ(visible(row.diff), visible(shown.substr(diff))) << row.name;
    }
}

// The line of what a stopped program printed, from its run again unbuffered, is there only where
// that run printed more than the first.
TEST(Difference, UnbufferedRunShownOnlyWhereItPrintedMore)
{
    const struct {
        const char *name;
        std::string first;
        std::string again;
        bool shown;
    } rows[] = {
        {"all_in_the_buffer", "", "1\n12\n", true},
        {"some_in_the_buffer", "1\n", "1\n12\n", true},
        {"nothing_more", "1\n12\n", "1\n12\n", false},
        {"nothing_at_all", "", "", false},
    };
    for (const auto &row : rows) {
        provjeri::CaseResult result;
        provjeri::show_unbuffered(row.first, row.again, false, false, result);
        EXPECT_EQ(result.difference.find("run again unbuffered") != std::string::npos, row.shown)
            << row.name << ":\n"
            << result.difference;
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
    {"unknown_format",
     {},
     {"--format", "xml", "."},
     4,
     "--format is text, tap, junit, json, csv or html"},
    {"unknown_option", {}, {"--fast", "."}, 4, "unknown option --fast"},
    {"no_paths", {}, {}, 4, "nothing given to check"},
    {"bad_timeout", {}, {"--timeout", "0", "."}, 4, "--timeout takes seconds"},
    {"timeout_of_an_hour",
     {{"digit-run", digit_run}},
     {"--timeout", "3600", "digit-run"},
     0,
     "1 passed, 0 failed"},
    {"no_jobs", {}, {"-j", "0", "."}, 4, "-j takes a number from 1 to 1024, not 0"},
    {"csv_without_a_class", {}, {"--csv", "table.csv", "."}, 4, "--csv goes with --class"},
    {"cases_missing", {}, {"--cases", "nowhere", "."}, 4, "--cases nowhere: no such folder"},
    {"cases_twice", {}, {"--cases", ".", "--only-cases", ".", "."}, 4, "--cases and --only-cases"},
    {"case_file_with_an_error",
     {{"double.txt", "description \"d\"\ntext a full\n    status 256\n"}},
     {"--cases", ".", "--list"},
     4,
     "provjeri: ./double.txt:3: the exit status is 0 to 255, not 256\n"},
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

// A launcher that fails its first starts as Wine does now and then under load, writing only
// its report of that, and then starts the program: provjeri starts a case once more for that
// report alone, and a second such failure is the checker's trouble, never the learner's. Or whose
// first starts write Wine's report of a crash beside a program that runs as it should.
struct Flake {
    const char *name;
    int failures;       // the starts that fail
    std::string report; // what each of them writes on standard output
    bool beside;        // they write it on standard error instead, and then run the program
    int status;         // provjeri's exit status
    int starts;         // how many times the launcher was started
    const char *said;   // in the report
};

std::ostream &operator<<(std::ostream &os, const Flake &flake)
{
    return os << flake.name;
}

const std::string wine_cannot_start =
    "Application could not be started, or no application associated with the specified file.\n"
    "ShellExecuteEx failed: Internal error.\r\n\n";

// Under load one of Wine's own processes, which shares the run's standard error, now and then
// crashes beside a program that does all it should.
const std::string wine_crashed = "wine: Unhandled page fault on read access to 0000000000000008 at "
                                 "address 00006FFFFFF55318 (thread 0024), starting debugger...\n";

const std::vector<Flake> flakes = {
    {"fails_once", 1, wine_cannot_start, false, 0, 2, "1 passed, 0 failed"},
    {"fails_twice", 2, wine_cannot_start, false, 3, 2, "Wine could not start the program, twice"},
    // Another failure is the run's, and is not tried again.
    {"other_text", 1, "Application could not be started.\n", false, 1, 1, "0 passed, 1 failed"},
    {"fails_silently", 1, "", false, 1, 1, "exit status 1, where 0 belongs"},
    // A crash Wine reports is tried once more, and the second run counts: the program's own
    // crash is charged to it.
    {"crash_beside_once", 1, wine_crashed, true, 0, 2, "1 passed, 0 failed"},
    {"crash_beside_twice", 2, wine_crashed, true, 1, 2, "wine: Unhandled page fault"},
    {"other_text_beside", 1, "wine: a note\n", true, 1, 1, "0 passed, 1 failed"},
};

class LauncherFlake : public testing::TestWithParam<Flake> {};

TEST_P(LauncherFlake, RetriesOnlyWhatWineReports)
{
    const Flake &flake = GetParam();
    TempFolder folder;
    folder.add("starts", "0", false);
    folder.add("report", flake.report, false);
    std::string launcher =
        folder.add("launcher", script("dir=$(dirname \"$0\")\n"
                                      "starts=$(cat \"$dir/starts\")\n"
                                      "echo $((starts + 1)) >\"$dir/starts\"\n"
                                      "if [ \"$starts\" -lt " +
                                      std::to_string(flake.failures) + " ]; then\n" +
                                      (flake.beside ? "    cat \"$dir/report\" >&2\n"
                                                    : "    cat \"$dir/report\"\n"
                                                      "    exit 1\n") +
                                      "fi\n"
                                      "exec \"$@\""));
    folder.add("digit-run", digit_run);
    // Unwalled, as Wine's runs are: the launcher counts its starts in its own folder, which a
    // walled run would not see.
    Checked checked = provjeri(folder, {"--isolation", "off", "--launcher", launcher, "digit-run"});
    EXPECT_EQ(checked.run.exit.status, flake.status) << shown(checked);
    EXPECT_NE(checked.report.find(flake.said), std::string::npos)
        << "should say: " << flake.said << "\n"
        << shown(checked);
    int starts = -1;
    std::ifstream(folder.path() + "/starts") >> starts;
    EXPECT_EQ(starts, flake.starts) << shown(checked);
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherFlake, testing::ValuesIn(flakes),
                         [](const testing::TestParamInfo<Flake> &param) {
                             return std::string(param.param.name);
                         });

// A launcher that cannot be started at all is the checker's trouble: the check is not whole.
// Which launcher is Wine, by its program's name wherever it lies (wine, wine64, a build of
// its own): its programs are Windows programs, with their line ends mapped.
TEST(Launcher, WineByItsProgramsName)
{
    const std::pair<std::vector<std::string>, bool> rows[] = {
        {{"wine"}, true},
        {{"/usr/bin/wine64"}, true},
        {{"/opt/wine-staging/bin/wine-preloader", "--x"}, true},
        {{"env", "wine"}, false},
        {{"/home/wine/bin/qemu-arm"}, false},
        {{}, false},
    };
    for (const auto &[launcher, wine] : rows)
        EXPECT_EQ(provjeri::runs_under_wine(launcher), wine)
            << (launcher.empty() ? std::string("none") : launcher[0]);
}

TEST(Launcher, ThatCannotStartIsTheCheckersTrouble)
{
    TempFolder folder;
    folder.add("digit-run", digit_run);
    Checked checked = provjeri(folder, {"--launcher", folder.path() + "/nowhere", "digit-run"});
    EXPECT_EQ(checked.run.exit.status, 3) << shown(checked);
    EXPECT_NE(checked.report.find("cannot run " + folder.path() + "/nowhere"), std::string::npos)
        << shown(checked);
}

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

// --help gives each option a line of its own that says what it does: the option, its value, then
// after a gap some words ("  --timeout S             each run's wall-time limit ..."); --class
// and --list have theirs in the forms of the call.
bool describes(const std::string &line, const std::string &option)
{
    std::size_t indent = line.find_first_not_of(' ');
    if (indent == 0 || indent == std::string::npos)
        return false;
    std::string rest = line.substr(indent);
    if (rest.starts_with("provjeri "))
        rest = rest.substr(9);
    std::size_t gap = rest.find("  ");
    if (!rest.starts_with(option + " ") || gap == std::string::npos)
        return false;
    std::istringstream said(rest.substr(gap));
    int words = 0;
    for (std::string word; said >> word;)
        ++words;
    return words >= 3;
}

class Help : public testing::TestWithParam<const char *> {};

TEST_P(Help, SaysWhatTheOptionDoes)
{
    TempFolder folder;
    Checked checked = provjeri(folder, {"--help"});
    ASSERT_EQ(checked.run.exit.status, 0) << shown(checked);
    bool found = false;
    std::istringstream lines(checked.report);
    for (std::string line; std::getline(lines, line);)
        found = found || describes(line, GetParam());
    EXPECT_TRUE(found) << GetParam() << " has no line that says what it does:\n" << checked.report;
}

INSTANTIATE_TEST_SUITE_P(Options, Help,
                         testing::Values("--level", "--format", "--output", "--timeout",
                                         "--compiler", "--launcher", "--cases", "--only-cases",
                                         "-j", "--isolation", "--class", "--csv", "--list",
                                         "--record", "--force", "--help"));

// What --help says of --compiler on Windows is the order of the search: MinGW-w64's g++ first,
// and cl only in a Developer Command Prompt, never cl as the first choice.
TEST(Help, GivesTheWindowsCompilersInTheirOrder)
{
    TempFolder folder;
    Checked checked = provjeri(folder, {"--help"});
    ASSERT_EQ(checked.run.exit.status, 0) << shown(checked);
    // The option's description, its continued lines joined.
    std::size_t start = checked.report.find("  --compiler ");
    ASSERT_NE(start, std::string::npos) << checked.report;
    std::string said = checked.report.substr(start, checked.report.find("\n  -", start) - start);
    std::istringstream words(said);
    said.clear();
    for (std::string word; words >> word;)
        said += word + " ";
    std::size_t windows = said.find("on Windows");
    ASSERT_NE(windows, std::string::npos) << said;
    std::size_t gcc = said.find("g++", windows), cl = said.find(" cl", windows);
    EXPECT_NE(gcc, std::string::npos) << said;
    EXPECT_LT(gcc, cl) << said;
    EXPECT_NE(said.find("Developer Command Prompt", windows), std::string::npos) << said;
}

// Colour only for a person at a terminal, and never with NO_COLOR set to something; plain ASCII
// always.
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
        // An empty NO_COLOR is as none.
        {true, {"NO_COLOR="}, true},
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

// A teacher's own exercises: case files in a folder of their own (moje/) beside the built-in
// ones, or alone.
class TeachersCases : public testing::Test {
protected:
    void SetUp() override { fs::create_directory(folder_.path() + "/moje"); }

    void case_file(const std::string &name, const std::string &text) const
    {
        folder_.add("moje/" + name, text, false);
    }

    TempFolder folder_;
};

const std::string double_cases = "description \"Doubles a whole number.\"\n"
                                 "reads yes\n\n"
                                 "text two exercise   # what the exercise asks for\n"
                                 "    input \"2\\n\"\n    output \"4\\n\"\n\n"
                                 "text big full\n    input \"1000\\n\"\n    output \"2000\\n\"\n";

std::size_t builtin_exercises()
{
    std::size_t files = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(CASES_DIR))
        files += entry.path().extension() == ".txt";
    return files;
}

// One case file beside the fifteen: sixteen exercises, the new one checked like any other.
TEST_F(TeachersCases, OneMoreBesideTheBuiltInOnes)
{
    case_file("double.txt", double_cases);
    folder_.add("double", script("read n; echo $((n * 2))"));
    Checked listed = provjeri(folder_, {"--cases", "moje", "--list"});
    EXPECT_EQ(listed.run.exit.status, 0) << shown(listed);
    std::vector<std::string> listing = lines_of(listed.report);
    EXPECT_EQ(listing.size(), builtin_exercises() + 1) << shown(listed);
    EXPECT_NE(listed.report.find("\ncircle "), std::string::npos) << shown(listed);
    EXPECT_NE(listed.report.find("\ndouble           Doubles a whole number. (exercise 1, full 2 "
                                 "cases)\n"),
              std::string::npos)
        << shown(listed);

    Checked checked = provjeri(folder_, {"--cases", "moje", "--level", "full", "double"});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_EQ(last_line(checked.report), "2 passed, 0 failed") << shown(checked);
    EXPECT_EQ(checked.report.find("in place of"), std::string::npos) << shown(checked);
}

// A file named as a built-in exercise takes its place, and the report says so.
TEST_F(TeachersCases, AFileNamedAsABuiltInOneTakesItsPlace)
{
    case_file("digit-run.txt", "description \"Mine.\"\ntext one exercise\n    output \"1\"\n");
    folder_.add("digit-run", script("printf 1"));
    Checked listed = provjeri(folder_, {"--cases", "moje", "--list"});
    EXPECT_EQ(lines_of(listed.report).size(), builtin_exercises()) << shown(listed);
    EXPECT_NE(listed.report.find("\ndigit-run        Mine. (exercise 1"), std::string::npos)
        << shown(listed);
    Checked checked = provjeri(folder_, {"--cases", "moje", "digit-run"});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_NE(checked.report.find(
                  "digit-run: the cases of moje/digit-run.txt, in place of the built-in ones\n"),
              std::string::npos)
        << shown(checked);
}

// A built-in exercise replaced by a teacher's file is said only where that exercise is checked.
TEST_F(TeachersCases, AReplacedExerciseIsSaidOnlyWhereItIsChecked)
{
    case_file("digit-run.txt", "description \"Mine.\"\ntext one exercise\n    output \"1\"\n");
    folder_.add("digit-rows", script("printf 1"));
    Checked checked = provjeri(folder_, {"--cases", "moje", "digit-rows"});
    EXPECT_EQ(checked.report.find("in place of the built-in ones"), std::string::npos)
        << shown(checked);
}

// --only-cases: the folder's exercises alone.
TEST_F(TeachersCases, OnlyTheFolder)
{
    case_file("double.txt", double_cases);
    folder_.add("digit-run", script("printf 112123123412345"));
    Checked listed = provjeri(folder_, {"--only-cases", "moje", "--list"});
    EXPECT_EQ(lines_of(listed.report),
              std::vector<std::string>{"double           Doubles a whole "
                                       "number. (exercise 1, full 2 cases)"})
        << shown(listed);
    Checked checked = provjeri(folder_, {"--only-cases", "moje", "digit-run"});
    EXPECT_EQ(checked.run.exit.status, 5) << shown(checked);
    EXPECT_NE(checked.run.err.find("digit-run: names no exercise"), std::string::npos)
        << shown(checked);
}

// Notes and a README beside the case files are left out, each with a line, and stop nothing.
TEST_F(TeachersCases, WhatIsNoCaseFileIsLeftOut)
{
    case_file("double.txt", double_cases);
    case_file("notes.txt", "Ideas for more cases: big numbers, text cases for negatives.\n");
    case_file("README.md", "# My exercises\n");
    Checked listed = provjeri(folder_, {"--cases", "moje", "--list"});
    EXPECT_EQ(listed.run.exit.status, 0) << shown(listed);
    EXPECT_EQ(lines_of(listed.report).size(), builtin_exercises() + 1) << shown(listed);
    EXPECT_EQ(lines_of(listed.run.err),
              (std::vector<std::string>{"provjeri: left out: moje/README.md: not a .txt file",
                                        "provjeri: left out: moje/notes.txt: no facts or cases "
                                        "in it"}))
        << shown(listed);
}

// A case's own timeout is its program's processor-time limit, shorter or longer than
// --timeout's: 1.5 s of it is too much for half a second, and enough for 30. The program is
// stopped at the limit itself: 0.75 s, half as much again, is too much for half a second too.
TEST_F(TeachersCases, ACasesTimeoutIsItsProcessorLimit)
{
    case_file("slow.txt", "description \"Answers after a while.\"\n"
                          "text hurried full\n    input \"1500\\n\"\n    output \"x\"\n"
                          "    timeout 0.5\n"
                          "text a_little_over full\n    input \"750\\n\"\n    output \"x\"\n"
                          "    timeout 0.5\n"
                          "text patient full\n    input \"1500\\n\"\n    output \"x\"\n"
                          "    timeout 30\n");
    Checked checked = provjeri(folder_, {"--cases", "moje", "--level", "full", "--timeout", "1",
                                         std::string("slow=") + USES_CPU});
    EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
    EXPECT_NE(checked.report.find("FAIL hurried (full level)\n"), std::string::npos)
        << shown(checked);
    EXPECT_NE(checked.report.find("    used more than 0.5 s of processor time: stopped\n"),
              std::string::npos)
        << shown(checked);
    // Stopped as the first was, which the report says once.
    EXPECT_NE(checked.report.find("    the same in 1 more case: a_little_over\n"),
              std::string::npos)
        << shown(checked);
    EXPECT_EQ(last_line(checked.report), "1 passed, 2 failed") << shown(checked);
}

// The seconds the report's first case took, from the JSON report; -1 when it says none.
double first_case_seconds(const std::string &json)
{
    std::size_t at = json.find("\"seconds\":");
    return at == std::string::npos ? -1 : std::strtod(json.c_str() + at + 10, nullptr);
}

// "Too slow" is judged by processor time: a program that uses 0.25 s of its 0.3 s, but by the
// clock takes longer, passes. Its wait is its own (0.6 s without the processor, then its work),
// not a neighbour's load: one pinned beside a busy process shared that processor with the rest
// of a loaded machine too, and reached the wall limit now and then. To the checker the two are
// the same: the clock goes on, the processor time does not.
TEST_F(TeachersCases, AProgramThatTakesLongerThanItsProcessorTimeIsNotTooSlow)
{
    case_file("cpu.txt", "description \"Uses processor time.\"\n"
                         "text waited exercise\n    input \"250 600\\n\"\n    output \"x\"\n");
    Checked checked = provjeri(folder_, {"--only-cases", "moje", "--timeout", "0.3", "--format",
                                         "json", std::string("cpu=") + USES_CPU});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    // By the clock the case took longer than its processor limit.
    EXPECT_GT(first_case_seconds(checked.report), 0.3) << shown(checked);
}

// A program stopped at its limit with its lines still in its standard output's buffer (a pipe's
// is not flushed at a line's end) shows them: it runs once more, unbuffered.
TEST_F(TeachersCases, AProgramStoppedAtItsLimitShowsWhatItPrinted)
{
    Checked checked =
        provjeri(folder_, {"--timeout", "1", std::string("digit-run=") + PRINTS_THEN_LOOPS});
    EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
    std::string report = collapsed(checked.report);
    EXPECT_NE(report.find(collapsed("got: \"\"")), std::string::npos) << shown(checked);
    // Unbuffered, not line by line: the line it had not ended yet is there too.
    EXPECT_NE(report.find(collapsed("what it printed before it was stopped (run again "
                                    "unbuffered): \"1\\n12\\n123\\n1234\"")),
              std::string::npos)
        << shown(checked);
    EXPECT_EQ(read_file(folder_.path() + "/provjeri-out/digit-run/runs/got-unbuffered"),
              "1\n12\n123\n1234")
        << shown(checked);
}

// A program that had written all it printed before it was stopped shows it once: no line of a
// run again, and no copy of that run beside the outputs kept.
TEST_F(TeachersCases, AProgramThatHadWrittenAllHasNoUnbufferedCopy)
{
    folder_.add("digit-run", script("printf '1\\n12\\n'; while :; do :; done"));
    Checked checked = provjeri(folder_, {"--timeout", "1", "digit-run"});
    EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
    EXPECT_NE(collapsed(checked.report).find(collapsed("got: \"1\\n12\\n\"")), std::string::npos)
        << shown(checked);
    EXPECT_EQ(checked.report.find("run again unbuffered"), std::string::npos) << shown(checked);
    std::string kept = folder_.path() + "/provjeri-out/digit-run/runs/";
    EXPECT_EQ(read_file(kept + "got"), "1\n12\n") << shown(checked);
    EXPECT_FALSE(fs::exists(kept + "got-unbuffered")) << shown(checked);
}

// A screen case's step waits for its program as long as the case's processor limit, not its
// wall limit (three times that and 2 s more): a program that draws its step and then loops where
// it should end is stopped after a second of waiting, and the report says so.
TEST_F(TeachersCases, AScreenStepWaitsItsProcessorLimit)
{
    case_file("digit-run.txt", "description \"Prints the first rows, then ends.\"\n"
                               "screen first_rows full\n    step\n        row \"1\"\n"
                               "        row \"12\"\n        row \"123\"\n        cursor 3 0\n"
                               "        then ends\n");
    Checked checked = provjeri(folder_, {"--only-cases", "moje", "--level", "full", "--timeout",
                                         "1", std::string("digit-run=") + PRINTS_THEN_LOOPS});
    EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
    EXPECT_NE(checked.report.find("after the start, it should end, but neither waits nor has "
                                  "ended\n    still running after 1 s of waiting: stopped\n"),
              std::string::npos)
        << shown(checked);
}

// A program asleep in an ioctl at its terminal (a mode change on its way to a key read, held
// there) is not waiting for what is typed, whatever the terminal's modes are meanwhile: neither a
// line read (its terminal is still in line mode) nor a key wait.
TEST_F(TeachersCases, AProgramHeldInAnIoctlIsNoWait)
{
    Finished probe = run_process({.command = {HELD_IN_IOCTL, "--probe"}});
    if (probe.exit.status != 0)
        GTEST_SKIP() << probe.err;
    case_file("held.txt", "description \"Greets, then waits for a key.\"\n"
                          "screen held exercise\n    step\n        row \"Pozdrav Svijetu!\"\n"
                          "        cursor 0 16\n        then waits_for_key\n    step \"x\"\n"
                          "        row \"Pozdrav Svijetu!\"\n        cursor 0 16\n"
                          "        then ends\n");
    Checked checked = provjeri(
        folder_, {"--only-cases", "moje", "--timeout", "1", std::string("held=") + HELD_IN_IOCTL});
    EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
    EXPECT_NE(checked.report.find("after the start, it should wait for a key, but neither waits "
                                  "nor has ended\n"),
              std::string::npos)
        << shown(checked);
    EXPECT_EQ(checked.report.find("hint: a line wait"), std::string::npos) << shown(checked);
}

// A case that gives only its input waits for provjeri --record: skipped, and said why.
TEST_F(TeachersCases, ACaseWithNothingExpectedIsSkipped)
{
    case_file("double.txt", double_cases + "\ntext three exercise\n    input \"3\\n\"\n");
    folder_.add("double", script("read n; echo $((n * 2))"));
    Checked checked = provjeri(folder_, {"--cases", "moje", "double"});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_NE(checked.report.find("1/1 passed, 1 skipped, 1/1 points\n  skipped three: nothing "
                                  "expected is written yet (provjeri --record writes it)\n"),
              std::string::npos)
        << shown(checked);
}

// A skipped case keeps what its case file says of it in a machine report: its line and what it
// is worth, though it counts in no total.
TEST_F(TeachersCases, ASkippedCaseKeepsItsLineAndPoints)
{
    case_file("double.txt", double_cases + "\ntext three exercise\n    input \"3\\n\"\n"
                                           "    points 3\n");
    folder_.add("double", script("read n; echo $((n * 2))"));
    Checked checked = provjeri(folder_, {"--cases", "moje", "--format", "json", "double"});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    std::size_t skipped = checked.report.find("\"name\": \"three\"");
    ASSERT_NE(skipped, std::string::npos) << shown(checked);
    std::string entry = checked.report.substr(skipped, checked.report.find('}', skipped) - skipped);
    EXPECT_NE(entry.find("\"line\": 12,"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\"points\": 3,"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\"verdict\": \"skipped\""), std::string::npos) << entry;
    EXPECT_NE(checked.report.find("\"points_possible\": 1,"), std::string::npos) << shown(checked);
}

// A program that cannot start is one error of its exercise, not one for each case, also where a
// case beside them is skipped; no outputs are kept of it.
TEST_F(TeachersCases, AProgramThatCannotStartIsOneErrorBesideASkippedCase)
{
    case_file("double.txt", double_cases + "\ntext three exercise\n    input \"3\\n\"\n");
    folder_.add("double", "\x7f"
                          "ELF garbage");
    Checked checked = provjeri(folder_, {"--cases", "moje", "double"});
    EXPECT_EQ(checked.run.exit.status, 2) << shown(checked);
    EXPECT_NE(checked.report.find("ERROR double\n    cannot run "), std::string::npos)
        << shown(checked);
    EXPECT_NE(checked.report.find("\n1 could not be built or started\n"), std::string::npos)
        << shown(checked);
    EXPECT_EQ(checked.report.find("the same in"), std::string::npos) << shown(checked);
    // Nothing ran, so there is no output to keep.
    EXPECT_FALSE(fs::exists(folder_.path() + "/provjeri-out/double")) << shown(checked);
}

// An input is made only when its case runs: a listing of a case that types 60 MB fits in a
// data limit that the input alone would not.
TEST_F(TeachersCases, AListingMakesNoInput)
{
    if (sanitized())
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit the data limit";
    case_file("huge.txt", "description \"Reads a long number.\"\nreads yes\n"
                          "text long_number full\n    input \"1\" \"0\"*60000000\n"
                          "    output \"\"\n");
    Finished listed =
        run_process({.command = {PROVJERI, "--cases", folder_.path() + "/moje", "--list"},
                     .data_limit_bytes = 32ul << 20});
    EXPECT_EQ(listed.exit.status, 0) << describe(listed.exit) << "\n" << listed.err;
    EXPECT_NE(listed.out.find("\nhuge "), std::string::npos) << listed.out;
}

// provjeri run by a shell that is PID 1 of a PID namespace (in a user namespace) of the test's
// own: once provjeri has ended, whatever it left running is still in the namespace, and the shell
// lists it on standard error, a line each after "left running:". The namespace goes with the
// test's `unshare` (--kill-child), should the test give up on it at its limit.
std::vector<std::string> in_namespace(std::vector<std::string> command)
{
    static const char lister[] = "\"$@\"; status=$?\n"
                                 "for p in /proc/[0-9]*; do\n"
                                 "    [ \"${p#/proc/}\" = $$ ] && continue\n"
                                 "    read -r name <\"$p/comm\" 2>/dev/null && echo \"left "
                                 "running: ${p#/proc/} $name\" >&2\n"
                                 "done\n"
                                 "exit $status";
    std::vector<std::string> wrapped = {"unshare",      "--user", "--map-root-user",
                                        "--pid",        "--fork", "--mount-proc",
                                        "--kill-child", "sh",     "-c",
                                        lister,         "sh"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

// Why the namespaces of in_namespace cannot be made here, or empty.
std::string no_namespaces()
{
    static const std::string why = [] {
        Finished tried = run_process({.command = in_namespace({"true"})});
        return tried.exit.status == 0 ? std::string()
                                      : "no user and PID namespace here: " + tried.err;
    }();
    return why;
}

// Without walls, what a run leaves behind once it has killed its own cell is killed by the
// spawner at once, not only when provjeri ends: the second case's run waits, to a deadline, for
// the first one's leftover to be gone. The first case is the checker's trouble (its cell ended).
TEST(Limits, WhatARunLeavesPastItsKilledCellGoesAtOnce)
{
    if (std::string why = no_namespaces(); !why.empty())
        GTEST_SKIP() << why;
    TempFolder folder;
    fs::create_directory(folder.path() + "/cases");
    folder.add("cases/leftover.txt",
               "description \"Leaves a process behind.\"\nreads no\nwaits_for_key no\n"
               "clears no\n\ntext first exercise\n    output \"gone\"\n\n"
               "text second exercise\n    output \"gone\"\n",
               false);
    const std::string marker = folder.path() + "/marker", pid = folder.path() + "/pid";
    folder.add(
        "leftover",
        script("if mkdir '" + marker +
               "' 2>/dev/null; then\n"
               "    setsid sleep 100 </dev/null >/dev/null 2>&1 &\n"
               "    echo $! >'" +
               pid +
               "'\n"
               "    kill -KILL $PPID\n"
               "    exec sleep 100\n"
               "fi\n"
               "left=$(cat '" +
               pid +
               "')\n"
               "for i in $(seq 50); do kill -0 $left 2>/dev/null || break; sleep 0.1; done\n"
               "if kill -0 $left 2>/dev/null; then printf 'still running'; else printf gone; fi"));
    Checked checked = run_in(folder,
                             in_namespace({PROVJERI, "--isolation", "off", "-j", "1",
                                           "--only-cases", "cases", "leftover"}),
                             std::chrono::seconds(60));
    EXPECT_NE(checked.report.find("its cell ended"), std::string::npos) << shown(checked);
    std::optional<Closing> counts = closing_line(checked.report);
    EXPECT_TRUE(counts && counts->passed == 1 && counts->failed == 0) << shown(checked);
    EXPECT_EQ(checked.run.err.find("left running:"), std::string::npos) << shown(checked);
}

// A shell's command that writes `bytes` to its standard output.
std::string printf_of(const std::string &bytes)
{
    std::string octal;
    for (char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\%03o", static_cast<unsigned char>(c));
        octal += escaped;
    }
    return "printf '" + octal + "'";
}

std::string repeated(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// What a program writes to its terminal, and the screen that shows, or nothing to judge: bytes
// that the terminal emulator cannot follow (libvterm 0.1.4 spins for ever on the one row and
// crashes on the other), which make that one case the checker's own trouble, all else checked.
struct Drawing {
    const char *name;
    std::string bytes;
    std::vector<std::string> rows; // the screen at the end
    int cursor_row = 0;
    int cursor_column = 0;
    bool followed = true;
};

std::ostream &operator<<(std::ostream &os, const Drawing &row)
{
    return os << row.name << ": " << visible(row.bytes, 80);
}

// Five combining accents on a letter: eleven bytes for one cell.
const std::string accented = "e\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x88";
const std::string wide = "\xe4\xb8\xad";      // U+4E2D, two cells
const std::string emoji = "\xf0\x9f\x98\x80"; // U+1F600, two cells

const std::vector<Drawing> drawings = {
    {"repeat_with_nothing_before", "\x1b[b", {}, 0, 0, false},
    // Its cursor then stands at column -1, and the next letter crashes it.
    {"insert_mode_then_next_line", "\x1b[4h\xc2\x85", {}, 0, 0, false},
    {"insert_mode_then_next_line_then_text", "\x1b[4h\xc2\x85xy", {}, 0, 0, false},
    {"accents_on_every_cell", repeated(accented, 80), {repeated(accented, 80)}, 0, 79},
    {"wide_letters_and_emoji",
     repeated(wide, 40) + "\r\n" + repeated(emoji, 39) + "x",
     {repeated(wide, 40), repeated(emoji, 39) + "x"},
     1,
     79},
    {"accents_on_wide_letters",
     repeated(wide + accented.substr(1), 39),
     {repeated(wide + accented.substr(1), 39)},
     0,
     78},
};

class Drawings : public testing::TestWithParam<Drawing> {};

// Each row is a screen case of an exercise of the test's own ("draw"), beside a text case of the
// same program and a screen case of another exercise ("calm"): whatever the bytes do to the
// terminal emulator, provjeri ends within seconds with a whole report and leaves nothing running.
TEST_P(Drawings, JudgedOrTheCheckersOwnTrouble)
{
    if (std::string why = no_namespaces(); !why.empty())
        GTEST_SKIP() << why;
    const Drawing &row = GetParam();
    TempFolder folder;
    fs::create_directory(folder.path() + "/cases");
    const char facts[] = "reads no\nwaits_for_key no\nclears no\n\n";
    std::string step = "screen at_a_terminal exercise\n    step\n";
    for (const std::string &shown_row : row.rows)
        step += "        row \"" + cases::escape(shown_row) + "\"\n";
    step += "        cursor " + std::to_string(row.cursor_row) + " " +
            std::to_string(row.cursor_column) + "\n        then ends\n";
    folder.add("cases/draw.txt",
               "description \"Draws a screen.\"\n" + std::string(facts) +
                   "text through_a_pipe exercise\n    output \"" + cases::escape(row.bytes) +
                   "\"\n\n" + step,
               false);
    folder.add("cases/calm.txt",
               "description \"Says it is calm.\"\n" + std::string(facts) +
                   "screen at_a_terminal exercise\n    step\n        row \"mirno\"\n"
                   "        cursor 0 5\n        then ends\n",
               false);
    folder.add("draw", script(printf_of(row.bytes)));
    folder.add("calm", script("printf mirno"));
    Checked checked = run_in(folder, in_namespace({PROVJERI, "--cases", "cases", "draw", "calm"}),
                             std::chrono::seconds(30));
    EXPECT_LT(checked.took, std::chrono::seconds(10)) << shown(checked);
    EXPECT_EQ(checked.run.err.find("left running:"), std::string::npos) << shown(checked);
    std::string terminal = folder.path() + "/provjeri-out/draw/at_a_terminal/terminal";
    if (row.followed) {
        EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
        std::optional<Closing> counts = closing_line(checked.report);
        EXPECT_TRUE(counts && counts->passed == 3 && counts->failed == 0 && counts->skipped == 0)
            << shown(checked);
        return;
    }
    // Not the learner's failure: the checker's emulator could not say what the screen showed.
    EXPECT_EQ(checked.run.exit.status, 3) << shown(checked);
    EXPECT_NE(checked.report.find("NOT CHECKED at_a_terminal (exercise level, at a terminal)\n"
                                  "    the terminal emulator could not follow what the program "
                                  "wrote"),
              std::string::npos)
        << shown(checked);
    EXPECT_NE(checked.report.find("1 could not be checked, for the checker's own trouble\n"
                                  "2 passed, 0 failed\n"),
              std::string::npos)
        << shown(checked);
    std::ifstream saved(terminal, std::ios::binary);
    std::ostringstream kept;
    kept << saved.rdbuf();
    EXPECT_EQ(kept.str(), row.bytes) << "the bytes kept in " << terminal;
}

INSTANTIATE_TEST_SUITE_P(Rows, Drawings, testing::ValuesIn(drawings),
                         [](const testing::TestParamInfo<Drawing> &param) {
                             return std::string(param.param.name);
                         });

// The screen host's protocol (checker/provjeri/screen_host.h): a number as it goes on the wire.
std::string wire(std::uint32_t number)
{
    std::string bytes(sizeof number, '\0');
    std::memcpy(bytes.data(), &number, sizeof number);
    return bytes;
}

std::string framed(const std::string &body)
{
    return wire(static_cast<std::uint32_t>(body.size())) + body;
}

// The host that provjeri starts, through the drawing calls that run_screen makes: the screen and
// the cursor as libvterm has them, the answers to queries, and writes longer than a frame, cut
// into frames inside an escape sequence.
TEST(ScreenHost, FollowsAndAnswers)
{
    provjeri::HostedScreen screen({PROVJERI, "--screen-host"});
    screen.write("ab\x1b[6n");
    EXPECT_EQ(screen.text(), std::vector<std::string>{"ab"}) << screen.failure();
    EXPECT_EQ(screen.cursor(), (Screen::Position{0, 2}));
    EXPECT_EQ(visible(screen.answers()), visible("\x1b[1;3R"));
    EXPECT_EQ(screen.answers(), "") << "answers are taken once";
    // "\x1b[c" asks what the terminal is: three bytes, so that frames end inside one, and more
    // than two frames of them.
    const int queries = static_cast<int>(provjeri::max_frame) + 1;
    screen.write("\r\ncd" + repeated("\x1b[c", queries));
    EXPECT_EQ(screen.text(), (std::vector<std::string>{"ab", "cd"})) << screen.failure();
    EXPECT_EQ(screen.answers(), repeated("\x1b[?1;2c", queries));
    EXPECT_FALSE(screen.failed()) << screen.failure();
}

// A program may draw on the screen's last row: the screen's rows end with it.
TEST(ScreenHost, ReadsTheLastRow)
{
    provjeri::HostedScreen screen({PROVJERI, "--screen-host"});
    screen.write("\x1b[" + std::to_string(Screen::rows) + ";1Hz");
    std::vector<std::string> rows(Screen::rows);
    rows.back() = "z";
    EXPECT_EQ(screen.text(), rows) << screen.failure();
}

// The host holds itself to 5 s of processor time (SIGKILL a second later), no core and no file
// written: what it follows is the program's, and a spin in libvterm must end.
TEST(ScreenHost, LimitsItself)
{
    provjeri::HostedScreen screen({PROVJERI, "--screen-host"});
    screen.write("ab");
    ASSERT_FALSE(screen.failed()) << screen.failure();
    std::string children = read_file("/proc/self/task/" + std::to_string(getpid()) + "/children");
    std::istringstream pids(children);
    std::vector<std::string> limits;
    for (std::string pid; pids >> pid;) {
        std::istringstream lines(read_file("/proc/" + pid + "/limits"));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("Max cpu time") || line.starts_with("Max core file size") ||
                line.starts_with("Max file size")) {
                std::istringstream words(line.substr(20));
                std::string soft, hard;
                words >> soft >> hard;
                limits.push_back(line.substr(0, line.find("  ")) + ": " + soft + " " + hard);
            }
    }
    EXPECT_EQ(limits, (std::vector<std::string>{"Max cpu time: 5 6", "Max file size: 0 0",
                                                "Max core file size: 0 0"}))
        << "children: " << children;
}

// A host that does not answer as the protocol says, each as a shell's command: the screen fails,
// within the deadline, saying why, and the host is gone (it wrote its pid to the file PID first).
struct Misanswer {
    const char *name;
    std::string host;
    std::string said;
};

std::ostream &operator<<(std::ostream &os, const Misanswer &row)
{
    return os << row.name;
}

// What the host reads first: the frame of the one byte written.
const std::string take_frame = "head -c 5 >/dev/null; ";

const std::vector<Misanswer> misanswers = {
    {"late", "exec sleep 30", "no answer within 0.3 s"},
    {"ends", take_frame, "no answer: it ended with exit status 0"},
    {"crashes", "kill -SEGV $$", "no answer: it ended by the signal SIGSEGV"},
    {"cut_short", take_frame + printf_of(wire(16) + wire(0)), "an answer cut short: it ended"},
    {"too_long", take_frame + printf_of(wire(0xffffffff)) + "; exec sleep 30",
     "an answer of 4294967295 bytes"},
    {"no_cursor", take_frame + printf_of(framed(wire(0))) + "; exec sleep 30",
     "an answer without the cursor"},
    {"cursor_off_the_screen",
     take_frame + printf_of(framed(wire(0) + wire(0xffffffff) + wire(0))) + "; exec sleep 30",
     "the cursor off the screen, at row 0, column -1"},
    // Rows and columns count from 0: the 25th row and the 81st column are past the screen.
    {"cursor_below_the_screen",
     take_frame + printf_of(framed(wire(24) + wire(0) + wire(0))) + "; exec sleep 30",
     "the cursor off the screen, at row 24, column 0"},
    {"cursor_right_of_the_screen",
     take_frame + printf_of(framed(wire(23) + wire(80) + wire(0))) + "; exec sleep 30",
     "the cursor off the screen, at row 23, column 80"},
    {"more_rows_than_the_screen",
     take_frame + printf_of(framed(wire(0) + wire(0) + wire(0) + repeated(wire(0), 25))) +
         "; exec sleep 30",
     "more than the screen's rows"},
    {"row_cut_short",
     take_frame + printf_of(framed(wire(0) + wire(0) + wire(0) + wire(3) + "ab")) +
         "; exec sleep 30",
     "a row cut short"},
};

class Misanswers : public testing::TestWithParam<Misanswer> {};

TEST_P(Misanswers, FailTheScreenAndEndTheHost)
{
    const Misanswer &row = GetParam();
    TempFolder folder;
    std::string pid_file = folder.path() + "/PID";
    auto start = Clock::now();
    {
        provjeri::HostedScreen screen({"/bin/sh", "-c", "echo $$ >" + pid_file + "; " + row.host},
                                      std::chrono::milliseconds(300));
        screen.write("x");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
        EXPECT_TRUE(screen.failed());
        EXPECT_NE(screen.failure().find(row.said), std::string::npos)
            << "should say: " << row.said << "\nsaid: " << screen.failure();
        EXPECT_TRUE(screen.failure().starts_with(
            "the terminal emulator could not follow what the program wrote: "))
            << screen.failure();
        EXPECT_EQ(screen.text(), std::vector<std::string>{}) << "the screen as last seen";
        std::ifstream file(pid_file);
        pid_t pid = 0;
        ASSERT_TRUE(file >> pid) << "the host never ran";
        EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "the host " << pid << " still runs";
        screen.write("y");
        EXPECT_EQ(screen.text(), std::vector<std::string>{}) << "nothing drawn once failed";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Misanswers, testing::ValuesIn(misanswers),
                         [](const testing::TestParamInfo<Misanswer> &param) {
                             return std::string(param.param.name);
                         });

// A host walled off as a program is, through the process layer (unwalled cells here), that
// ends without answering: how it ended, as the process layer saw it. Past its processor time is
// SIGXCPU, as the host's own limit gives it.
const std::vector<Misanswer> walled_ends = {
    {"exits", take_frame + "exit 3", "no answer: it ended with exit status 3"},
    {"crashes", take_frame + "kill -SEGV $$", "no answer: it ended by the signal SIGSEGV"},
    {"past_its_processor_time", take_frame + "kill -XCPU $$",
     "no answer: it ended by the signal SIGXCPU"},
};

class WalledHost : public testing::TestWithParam<Misanswer> {};

TEST_P(WalledHost, SaysHowItEnded)
{
    // Once a process, before its first run; ended as the process ends.
    static bool started = [] {
        provjeri::start_spawning(provjeri::Isolation::off);
        std::atexit(provjeri::end_spawning);
        return provjeri::prepare_spawning(provjeri::Isolation::off).empty();
    }();
    ASSERT_TRUE(started);
    const Misanswer &row = GetParam();
    provjeri::HostedScreen screen({"/bin/sh", "-c", row.host}, std::chrono::seconds(5), true);
    screen.write("x");
    EXPECT_TRUE(screen.failed());
    EXPECT_NE(screen.failure().find(row.said), std::string::npos)
        << "should say: " << row.said << "\nsaid: " << screen.failure();
}

INSTANTIATE_TEST_SUITE_P(Rows, WalledHost, testing::ValuesIn(walled_ends),
                         [](const testing::TestParamInfo<Misanswer> &param) {
                             return std::string(param.param.name);
                         });

// A host that cannot start fails the screen before anything is written.
TEST(ScreenHost, ThatCannotStart)
{
    provjeri::HostedScreen screen({"/nonexistent/provjeri", "--screen-host"});
    EXPECT_TRUE(screen.failed());
    EXPECT_EQ(screen.failure(), "cannot start the terminal emulator: cannot start it: No such "
                                "file or directory");
}

// The host's side of a frame cut short, or too long: it ends at once with a word on standard
// error and answers nothing, never waiting for the rest nor making room for it.
TEST(ScreenHost, EndsOnAFrameCutShort)
{
    struct Row {
        std::string input;
        int status;
        std::string said;
    };
    const Row rows[] = {
        {"", 0, ""},
        {wire(10) + "abc", 1, "a frame cut short"},
        {wire(10).substr(0, 2), 1, "a frame's length cut short"},
        {wire(0xffffffff) + "abc", 1, "a frame of 4294967295 bytes"},
    };
    for (const Row &row : rows) {
        auto start = Clock::now();
        Finished host = run_process({.command = {PROVJERI, "--screen-host"}},
                                    {.input = row.input, .limit = std::chrono::seconds(10)});
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << visible(row.input);
        EXPECT_EQ(host.exit.status, row.status) << visible(row.input) << ": " << host.err;
        EXPECT_EQ(host.out, "") << visible(row.input);
        EXPECT_EQ(host.err, row.said.empty() ? "" : "provjeri --screen-host: " + row.said + "\n")
            << visible(row.input);
    }
}

// The host limits itself before it reads a byte: looked at while it waits for its first frame.
TEST(ScreenHost, LimitsItselfFirst)
{
    Process host({.command = {PROVJERI, "--screen-host"}});
    ASSERT_TRUE(
        host.wait_for([&] { return process_state(host.pid()) == 'S'; }, std::chrono::seconds(10)));
    std::ifstream file("/proc/" + std::to_string(host.pid()) + "/limits");
    std::map<std::string, std::string> limits;
    // A name in 26 columns, then the soft and the hard limit.
    for (std::string line; std::getline(file, line) && line.size() > 26;)
        limits[line.substr(0, line.find_last_not_of(' ', 25) + 1)] = line.substr(26);
    auto shown = [&](const char *name) {
        std::istringstream words(limits[name]);
        std::string soft, hard;
        words >> soft >> hard;
        return soft + " " + hard;
    };
    EXPECT_EQ(shown("Max cpu time"), "5 6");
    EXPECT_EQ(shown("Max core file size"), "0 0");
    EXPECT_EQ(shown("Max file size"), "0 0");
    EXPECT_NE(shown("Max address space"), "unlimited unlimited");
    host.close_input();
    EXPECT_EQ(host.finish(Clock::now() + std::chrono::seconds(10)).status, 0);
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

// The compiler provjeri finds for a source, the PATH and the environment stood in for: on Windows
// MinGW-w64's g++ before Visual Studio's cl, and cl only in a Developer Command Prompt, whose
// include and library folders it needs; elsewhere never cl.
struct Search {
    const char *name;
    bool windows;
    bool c; // a C source
    std::vector<std::string> on_path;
    std::string vcinstalldir; // what a Developer Command Prompt sets; empty: unset
    std::string found;        // the program found; empty: none
    provjeri::CompilerKind kind = provjeri::CompilerKind::gcc;
};

std::ostream &operator<<(std::ostream &os, const Search &search)
{
    os << (search.windows ? "Windows" : "POSIX") << (search.c ? ", C" : ", C++") << ", PATH:";
    for (const std::string &name : search.on_path)
        os << " " << name;
    return os << ", VCINSTALLDIR=" << search.vcinstalldir;
}

// No backslash at the end: CTest would read the listed name on into the next line.
const std::string vc = "C:\\VS\\VC";
const std::vector<Search> searches = {
    {"windows_mingw_first", true, false, {"cl.exe", "g++.exe"}, vc, "g++.exe"},
    {"windows_mingw_first_for_c", true, true, {"cl.exe", "gcc.exe"}, vc, "gcc.exe"},
    {"windows_cl_in_a_developer_prompt",
     true,
     false,
     {"cl.exe"},
     vc,
     "cl.exe",
     provjeri::CompilerKind::msvc},
    {"windows_cl_for_c", true, true, {"cl.exe"}, vc, "cl.exe", provjeri::CompilerKind::msvc},
    {"windows_cl_without_its_prompt", true, false, {"cl.exe"}, "", ""},
    {"windows_none", true, false, {}, vc, ""},
    {"posix_clang", false, false, {"clang++"}, "", "clang++"},
    {"posix_never_cl", false, false, {"cl", "cl.exe"}, vc, ""},
};

class CompilerSearch : public testing::TestWithParam<Search> {};

TEST_P(CompilerSearch, FindsInItsOrder)
{
    const Search &search = GetParam();
    provjeri::CompilerSearch stand_in{
        search.windows,
        [&](const std::string &name) {
            auto &path = search.on_path;
            return std::find(path.begin(), path.end(), name) != path.end() ? "/bin/" + name : "";
        },
        [&](const std::string &name) {
            return name == "VCINSTALLDIR" ? search.vcinstalldir : std::string();
        }};
    std::optional<provjeri::Compiler> found = provjeri::find_compiler(search.c, stand_in);
    if (search.found.empty()) {
        EXPECT_FALSE(found) << found->command[0];
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->command, std::vector<std::string>{"/bin/" + search.found});
    EXPECT_EQ(found->kind, search.kind);
}

INSTANTIATE_TEST_SUITE_P(Rows, CompilerSearch, testing::ValuesIn(searches),
                         [](const testing::TestParamInfo<Search> &param) {
                             return std::string(param.param.name);
                         });

// A compiler named by --compiler, stood in for by a script on the PATH that records the words it
// was called with and "builds" digit-run as a script that prints its answer. Its kind is told by
// its name, or, for a name of neither family, by what it says to --version.
struct Told {
    const char *name;
    const char *compiler; // --compiler, and the stand-in's name
    const char *banner;   // what it says to --version
    const char *source;
    std::vector<std::string> has, lacks; // words of the command
    // A compile cache on the PATH, which cl's kind is never built through: a stand-in that
    // builds nothing.
    bool cache_on_path = false;
};

std::ostream &operator<<(std::ostream &os, const Told &told)
{
    return os << "--compiler " << told.compiler << " " << told.source << " (--version: \""
              << told.banner << "\")";
}

const std::vector<std::string> cl_flags = {"/nologo", "/O2", "/W3", "/EHsc"};
const std::vector<std::string> gcc_flags = {"-O2", "-Wall", "-o"};
const std::vector<Told> told = {
    {"cl", "cl", "", "digit-run.cpp", cl_flags, {"/TC", "-O2", "-o", "-x"}},
    {"cl_exe_c",
     "cl.exe",
     "",
     "digit-run.c",
     {"/nologo", "/O2", "/W3", "/EHsc", "/TC"},
     {"-x", "-lm"}},
    {"asked_msvc",
     "mycc",
     "Microsoft (R) C/C++ Optimizing Compiler Version 19.38.33130 for x64",
     "digit-run.cpp",
     cl_flags,
     {"-o", "-Wall"}},
    {"asked_gcc",
     "mycc",
     "mycc (GCC) 12.2.0",
     "digit-run.c",
     {"-O2", "-Wall", "-x", "c", "-lm", "-o"},
     {"/nologo", "/TC"}},
    // clang-cl takes cl's words, and says nothing of Microsoft.
    {"clang_cl", "clang-cl", "clang version 17.0.6", "digit-run.cpp", cl_flags, {"-o", "-Wall"}},
    {"cl_beside_a_compile_cache", "cl", "", "digit-run.cpp", cl_flags, {"-o", "-c"}, true},
    {"named_gcc",
     "x86_64-w64-mingw32-g++",
     "Microsoft (never asked)",
     "digit-run.cpp",
     gcc_flags,
     {"/nologo"}},
};

class ToldCompiler : public testing::TestWithParam<Told> {};

TEST_P(ToldCompiler, GetsTheFlagsOfItsKind)
{
    if (windows_programs())
        GTEST_SKIP() << "the stand-in builds a native program";
    const Told &row = GetParam();
    TempFolder folder;
    fs::create_directory(folder.path() + "/compilers");
    // Like cl, it names the source it compiles when called with cl's words.
    folder.add("compilers/" + std::string(row.compiler), script(R"(
if [ "$1" = --version ]; then echo "$STANDIN_BANNER"; exit 0; fi
printf '%s\n' "$@" >"$STANDIN_RECORD"
out= previous= cl=
for word; do
    case $word in /Fe:*) out=${word#/Fe:} ;; /nologo) cl=yes ;; *.c|*.cpp) source=$word ;; esac
    [ "$previous" = -o ] && out=$word
    previous=$word
done
[ -z "$cl" ] || basename "$source"
printf '#!/bin/sh\nprintf 112123123412345\n' >"$out"
chmod +x "$out")"));
    if (row.cache_on_path)
        folder.add("compilers/ccache", script("exit 1"));
    folder.add(row.source, "int main() {}\n", false);
    std::string record = folder.path() + "/words";
    // The stand-in writes its words beside itself, which a walled compile may not; and it is
    // called once, with every flag, not through a compile cache's compile and link.
    Checked checked =
        run_in(folder, {"env", "PATH=" + folder.path() + "/compilers:" + setting("PATH"),
                        "STANDIN_BANNER=" + std::string(row.banner), "STANDIN_RECORD=" + record,
                        row.cache_on_path ? "CCACHE_DISABLE=" : "CCACHE_DISABLE=1",
                        "XDG_CACHE_HOME=" + folder.path() + "/cache", PROVJERI, "--isolation",
                        "off", "--compiler", row.compiler, row.source});
    std::ifstream recorded(record);
    std::vector<std::string> words;
    for (std::string word; std::getline(recorded, word);)
        words.push_back(word);
    std::string called;
    for (const std::string &word : words)
        called += " " + word;
    auto has = [&](const std::string &word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    };
    for (const std::string &word : row.has)
        EXPECT_TRUE(has(word)) << "no " << word << " in" << called;
    for (const std::string &word : row.lacks)
        EXPECT_FALSE(has(word)) << word << " in" << called;
    // The source by its full path: the compiler runs in a folder of its own.
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const std::string &word) {
        return word == folder.path() + "/" + row.source;
    })) << called;
    if (has("/nologo")) {
        // The program where provjeri runs it, the object file beside it: none in the folder.
        EXPECT_TRUE(words.back().starts_with("/Fe:") && words.back().ends_with("/digit-run"))
            << called;
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const std::string &word) {
            return word.starts_with("/Fo:") && word.ends_with("/digit-run/");
        })) << called;
    }
    // What the stand-in built passes, and cl's naming of its source is no warning.
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
    EXPECT_EQ(checked.run.err.find("the compiler warns"), std::string::npos) << shown(checked);
}

INSTANTIATE_TEST_SUITE_P(Rows, ToldCompiler, testing::ValuesIn(told),
                         [](const testing::TestParamInfo<Told> &param) {
                             return std::string(param.param.name);
                         });

// provjeri.exe under Wine looks for a compiler as on Windows. The stand-ins are programs of the
// build, named as the compilers and found on the PATH (Wine's WINEPATH), each known by what it
// prints, which provjeri shows as the compiler's warnings; with none to use it says both ways on.
struct WindowsCompilers {
    const char *name;
    std::vector<std::pair<std::string, std::string>> stand_ins; // compiler: the program it is
    bool developer_prompt;                                      // VCINSTALLDIR set
    std::vector<std::string> said;
    std::string told = ""; // --compiler, as a learner types it: without .exe
};

std::ostream &operator<<(std::ostream &os, const WindowsCompilers &row)
{
    for (const auto &[compiler, program] : row.stand_ins)
        os << compiler << " (" << program << ") ";
    os << (row.developer_prompt ? "in a Developer Command Prompt" : "in a plain console");
    return os << (row.told.empty() ? "" : ", --compiler " + row.told);
}

const std::vector<std::string> both_ways_on = {
    "neither MinGW-w64's g++ on the PATH nor Visual Studio's cl",
    "install MinGW-w64 (with MSYS2",
    "winget",
    "Developer Command Prompt",
    "build the program in your IDE",
    "check the .exe itself: provjeri.exe circle.exe"};
const std::vector<WindowsCompilers> windows_compilers = {
    {"mingw_first",
     {{"g++.exe", "digit-pyramid"}, {"cl.exe", "digit-run"}},
     true,
     {"123454321", "the compiler warns"}},
    {"cl_in_a_developer_prompt", {{"cl.exe", "digit-run"}}, true, {"112123123412345"}},
    {"cl_without_its_prompt", {{"cl.exe", "digit-run"}}, false, both_ways_on},
    {"none", {}, true, both_ways_on},
    {"told_cl", {{"cl.exe", "digit-run"}}, false, {"112123123412345"}, "cl"},
};

class WindowsSearch : public testing::TestWithParam<WindowsCompilers> {};

TEST_P(WindowsSearch, FindsMinGWThenCl)
{
    std::string programs = fs::path(program_path("greeting")).parent_path().string();
    std::string checker = programs + "/provjeri.exe";
    if (!windows_programs() || !fs::exists(checker))
        GTEST_SKIP() << "for the Windows programs, with provjeri.exe beside them";
    const WindowsCompilers &row = GetParam();
    TempFolder folder;
    fs::create_directory(folder.path() + "/compilers");
    for (const auto &[compiler, program] : row.stand_ins)
        fs::copy_file(program_path(program), folder.path() + "/compilers/" + compiler);
    folder.add("circle.cpp", "int main() {}\n", false);
    std::vector<std::string> command = {"env", "-u", "VCINSTALLDIR",
                                        "WINEPATH=Z:" + folder.path() + "/compilers"};
    if (row.developer_prompt)
        command.push_back("VCINSTALLDIR=C:\\VS\\VC");
    command.insert(command.end(), {"wine", checker, "circle.cpp"});
    if (!row.told.empty())
        command.insert(command.end() - 1, {"--compiler", row.told});
    Checked checked = run_in(folder, command);
    std::string said = checked.run.out + checked.run.err;
    std::erase(said, '\r');
    // A stand-in compiles nothing: the exercise is an error either way.
    EXPECT_EQ(checked.run.exit.status, 2) << shown(checked);
    for (const std::string &words : row.said)
        EXPECT_NE(said.find(words), std::string::npos) << "not said: " << words << "\n"
                                                       << shown(checked);
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowsSearch, testing::ValuesIn(windows_compilers),
                         [](const testing::TestParamInfo<WindowsCompilers> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
