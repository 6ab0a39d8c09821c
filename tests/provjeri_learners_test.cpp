// provjeri against solutions written as learners write them (tests/learners/): correct ones pass,
// each typical fault fails with the hint that names it, and programs that never end, flood their
// output or leave processes behind are stopped and cleaned up.
#include "cases.h"
#include "consumers.h"
#include "process.h"
#include "programs.h"
#include "report_lines.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string learners = LEARNERS;

// The test's own folder, for provjeri's report and the outputs it saves beside it.
struct Scratch : TempFolder {
    Scratch() : TempFolder("provjeri-learners") {}
};

std::string read_file(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The peak memory of a running process, from /proc; 0 once it has gone.
long peak_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct Checked {
    std::string report; // the text report, from --output
    std::string err;
    Exit exit;
    std::chrono::milliseconds took{0};
    long peak_kib = 0; // provjeri's own
};

// Runs the built provjeri with `arguments`, its report written to a file in `scratch`; `walled`:
// inside a user and PID namespace of the test's own, bounded, as a solution that signals itself
// runs.
Checked check(const Scratch &scratch, std::vector<std::string> arguments,
              std::chrono::seconds limit = std::chrono::seconds(120),
              std::vector<std::string> environment = {}, bool walled = false)
{
    std::string report = scratch.path() + "/report.txt";
    Child child;
    child.environment = std::move(environment);
    if (walled)
        child.command = {TEST_NAMESPACE, "--processes", "400", "--keep", scratch.path(), "--"};
    child.command.insert(child.command.end(), {PROVJERI, "--output", report});
    child.command.insert(child.command.end(), arguments.begin(), arguments.end());
    auto start = std::chrono::steady_clock::now();
    Process provjeri(child);
    provjeri.close_input();
    Checked checked;
    provjeri.wait_until(
        [&] {
            checked.peak_kib = std::max(checked.peak_kib, peak_kib(provjeri.pid()));
            return false;
        },
        start + limit);
    checked.exit = provjeri.finish(start + limit);
    checked.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // From the start of a line on.
    checked.report = "\n" + read_file(report);
    checked.err = provjeri.err();
    return checked;
}

std::string shown(const std::vector<std::string> &arguments, const Checked &checked)
{
    std::string command = "provjeri";
    for (const std::string &argument : arguments)
        command += " " + argument;
    return command + "\nended: " + describe(checked.exit) + " after " +
           std::to_string(checked.took.count()) + " ms\nreport:" + checked.report +
           "\nstandard error:\n" + checked.err;
}

// Why the test cannot make its own namespace here, or empty.
std::string namespace_refused()
{
    Finished probe = run_process({.command = {TEST_NAMESPACE, "--", "true"}});
    return probe.exit.status == 0 ? "" : "no user and PID namespace for the test: " + probe.err;
}

struct Correct {
    std::string learner; // a folder of tests/learners
    std::vector<std::string> exercises;
};

void PrintTo(const Correct &c, std::ostream *os)
{
    *os << c.learner;
}

class CorrectSolutions : public testing::TestWithParam<Correct> {};

// provjeri checked the exercise level of `arguments` and passed every case of each exercise.
void expect_passed(const std::vector<std::string> &arguments,
                   const std::vector<std::string> &exercises)
{
    Scratch scratch;
    Checked checked = check(scratch, arguments);
    std::string why = shown(arguments, checked);
    EXPECT_EQ(checked.exit.status, 0) << why;
    for (const std::string &exercise : exercises) {
        std::string line = exercise + std::string(20 - exercise.size(), ' ') + " ok ";
        EXPECT_NE(checked.report.find("\n" + line), std::string::npos)
            << exercise << " not passed\n"
            << why;
    }
    EXPECT_EQ(checked.report.find("skipped"), std::string::npos) << why;
    EXPECT_NE(checked.report.find(" passed, 0 failed\n"), std::string::npos) << why;
}

// Every case of the exercise level, the screen cases at a terminal included: conio.h's _getch,
// system("cls") and the line a learner's iostream or stdio writes all behave as on Windows.
TEST_P(CorrectSolutions, PassTheExerciseLevel)
{
    const Correct &c = GetParam();
    expect_passed({"--level", "exercise", learners + "/" + c.learner}, c.exercises);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, CorrectSolutions,
    testing::Values(
        Correct{"correct-scanf",
                {"branch", "circle", "count-loop", "digit-pyramid", "greeting", "keys-do-while",
                 "menu", "primes-while", "sum-prototype"}},
        Correct{"correct-iostream",
                {"branch", "circle", "digit-pyramid", "digit-rows", "greeting", "keys-do-while",
                 "menu", "primes-while", "sum-prototype"}},
        Correct{"correct-stdio",
                {"area-function", "digit-run", "keys-while", "primes-do-while", "triangle"}},
        // Visual Studio's habits: scanf_s and printf_s, pch.h and stdafx.h, cls and
        // pause in capitals, pause>nul as the key wait, color and title, a kbhit loop
        // as the key wait and another that drains the keys typed ahead, and helpers
        // named as the console layer names its own (clear_screen, read_key).
        Correct{"correct-visual-studio", {"branch", "circle", "greeting", "menu", "sum-prototype"}},
        // Dev-C++'s: main with its arguments, getch() without the underscore,
        // EXIT_SUCCESS, a key wait of kbhit() polls with a sleep between them.
        Correct{"correct-dev-cpp", {"branch", "greeting", "sum-prototype"}}),
    [](const testing::TestParamInfo<Correct> &param) {
        std::string name = param.param.learner;
        for (char &ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

// The literal solutions of the prime listings, "primes-while/to-n.c": each folder of
// tests/learners/variants is named after its exercise.
std::vector<std::string> literal_variants()
{
    std::vector<std::string> found;
    std::error_code error;
    for (const fs::directory_entry &folder :
         fs::directory_iterator(fs::path(learners) / "variants", error))
        if (folder.is_directory(error))
            for (const fs::directory_entry &file : fs::directory_iterator(folder.path(), error))
                found.push_back((folder.path().filename() / file.path().filename()).string());
    std::sort(found.begin(), found.end());
    return found;
}

class LiteralVariants : public testing::TestWithParam<std::string> {};

// Divisors up to n, n / 2 or the square root, with and without an early exit: each prints at
// the exercise level what the reference program prints, so no case of that level is one that
// only some literal solutions get right, or one that keeps some of them busy to the limit.
TEST_P(LiteralVariants, PassTheExerciseLevel)
{
    fs::path file = fs::path(learners) / "variants" / GetParam();
    std::string exercise = file.parent_path().filename().string();
    expect_passed({"--level", "exercise", exercise + "=" + file.string()}, {exercise});
}

INSTANTIATE_TEST_SUITE_P(Primes, LiteralVariants, testing::ValuesIn(literal_variants()),
                         [](const testing::TestParamInfo<std::string> &param) {
                             std::string name = param.param;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

struct Fault {
    std::string name;
    std::string file;     // in tests/learners
    int status;           // provjeri's exit status
    std::string expected; // in the report: the hint, or what shows the fault
    std::string level = "exercise";
    std::string unwanted = {}; // not in the report: a hint that does not fit
    // It signals itself: checked only inside a namespace of the test's own.
    bool walled = false;
};

void PrintTo(const Fault &f, std::ostream *os)
{
    *os << f.file;
}

const std::vector<Fault> faults = {
    {"extra_final_line_break", "fault-extra-newline/greeting.c", 1,
     "hint: the final line break differs"},
    {"missing_final_line_break", "fault-no-newline/digit-rows.cpp", 1,
     "hint: the final line break differs: the output should end with \"\\n\""},
    {"default_number_format", "fault-format/circle.cpp", 1,
     "hint: a number in another format (6.75 for 6.750000): print it with %f"},
    {"double_for_float", "fault-double/area-function.cpp", 1,
     "is a float step away: the exercise stores the value in a float"},
    {"getchar_for_a_key", "fault-getchar/greeting.c", 1,
     "hint: a line wait where a key wait belongs"},
    {"system_pause", "fault-pause/branch.c", 1,
     "hint: system(\"pause\") prints its own text (\"Press any key to continue . . .\"): the "
     "exercise waits for a key with _getch()",
     "exercise", "does neither"},
    // Printed before the pause's own text, as on a Windows console.
    {"system_pause_after_the_text", "fault-pause/branch.c", 1,
     "    but shows\n      |\"1\"\n      |\"Pritisnuli ste tipku 1Press any key to continue . . "
     ".\"\n"},
    // Dev-C++'s template ends main with system("PAUSE").
    {"system_pause_in_capitals", "fault-dev-cpp-pause/greeting.cpp", 1,
     "hint: system(\"pause\") prints its own text (\"Press any key to continue . . .\"): the "
     "exercise waits for a key with _getch()"},
    {"system_pause_where_nothing_waits", "fault-pause-no-wait/digit-run.c", 1,
     "and waits for a key: the exercise does neither, so leave it out", "exercise", "_getch()"},
    // The menu's choice read a character at a time: the Enter after it is one more choice.
    {"choice_read_by_getchar", "fault-char-choice/menu.c", 1,
     "hint: an answer too many after a choice, the same every time (\"Pogresan izbor!\"): the "
     "line break or the blank after each number is read as a choice of its own"},
    {"choice_read_by_cin_get", "fault-char-choice/menu.cpp", 1,
     "getchar() and cin.get() read one character, Enter included"},
    // At a terminal the Enter is read after the key that ends the answer's wait. Whether the
    // checker saw the menu drawn right before the answer to the Enter replaced it is the
    // machine's timing: what is shown last and the hint are the same either way.
    {"choice_read_by_getchar_at_a_terminal", "fault-char-choice/menu.c", 1,
     "    |\"Pogresan izbor!\"\n"
     "      cursor at row 0, column 15\n"
     "    hint: after the key, the answer \"Pogresan izbor!\" where the menu belongs: the Enter "
     "after the choice is read as a choice of its own"},
    {"choice_read_by_cin_get_at_a_terminal", "fault-char-choice/menu.cpp", 1,
     "hint: after the key, the answer \"Pogresan izbor!\" where the menu belongs"},
    {"blanks_between_numbers", "fault-spaces/digit-rows.c", 1,
     "hint: only blanks differ, between the numbers or at the ends of the lines", "exercise",
     "spaces differ at the end of a line"},
    {"no_line_breaks", "fault-no-line-breaks/count-loop.c", 1,
     "hint: no line breaks at all: every line's \"\\n\" is missing", "exercise",
     "final line break"},
    {"cout_without_fixed", "fault-cout-default/area-function.cpp", 1,
     "hint: a number in another format (3.14 for 3.140000): print it with %f, or with fixed and "
     "setprecision(6)"},
    {"no_clear", "fault-no-clear/menu.c", 1, "hint: no clear where one belongs", "exercise",
     "read as a choice of its own"},
    {"loop_without_end", "fault-endless-loop/primes-while.c", 1,
     "hint: it was busy when it was stopped: a loop that does not end?", "exercise",
     "stopped itself"},
    // Stopped by a signal it sent itself, it is neither busy nor waiting.
    {"stops_itself", "fault-stops-itself/greeting.c", 1,
     "hint: it had stopped itself (raise(SIGSTOP)", "exercise", "busy", true},
    {"ends_itself_by_sigterm", "fault-ends-itself/greeting.c", 1,
     "ended by the signal SIGTERM (Terminated)\n"
     "    hint: it ended itself with a signal it sent itself (raise()",
     "exercise", "", true},
    {"ends_itself_by_abort", "fault-ends-itself/circle.cpp", 1,
     "ended by the signal SIGABRT (Aborted)\n    hint: it ended itself with abort()", "exercise",
     "", true},
    // Asleep for a time where the exercise waits for a key: at a terminal, and through a pipe.
    {"asleep_where_a_key_wait_belongs", "fault-sleep/branch.c", 1,
     "after typing \"1\\r\", it should wait for a key, but sleeps for a time without reading\n"
     "    hint: it was asleep, not reading: sleep() (Sleep() on Windows) lets time pass and "
     "reads nothing, and the keys typed meanwhile wait unread; _getch() from conio.h waits for a "
     "key",
     "exercise", "reads a line"},
    {"asleep_at_its_limit", "fault-sleep/branch.c", 1,
     "hint: it was asleep when it was stopped: sleep()", "exercise", "it was waiting"},
    {"printing_without_end", "fault-prints-forever/keys-while.c", 1,
     "wrote more than 1 MiB: reading stopped there"},
    // No hint names an off-by-one: the difference is shown where it is.
    {"loop_bound_off_by_one", "fault-off-by-one/count-loop.c", 1,
     "first difference at line 100, column 4"},
    {"compile_error", "fault-compile/sum-prototype.c", 2,
     "sum-prototype.c:9:27: error: expected ';' before 'printf'", "exercise", "hint:"},
    // The compatibility layer links no output check: a learner's program that cannot write its
    // output still ends with status 0, as the same program does on Windows.
    {"lost_output_is_the_learners_own", "correct-scanf/greeting.c", 1,
     "FAIL output_to_a_full_device (full level)", "full"},
    // The compiler's warnings beside the failures they may explain, with their line: not those
    // of a name never used. Beside the hint of the signal that ended it.
    {"assignment_in_condition", "fault-assignment/branch.c", 1,
     "hint: the compiler warned at line 8, `if (broj = 1)`: suggest parentheses around "
     "assignment used as truth value [-Wparentheses] (= assigns a value, == compares two)"},
    {"missing_address", "fault-missing-address/sum-prototype.c", 1,
     "hint: a memory access outside what it owns: an array index, an uninitialised pointer, "
     "scanf given a value instead of &value?\n    hint: the compiler warned at line 10, "
     "`scanf(\"%d\", y);`: format '%d' expects argument of type 'int *', but argument 2 has "
     "type 'int' [-Wformat=] (scanf stores what it reads at the address it is given: &x, not x)",
     "exercise", "ended itself"},
    // A null pointer from an allocation past the memory limit, written unchecked: not an index.
    {"allocation_past_the_memory_limit", "fault-memory/digit-run.c", 1,
     "hint: it ran out of memory: a run may have 256 MiB, and with more it ran to its end",
     "exercise", "an array index"},
    // Visual Studio's habits that are faults elsewhere.
    {"void_main_in_c", "fault-void-main/greeting.c", 1,
     "hint: Visual Studio accepts void main; C and C++ want int main, which returns 0", "exercise",
     "unused variable"},
    {"void_main_in_cpp", "fault-void-main/circle.cpp", 2,
     "error: '::main' must return 'int'\n"
     "        5 | void main()\n"
     "          | ^~~~\n"
     "    hint: Visual Studio accepts void main; C and C++ want int main, which returns 0",
     "exercise", "windows.h"},
    {"windows_h", "fault-windows-h/menu.cpp", 2,
     "    hint: windows.h is Windows' own header, and none of its calls is here: the exercises "
     "need none of it",
     "exercise", "void main"},
    {"getche_echoes", "fault-getche/greeting.c", 1,
     "after typing \"x\", the screen was right, then changed to\n"
     "      |\"Pozdrav Svijetu!x\"\n"
     "      cursor at row 0, column 17\n"
     "    hint: something is drawn after the key: is the key echoed (getche"},
    // A key read with the terminal's echo on (ICANON off alone, a homemade getche) is no key
    // wait: it would draw the key as it takes it.
    {"key_read_with_echo_on", "fault-echoing-key/greeting.c", 1,
     "after the start, it should wait for a key, but neither waits nor has ended\n", "exercise",
     "waits for a key\n"},
    // _putch writes to the terminal, as Windows' writes to the console: the screen shows it,
    // standard output does not have it.
    {"putch_writes_to_the_terminal", "fault-putch/greeting.c", 1,
     "greeting             FAIL 3/5 passed, 3/5 points\n"
     "  FAIL reads_nothing (exercise level)\n"
     "    expected: \"Pozdrav Svijetu!\"\n"
     "    got:      \"\"\n"},
};

class Faults : public testing::TestWithParam<Fault> {};

TEST_P(Faults, FailWithTheirHint)
{
    const Fault &f = GetParam();
    Scratch scratch;
    std::vector<std::string> arguments = {"--level", f.level, "--timeout", "1",
                                          learners + "/" + f.file};
    if (f.walled && !namespace_refused().empty())
        GTEST_SKIP() << namespace_refused();
    Checked checked = check(scratch, arguments, std::chrono::seconds(120), {}, f.walled);
    std::string why = shown(arguments, checked);
    EXPECT_EQ(checked.exit.status, f.status) << why;
    EXPECT_NE(collapsed(checked.report).find(collapsed(f.expected)), std::string::npos)
        << "wanted in the report: " << f.expected << "\n"
        << why;
    if (!f.unwanted.empty()) {
        EXPECT_EQ(checked.report.find(f.unwanted), std::string::npos)
            << "not wanted in the report: " << f.unwanted << "\n"
            << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Learners, Faults, testing::ValuesIn(faults),
                         [](const testing::TestParamInfo<Fault> &param) {
                             return param.param.name;
                         });

struct Endless {
    std::string name;
    std::string file;
    std::string stopped; // what the report says of each case
};

void PrintTo(const Endless &e, std::ostream *os)
{
    *os << e.file;
}

class EndlessPrograms : public testing::TestWithParam<Endless> {};

// Every case is stopped at its limit, a second here, four at a time; the flood of output is cut
// at its cap, so that provjeri's own memory stays small.
TEST_P(EndlessPrograms, AreStoppedWithinTheirLimit)
{
    const Endless &e = GetParam();
    Scratch scratch;
    std::vector<std::string> arguments = {"--timeout", "1", "-j", "4", learners + "/" + e.file};
    Checked checked = check(scratch, arguments, std::chrono::seconds(120));
    std::string why = shown(arguments, checked);
    EXPECT_EQ(checked.exit.status, 1) << why;
    EXPECT_NE(checked.report.find(e.stopped), std::string::npos) << why;
    // Thirteen and nine cases, four at a time, each stopped one run after its limit is reached
    // and run again unbuffered: some 6 s alone, 30 s on two cores shared with four busy
    // neighbours (a processor limit is reached later in wall time on a loaded machine), and far
    // from the two minutes that endless cases without a limit would take.
    EXPECT_LT(checked.took, std::chrono::seconds(60)) << why;
    // The sanitizers' shadow memory would be measured too.
    if (!sanitized()) {
        EXPECT_GT(checked.peak_kib, 0) << why;
        EXPECT_LT(checked.peak_kib, 64 * 1024) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Learners, EndlessPrograms,
                         testing::Values(Endless{"loop", "fault-endless-loop/primes-while.c",
                                                 "used more than 1 s of processor time"},
                                         Endless{"output", "fault-prints-forever/keys-while.c",
                                                 "wrote more than 1 MiB"}),
                         [](const testing::TestParamInfo<Endless> &param) {
                             return param.param.name;
                         });

const char marker[] = "provjeri-learner-left-behind";

// The processes whose command line holds the marker.
std::vector<pid_t> marked_processes()
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string command = read_file(entry.path() / "cmdline");
        if (command.find(marker) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

// The fixture starts a child in a session of its own and a grandchild whose parent has gone,
// each a shell that sleeps with the marker as its name, for every case it is run for.
TEST(LeftBehind, NothingRemains)
{
    ASSERT_TRUE(marked_processes().empty()) << "marked processes before the test";
    Scratch scratch;
    std::vector<std::string> arguments = {learners + "/leaves-child/greeting.c"};
    Checked checked = check(scratch, arguments);
    std::string why = shown(arguments, checked);
    EXPECT_EQ(checked.exit.status, 0) << why;
    // Killed before provjeri ended; a moment for the kernel to take them off /proc.
    std::vector<pid_t> left;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do
        left = marked_processes();
    while (!left.empty() && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(left.empty()) << left.size() << " processes left running\n" << why;
    for (pid_t pid : left)
        kill(pid, SIGKILL);
}

// Files named as learners name them: an exercise's name in any letter case is that exercise,
// said once; a name near an exercise's gets the nearest, with the EXERCISE=FILE to copy, quoted
// so that a shell gives it back whole (the folder's name has a blank); a folder inside the one
// given is said not to be looked into.
TEST(Names, AsLearnersWriteThem)
{
    Scratch scratch;
    fs::path folder = fs::path(scratch.path()) / "moja zadaca";
    fs::create_directories(folder / "stari");
    fs::copy_file(learners + "/correct-iostream/circle.cpp", folder / "Circle.cpp");
    fs::copy_file(learners + "/correct-iostream/greeting.cpp", folder / "Greeting.CPP");
    fs::copy_file(learners + "/correct-iostream/digit-pyramid.cpp", folder / "DIGIT-PYRAMID.cpp");
    fs::copy_file(learners + "/correct-scanf/sum-prototype.c", folder / "sum_prototype.c");
    fs::copy_file(learners + "/correct-scanf/menu.c", folder / "stari" / "menu.c");
    fs::copy_file(learners + "/correct-scanf/count-loop.c", folder / "zadatak1.c");
    std::vector<std::string> arguments = {folder.string()};
    Checked checked = check(scratch, arguments);
    std::string why = shown(arguments, checked);
    EXPECT_EQ(checked.exit.status, 0) << why;
    std::string in = folder.string() + "/";
    const std::string said[] = {
        "\nnote: exercise names are matched whatever their letter case: " + in +
            "Circle.cpp is circle, " + in + "DIGIT-PYRAMID.cpp is digit-pyramid, " + in +
            "Greeting.CPP is greeting\n",
        "\ncircle               ok ",
        "\ndigit-pyramid        ok ",
        "\ngreeting             ok ",
        "\nleft out: " + in + "stari: a folder inside the folder given, not looked into\n",
        "\nleft out: " + in +
            "sum_prototype.c: names no exercise; did you mean sum-prototype? "
            "'sum-prototype=" +
            in + "sum_prototype.c' checks it as sum-prototype\n",
        // Near no exercise's name: none is offered.
        "\nleft out: " + in +
            "zadatak1.c: names no exercise (provjeri --list lists them; "
            "'EXERCISE=" +
            in + "zadatak1.c' names one)\n",
    };
    for (const std::string &line : said)
        EXPECT_NE(checked.report.find(line), std::string::npos) << "wanted:" << line << why;
    EXPECT_EQ(checked.report.find("note:"), checked.report.rfind("note:")) << "said twice\n" << why;

    // The words to copy, through a shell, check the file.
    std::size_t from = checked.report.find("'sum-prototype=");
    std::size_t to = checked.report.find(" checks it as", from);
    ASSERT_NE(to, std::string::npos) << why;
    std::string word = checked.report.substr(from, to - from);
    std::string again = scratch.path() + "/again.txt";
    Child child;
    child.command = {"/bin/sh", "-c",
                     std::string("exec '") + PROVJERI + "' --output '" + again + "' " + word};
    Finished copied = run_process(child);
    EXPECT_EQ(copied.exit.status, 0) << word << "\n" << copied.err << read_file(again);
    EXPECT_NE(read_file(again).find("sum-prototype        ok "), std::string::npos)
        << word << "\n"
        << read_file(again);
}

// A folder that holds nothing but a folder: nothing to check, and it says what it did not look
// into.
TEST(Names, FolderOfFoldersSaysSo)
{
    Scratch scratch;
    fs::path folder = fs::path(scratch.path()) / "zadaca";
    fs::create_directories(folder / "tjedan1");
    fs::copy_file(learners + "/correct-scanf/circle.c", folder / "tjedan1" / "circle.c");
    std::vector<std::string> arguments = {folder.string()};
    Checked checked = check(scratch, arguments);
    std::string why = shown(arguments, checked);
    EXPECT_EQ(checked.exit.status, 5) << why;
    EXPECT_NE(checked.err.find("provjeri: " + folder.string() +
                               "/tjedan1: a folder inside the folder given, not looked into\n"),
              std::string::npos)
        << why;
}

using Row = std::map<std::string, std::string>; // column: cell
using Table = std::map<std::string, Row>;       // learner: row

// A class: a folder per learner. The table and the CSV say, learner by exercise, what passed,
// failed, could not be built and is missing, with the counts and points of each; files that are
// no solution are left out, and a folder handed in inside a learner's is said to be left out,
// each in its learner's row.
TEST(ClassMode, TableAndCsv)
{
    Scratch scratch;
    fs::path klass = fs::path(scratch.path()) / "class";
    auto give = [&](const std::string &learner, const std::string &file,
                    const std::string &as = "") {
        fs::create_directories(klass / learner);
        fs::copy_file(learners + "/" + file,
                      klass / learner / (as.empty() ? fs::path(file).filename() : fs::path(as)));
    };
    give("ana", "correct-scanf/greeting.c");
    give("ana", "correct-scanf/circle.c");
    give("ana", "correct-scanf/sum-prototype.c");
    give("iva", "fault-format/circle.cpp");
    give("iva", "fault-compile/sum-prototype.c");
    give("marko", "correct-iostream/greeting.cpp");
    give("marko", "correct-iostream/circle.cpp");
    std::ofstream(klass / "marko" / "main.c") << "int main(void) { return 0; }\n";
    std::ofstream(klass / "marko" / "notes.txt") << "zadaca 1\n";
    give("marko/stari", "correct-scanf/menu.c");
    // Named in capitals, still the exercise's.
    give("luka", "correct-iostream/circle.cpp", "Circle.cpp");
    std::string csv = scratch.path() + "/class.csv";
    std::vector<std::string> arguments = {"--class", klass.string(), "--csv", csv, "-j", "4"};
    Checked checked = check(scratch, arguments);
    std::string why = shown(arguments, checked);
    EXPECT_EQ(checked.exit.status, 1) << why;

    // learner: column: cell, as Python's csv module reads the file.
    Table table = consumers::csv(csv);
    // The cells, and the sums of each learner's row, of the columns asked about.
    Table wanted = {
        {"ana",
         {{"greeting", "passed"},
          {"circle", "passed"},
          {"sum-prototype", "passed"},
          {"passed", "3"},
          {"failed", "0"},
          {"error", "0"},
          {"missing", "0"},
          {"unchecked", "0"}}},
        {"iva",
         {{"greeting", "missing"},
          {"circle", "failed"},
          {"sum-prototype", "error"},
          {"passed", "0"},
          {"failed", "1"},
          {"error", "1"},
          {"missing", "1"},
          {"unchecked", "0"}}},
        {"marko",
         {{"greeting", "passed"},
          {"circle", "passed"},
          {"sum-prototype", "missing"},
          {"passed", "2"},
          {"failed", "0"},
          {"error", "0"},
          {"missing", "1"},
          {"unchecked", "0"}}},
        {"luka",
         {{"greeting", "missing"},
          {"circle", "passed"},
          {"sum-prototype", "missing"},
          {"passed", "1"},
          {"failed", "0"},
          {"error", "0"},
          {"missing", "2"},
          {"unchecked", "0"}}},
    };
    Table read;
    for (const auto &[learner, row] : wanted)
        for (const auto &[column, cell] : row)
            read[learner][column] = table[learner][column];
    EXPECT_EQ(read, wanted) << why;
    EXPECT_EQ(table.size(), 4U) << why;
    // Each cell with its counts, its points and its file.
    EXPECT_EQ(table["iva"]["circle passed"], "0") << why;
    EXPECT_EQ(table["iva"]["circle points"], "0") << why;
    EXPECT_EQ(table["ana"]["circle points"], table["ana"]["circle cases"]) << why;
    EXPECT_EQ(table["iva"]["sum-prototype points possible"], "7") << why;
    EXPECT_EQ(table["iva"]["circle file"], (klass / "iva" / "circle.cpp").string()) << why;
    EXPECT_NE(table["marko"]["left out"].find("marko/main.c: names no exercise"), std::string::npos)
        << why;
    EXPECT_NE(table["marko"]["left out"].find("marko/stari: a folder inside a learner's folder"),
              std::string::npos)
        << why;

    // The same table for a person, before the last line.
    std::istringstream report(checked.report);
    std::map<std::string, std::vector<std::string>> shown_rows;
    std::vector<std::string> last_lines;
    std::string line;
    while (std::getline(report, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        if (!fields.empty() && (fields[0] == "ana" || fields[0] == "iva" || fields[0] == "marko" ||
                                fields[0] == "luka"))
            shown_rows[fields[0]] = fields;
        last_lines.push_back(line);
    }
    ASSERT_FALSE(last_lines.empty()) << why;
    EXPECT_NE(last_lines.back().find(" passed, "), std::string::npos) << why;
    ASSERT_EQ(shown_rows.size(), 4U) << why;
    auto columns = [&](const std::string &learner) {
        std::string joined;
        for (const std::string &field : shown_rows[learner])
            joined += field + " ";
        return joined;
    };
    // learner, circle, greeting, sum-prototype (in the order of the case files), passed, points
    // and left out.
    EXPECT_NE(columns("iva").find("iva 0/18 - ERR 0 0/30 0 "), std::string::npos) << why;
    EXPECT_NE(columns("marko").find("marko 18/18 5/5 - 2 23/30 2 "), std::string::npos) << why;
    EXPECT_NE(checked.report.find("marko/main.c: names no exercise"), std::string::npos) << why;
    EXPECT_EQ(checked.report.find("notes.txt"), std::string::npos) << why;
    EXPECT_NE(checked.report.find("marko/stari: a folder inside a learner's folder"),
              std::string::npos)
        << why;
    EXPECT_NE(checked.report.find("\nnote: exercise names are matched whatever their letter "
                                  "case: " +
                                  (klass / "luka" / "Circle.cpp").string() + " is circle\n"),
              std::string::npos)
        << why;
}

// A teacher's own exercise (tests/teacher/): its case file gives only what is typed; --record
// fills it in from a reference solution in C, built as a learner's is, and the learners are then
// checked with what it wrote: the correct one passes every case, the wrong one fails those that
// show its slip.
TEST(TeachersExercise, RecordedFromAReferenceThenChecked)
{
    Scratch scratch;
    const std::string teacher = TEACHER;
    std::string cases_folder = scratch.path() + "/cases";
    fs::copy(teacher + "/cases", cases_folder);
    std::string file = cases_folder + "/sum-difference.txt";
    std::string before = read_file(file);
    auto record = [&] {
        return run_process({.command = {PROVJERI, "--record", "--cases", cases_folder,
                                        teacher + "/reference/sum-difference.c"}},
                           {.limit = std::chrono::minutes(2)});
    };
    Finished recorded = record();
    std::string why = describe(recorded.exit) + "\n" + recorded.out + recorded.err;
    ASSERT_EQ(recorded.exit.status, 0) << why;
    EXPECT_NE(recorded.out.find("+    output \"Unesi dva broja: Zbroj: 5\\n\"\n"
                                "+           \"Razlika: 1\\n\"\n"),
              std::string::npos)
        << why;

    // Lines only added: every line the file had is there, in its order (comments, the case
    // written by hand).
    std::string after = read_file(file);
    std::istringstream old_lines(before), new_lines(after);
    for (std::string old_line, new_line; std::getline(old_lines, old_line);) {
        while (std::getline(new_lines, new_line) && new_line != old_line)
            ;
        EXPECT_EQ(new_line, old_line) << "lost or moved:\n" << after;
    }
    cases::Exercise exercise = cases::load(file);
    for (const cases::TextCase &c : exercise.text)
        EXPECT_TRUE(c.recorded) << c.name << "\n" << after;
    ASSERT_EQ(exercise.text.size(), 4u);
    EXPECT_EQ(exercise.text[0].output, "Unesi dva broja: Zbroj: 5\nRazlika: 1\n");
    EXPECT_EQ(exercise.text[2].output, "Unesi dva broja: Zbroj: 2\nRazlika: -10\n");
    EXPECT_EQ(exercise.text[3].error, "Neispravan unos.\n");
    EXPECT_EQ(exercise.text[3].status, 1);
    ASSERT_EQ(exercise.screen.size(), 1u);
    const cases::ScreenCase &typed = exercise.screen[0];
    ASSERT_TRUE(typed.recorded) << after;
    ASSERT_EQ(typed.steps.size(), 3u);
    EXPECT_EQ(typed.steps[0].then, cases::Then::reads_line);
    EXPECT_EQ(typed.steps[1].rows,
              (std::vector<std::string>{"Unesi dva broja: 3 2", "Zbroj: 5", "Razlika: 1"}));
    EXPECT_EQ(typed.steps[1].then, cases::Then::waits_for_key);
    EXPECT_EQ(typed.steps[2].then, cases::Then::ends);
    // The cursor after the prompt, then below the last line, where the program ends too.
    std::vector<std::pair<int, int>> cursors;
    for (const cases::Step &step : typed.steps)
        cursors.emplace_back(step.cursor_row, step.cursor_column);
    EXPECT_EQ(cursors, (std::vector<std::pair<int, int>>{{0, 17}, {3, 0}, {3, 0}})) << after;
    EXPECT_EQ(typed.bytes, "Unesi dva broja: 3 2\r\nZbroj: 5\r\nRazlika: 1\r\n");

    // Recorded again, nothing changes.
    Finished again = record();
    EXPECT_EQ(again.exit.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(read_file(file), after);

    std::vector<std::string> correct = {"--cases", cases_folder, "--level", "full",
                                        teacher + "/correct/sum-difference.cpp"};
    Checked passed = check(scratch, correct);
    EXPECT_EQ(passed.exit.status, 0) << shown(correct, passed);
    EXPECT_NE(passed.report.find("\nsum-difference       ok   5/5 passed, 6/6 points\n"),
              std::string::npos)
        << shown(correct, passed);
    // Its screen case waits for rows that never come: a second is enough.
    std::vector<std::string> wrong = {"--cases",
                                      cases_folder,
                                      "--level",
                                      "full",
                                      "--timeout",
                                      "1",
                                      teacher + "/wrong/sum-difference.c"};
    Checked failed = check(scratch, wrong);
    EXPECT_EQ(failed.exit.status, 1) << shown(wrong, failed);
    EXPECT_NE(failed.report.find("\nsum-difference       FAIL 1/5 passed, 1/6 points\n"),
              std::string::npos)
        << shown(wrong, failed);
    for (const char *name : {"small", "negative", "no_number", "typed"})
        EXPECT_NE(failed.report.find(std::string("  FAIL ") + name + " ("), std::string::npos)
            << name << "\n"
            << shown(wrong, failed);
}

// Fifteen learners, each handing in the slowest literal solutions of the prime listings (every
// divisor up to n tried, no early exit), checked at -j the number of processors of this machine:
// all pass, as each does alone. An exercise-level case that keeps such a solution busy for
// seconds fails them once they run side by side on a loaded machine (2147483645 did: four
// seconds each, against a limit of five).
TEST(ClassMode, SlowestLiteralSolutionsPassAtFullParallelism)
{
    Scratch scratch;
    fs::path klass = fs::path(scratch.path()) / "class";
    const std::vector<std::string> slowest = {"primes-while/to-n.c", "primes-do-while/to-n.cpp"};
    Table wanted;
    for (int n = 1; n <= 15; ++n) {
        std::string learner = "learner" + std::to_string(n);
        fs::create_directories(klass / learner);
        for (const std::string &variant : slowest) {
            fs::path file(variant);
            std::string exercise = file.parent_path().string();
            fs::copy_file(fs::path(learners) / "variants" / file,
                          klass / learner / (exercise + file.extension().string()));
            wanted[learner][exercise] = "passed";
        }
    }
    std::string csv = scratch.path() + "/class.csv";
    std::string jobs = std::to_string(std::max(1U, std::thread::hardware_concurrency()));
    std::vector<std::string> arguments = {"--class", klass.string(), "--csv", csv, "-j", jobs};
    Checked checked = check(scratch, arguments, std::chrono::seconds(150));
    std::string why = shown(arguments, checked);
    EXPECT_EQ(checked.exit.status, 0) << why;
    // The two exercises' columns; the others are all missing.
    Table got;
    for (const auto &[learner, row] : consumers::csv(csv))
        for (const std::string &variant : slowest) {
            std::string exercise = fs::path(variant).parent_path().string();
            auto cell = row.find(exercise);
            got[learner][exercise] = cell == row.end() ? "(no column)" : cell->second;
        }
    EXPECT_EQ(got, wanted) << why;
}

// The program `name` on the PATH, or empty.
std::string on_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return "";
}

// With ccache on the PATH, a solution checked again unchanged is compiled from the cache: the
// compile and the link are separate runs, as ccache caches no link.
TEST(CompileCache, AnUnchangedSourceComesFromTheCache)
{
    std::string ccache = on_path("ccache");
    if (ccache.empty())
        GTEST_SKIP() << "no ccache on the PATH";
    Scratch scratch;
    std::string cache = "CCACHE_DIR=" + scratch.path() + "/ccache";
    std::vector<std::string> arguments = {learners + "/correct-scanf/circle.c"};
    for (int round = 0; round < 2; ++round) {
        Checked checked = check(scratch, arguments, std::chrono::seconds(120), {cache});
        ASSERT_EQ(checked.exit.status, 0) << shown(arguments, checked);
    }
    Finished stats = run_process({.command = {"env", cache, ccache, "--print-stats"}});
    std::map<std::string, std::string> counts;
    std::istringstream lines(stats.out);
    for (std::string name, value; lines >> name >> value;)
        counts[name] = value;
    EXPECT_EQ(counts["direct_cache_hit"], "1") << stats.out;
    EXPECT_EQ(counts["cache_miss"], "1") << stats.out;
}

// A compiler outside the system's folders (--compiler with a path of its own) is seen by its
// walled compile with its folders, as it is outside them.
TEST(CompileCache, ACompilerOfItsOwnFolder)
{
    std::string cc = on_path("cc");
    if (cc.empty())
        GTEST_SKIP() << "no cc on the PATH";
    Scratch scratch;
    fs::create_directories(scratch.path() + "/compiler/bin");
    fs::create_symlink(fs::canonical(cc), scratch.path() + "/compiler/bin/cc");
    std::vector<std::string> arguments = {"--compiler", scratch.path() + "/compiler/bin/cc",
                                          learners + "/correct-scanf/circle.c"};
    Checked checked = check(scratch, arguments);
    EXPECT_EQ(checked.exit.status, 0) << shown(arguments, checked);
}

} // namespace
