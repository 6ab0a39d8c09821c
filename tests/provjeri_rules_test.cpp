// provjeri's rules of judging and building, end to end through its command line, so that they
// hold whatever runs the processes: a case that expects a signal, a Windows program's line ends
// on both of its streams, the bytes written to a terminal compared for native programs alone,
// TERM as a program sees it, the processor limit under a launcher, and what becomes of a source
// with stand-in compilers and compile caches (small scripts that answer as a row says, or make a
// program that prints the command that built it, or what the cache was given). The
// programs are shell scripts, and the exercises a teacher's own, in a folder of the test's.
#include "files.h"
#include "process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder with the exercises of a row (cases/NAME.txt) and its solutions beside them.
class Check {
public:
    Check() { fs::create_directory(folder_.path() + "/cases"); }

    // The exercise NAME: a description, then `cases`.
    void exercise(const std::string &name, const std::string &cases) const
    {
        folder_.add("cases/" + name + ".txt", "description \"A row's own.\"\n\n" + cases, false);
    }
    std::string add(const std::string &name, const std::string &text, bool program = true) const
    {
        return folder_.add(name, text, program);
    }
    const std::string &path() const { return folder_.path(); }

    // provjeri on the folder's exercises alone, run in the folder with `environment` added to the
    // test's own. TERM is one a case's program must not see: it gets its own. Wine's prefix and
    // debug channels, which the Windows legs set, are a row's to give.
    Finished run(const std::vector<std::string> &arguments,
                 const std::vector<std::string> &environment = {})
    {
        command_ = {"env", "-u", "WINEPREFIX", "-u", "WINEDEBUG", "-C", folder_.path()};
        command_.insert(command_.end(), environment.begin(), environment.end());
        command_.insert(command_.end(), {PROVJERI, "--only-cases", "cases"});
        command_.insert(command_.end(), arguments.begin(), arguments.end());
        Finished done = run_process({.command = command_, .environment = {"TERM=vt100"}},
                                    {.limit = std::chrono::minutes(2)});
        shown_ = describe(done.exit) + "\nreport:\n" + visible(done.out, 8000) +
                 "\nstandard error:\n" + visible(done.err, 4000);
        return done;
    }
    // The last run, for a failure's message: its command, how it ended, what it wrote.
    std::string shown() const
    {
        std::string command;
        for (const std::string &word : command_)
            command += word + " ";
        return command + "\n" + shown_;
    }

private:
    TempFolder folder_;
    std::vector<std::string> command_;
    std::string shown_;
};

// One check of one solution: its exercise's cases, the solution's file and program, provjeri's
// arguments besides, whether it passes, and what the report must say when it does not.
struct Judged {
    const char *name;
    std::string cases;
    std::string file;
    std::string program;
    bool passes;
    std::string said = {};
    std::vector<std::string> arguments = {};
    std::vector<std::string> environment = {}; // provjeri's own, besides the test's
};

void PrintTo(const Judged &row, std::ostream *os)
{
    *os << row.file << ": " << visible(row.program);
}

const std::string ends_by_sigterm = "text ends full\n    signal SIGTERM\n";
// Both streams and the status, as a case of the full level says them.
const std::string two_lines = "text lines full\n    output \"1\\n2\\n\"\n    error \"Greska.\\n\"\n"
                              "    status 1\n";
// A screen whose bytes this build's programs would write as "ab".
const std::string drawn =
    "screen drawn exercise\n    step\n        row \"ab\"\n        cursor 0 2\n"
    "        then ends\n    bytes \"ab\"\n";
const std::string busy = "text busy full\n    output \"x\"\n";

const Judged judged[] = {
    // A case that expects a signal passes on that signal alone.
    {"by_the_signal_expected", ends_by_sigterm, "ends", script("kill -TERM $$"), true},
    {"exit_status_0_for_a_signal", ends_by_sigterm, "ends", script("exit 0"), false,
     "exit status 0, where the signal SIGTERM"},
    {"another_signal", ends_by_sigterm, "ends", script("kill -SEGV $$"), false,
     "ended by the signal SIGSEGV"},
    {"the_status_of_the_signals_number", ends_by_sigterm, "ends", script("exit 15"), false,
     "exit status 15, where the signal SIGTERM"},
    {"a_signal_for_a_status", "text ends full\n    status 15\n", "ends", script("kill -TERM $$"),
     false, "ended by the signal SIGTERM"},
    // "\r\n" is read as "\n" on both streams of a Windows program, and on neither of a native
    // one; a lone "\r" is kept. A launcher that is not Wine makes no program a Windows one.
    {"windows_line_ends_on_both_streams", two_lines, "lines.exe",
     script("printf '1\\r\\n2\\r\\n'; printf 'Greska.\\r\\n' >&2; exit 1"), true},
    // A Windows program is one by its extension, in any letter case.
    {"windows_line_ends_of_an_exe_in_capitals", two_lines, "lines.EXE",
     script("printf '1\\r\\n2\\r\\n'; printf 'Greska.\\r\\n' >&2; exit 1"), true},
    {"windows_line_ends_on_standard_error", two_lines, "lines.exe",
     script("printf '1\\n2\\n'; printf 'Greska.\\r\\n' >&2; exit 1"), true},
    {"native_line_ends_on_standard_output", two_lines, "lines",
     script("printf '1\\r\\n2\\r\\n'; printf 'Greska.\\n' >&2; exit 1"), false,
     "lines end in \"\\r\\n\""},
    {"native_line_ends_on_standard_error", two_lines, "lines",
     script("printf '1\\n2\\n'; printf 'Greska.\\r\\n' >&2; exit 1"), false,
     "got:      \"Greska.\\r\\n\""},
    {"launcher_line_ends", two_lines, "lines",
     script("printf '1\\r\\n2\\r\\n'; printf 'Greska.\\r\\n' >&2; exit 1"), false,
     "lines end in \"\\r\\n\"", std::vector<std::string>{"--launcher", "env"}},
    {"windows_lone_cr_is_no_line_break", two_lines, "lines.exe",
     script("printf '1\\r2\\r\\n'; printf 'Greska.\\r\\n' >&2; exit 1"), false,
     "got:      \"1\\r2\\n\""},
    {"windows_lone_cr_is_not_dropped", "text lines full\n    output \"12\\n\"\n", "lines.exe",
     script("printf '1\\r2\\r\\n'"), false, "got:      \"1\\r2\\n\""},
    {"windows_lone_cr_on_standard_error", two_lines, "lines.exe",
     script("printf '1\\r\\n2\\r\\n'; printf 'Greska.\\r' >&2; exit 1"), false,
     "got:      \"Greska.\\r\""},
    // The bytes written to a terminal are compared for a native program only: one under a
    // launcher, or a Windows one, is judged by its screen alone.
    {"native_bytes_as_written", drawn, "drawn", script("printf ab"), true},
    {"native_bytes_of_the_same_screen", drawn, "drawn", script("printf 'xb\\rab'"), false,
     "the bytes written to the terminal differ"},
    {"windows_bytes_of_the_same_screen", drawn, "drawn.exe", script("printf 'xb\\rab'"), true},
    {"launcher_bytes_of_the_same_screen", drawn, "drawn", script("printf 'xb\\rab'"), true, "",
     std::vector<std::string>{"--launcher", "env"}},
    // A screen case that ends ends with status 0 (native_bytes_as_written), as a recorded one
    // does.
    {"screen_ends_with_another_status", drawn, "drawn", script("printf ab; exit 3"), false,
     "    it should end with status 0\n    it ended with exit status 3\n"},
    {"screen_ends_by_a_signal", drawn, "drawn", script("printf ab; kill -TERM $$"), false,
     "    it should end with status 0\n    ended by the signal SIGTERM"},
    // A step's rows may be whole before the line break that puts the cursor below them: the
    // screen is judged once both are as the step says, not at the first sight of its rows (the
    // pause makes the moment between them one a check cannot miss).
    {"cursor_moved_after_the_rows",
     "screen menu exercise\n    step\n        row \"1 - Pozdrav\"\n        row \"2 - Izlaz\"\n"
     "        cursor 2 0\n        then ends\n",
     "menu", script("printf '1 - Pozdrav\\n2 - Izlaz'; sleep 0.5; printf '\\n'"), true},
    // Under a launcher a program may use six times the processor time --timeout and a case's
    // own timeout give it (Wine starts slowly, qemu emulates).
    {"launcher_times_the_timeout", busy, "busy", script("while :; do :; done"), false,
     "used more than 0.6 s of processor time: stopped",
     std::vector<std::string>{"--launcher", "env", "--timeout", "0.1"}},
    {"launcher_times_a_cases_timeout", busy + "    timeout 0.15\n", "busy",
     script("while :; do :; done"), false, "used more than 0.9 s of processor time: stopped",
     std::vector<std::string>{"--launcher", "env"}},
    // Each stream may carry 1 MiB: all of it is compared, and a byte more stops the program.
    {"writes_its_output_limit", "text big full\n    output \"" + std::string(1 << 20, 'x') + "\"\n",
     "big", script("head -c 1048576 /dev/zero | tr '\\0' x"), true},
    {"writes_past_its_output_limit",
     "text big full\n    output \"" + std::string(1 << 20, 'x') + "\"\n", "big",
     script("head -c 1048577 /dev/zero | tr '\\0' x"), false, "wrote more than 1 MiB"},
    // -j 2 runs two cases at once: each waits until the other has started (a file beside the
    // program, which runs unwalled to see it), and both pass.
    {"two_cases_at_once",
     "text first full\n    input \"a b\\n\"\n    output \"met\"\n\n"
     "text second full\n    input \"b a\\n\"\n    output \"met\"\n",
     "meet",
     script("read me other\nhere=$(dirname \"$0\")\n: >\"$here/$me\"\n"
            "while [ ! -e \"$here/$other\" ]; do sleep 0.01; done\nprintf met"),
     true, "", std::vector<std::string>{"--isolation", "off", "-j", "2"}},
    // The processes a program starts are held to twice its processor limit's whole seconds (the
    // program's own process is stopped at the limit itself): 0.5 s gives 2 s, and SIGKILL a
    // second later.
    {"children_held_to_twice_the_processor_limit", "text limits full\n    output \"2\\n3\\n\"\n",
     "limits", script("ulimit -t; ulimit -H -t"), true, "",
     std::vector<std::string>{"--timeout", "0.5"}},
    // Under a launcher a program's data is limited, not its address space, of which Wine and
    // qemu reserve far more than they use: 3 GiB mapped read-only, never touched, is no data.
    {"launcher_reserves_address_space", busy, "busy",
     script("/usr/bin/python3 -c 'import mmap; mmap.mmap(-1, 3 << 30, prot=mmap.PROT_READ)' && "
            "printf x"),
     true, "", std::vector<std::string>{"--launcher", "env"}},
    // TERM is the checker's, whatever provjeri's own is: dumb on pipes, xterm at a terminal.
    {"term_on_pipes_and_at_a_terminal",
     "text on_pipes exercise\n    output \"dumb\"\n\n"
     "screen at_a_terminal exercise\n    step\n        row \"xterm\"\n        cursor 0 5\n"
     "        then ends\n",
     "term", script("printf %s \"$TERM\""), true},
    // A native program's environment is the checker's own few variables; one under a launcher
    // gets besides what the launcher needs of provjeri's (Wine's and qemu's, the display), Wine
    // quiet and its prefix in provjeri's home unless they are given.
    {"native_environment",
     "text env exercise\n    output \"||\"\n",
     "env",
     script("printf '%s|%s|%s' \"$WINESERVER\" \"$DISPLAY\" \"$WINEDEBUG\""),
     true,
     "",
     {},
     {"WINESERVER=/w/server", "DISPLAY=:7"}},
    {"launcher_environment",
     "text env exercise\n    output \"/w/server|/q|:7|/run/7||-all|/home/u/.wine\"\n",
     "env",
     script("printf '%s|%s|%s|%s|%s|%s|%s' \"$WINESERVER\" \"$QEMU_LD_PREFIX\" \"$DISPLAY\" "
            "\"$XDG_RUNTIME_DIR\" \"$DISPLAYS\" \"$WINEDEBUG\" \"$WINEPREFIX\""),
     true,
     "",
     {"--launcher", "env"},
     {"WINESERVER=/w/server", "QEMU_LD_PREFIX=/q", "DISPLAY=:7", "XDG_RUNTIME_DIR=/run/7",
      "DISPLAYS=no", "HOME=/home/u"}},
    {"launcher_environment_as_given",
     "text env exercise\n    output \"warn+all|/p\"\n",
     "env",
     script("printf '%s|%s' \"$WINEDEBUG\" \"$WINEPREFIX\""),
     true,
     "",
     {"--launcher", "env"},
     {"WINEDEBUG=warn+all", "WINEPREFIX=/p", "HOME=/home/u"}},
};

class Judging : public testing::TestWithParam<Judged> {};

TEST_P(Judging, PassesOrFailsAsTheRuleSays)
{
    const Judged &row = GetParam();
    Check check;
    check.exercise(fs::path(row.file).stem().string(), row.cases);
    check.add(row.file, row.program);
    std::vector<std::string> arguments = row.arguments;
    arguments.insert(arguments.end(), {"--level", "full", row.file});
    Finished done = check.run(arguments, row.environment);
    EXPECT_EQ(done.exit.status, row.passes ? 0 : 1) << check.shown();
    EXPECT_NE(done.out.find(row.said), std::string::npos)
        << "the report should say: " << row.said << "\n"
        << check.shown();
}

INSTANTIATE_TEST_SUITE_P(Rows, Judging, testing::ValuesIn(judged),
                         [](const testing::TestParamInfo<Judged> &param) {
                             return std::string(param.param.name);
                         });

// The exercise the stand-in compilers build for, and a learner's source of it: provjeri reads
// the source's lines for the compiler's warnings, and nothing compiles it.
const char says_x[] = "text says exercise\n    output \"x\"\n";
const char source[] = "int main(void) {\n    if (broj = 1)\n        return 0;\n}\n";

// The start of every stand-in compiler: the program to make ($out) and the source ($source).
const std::string stand_in = "out= prev= source=\n"
                             "for word in \"$@\"; do\n"
                             "    [ \"$prev\" = -o ] && out=$word\n"
                             "    case $word in *.c | *.cpp | *.CPP) source=$word ;; esac\n"
                             "    prev=$word\n"
                             "done\n";

// A stand-in compiler's lines that make a program printing `text`.
std::string makes_one_printing(const std::string &text)
{
    return "printf '#!/bin/sh\\nprintf " + text + "\\n' >\"$out\" && chmod +x \"$out\"";
}

// A compiler that answers as a row says, and what provjeri makes of it.
struct Compiled {
    const char *name;
    std::string compiler; // after `stand_in`
    int status;           // provjeri's
    std::vector<std::string> said;
    std::vector<std::string> said_on_standard_error = {};
    std::vector<std::string> not_said = {};  // in the report
    std::vector<std::string> arguments = {}; // provjeri's, besides the compiler and the source
    std::string cases = says_x;
};

void PrintTo(const Compiled &row, std::ostream *os)
{
    *os << row.name;
}

const std::string parentheses_warning = "echo \"$source:2:14: warning: suggest parentheses around "
                                        "assignment used as truth value [-Wparentheses]\"\n";

// A stand-in's line that warns, at `where` (a line of the source, or another file's), with
// GCC's words.
std::string warning_at(const std::string &where, const std::string &words)
{
    return "echo \"" + where + ": warning: " + words + "\"\n";
}

// The report as JSON, where a hint is a string of its own, unwrapped.
const std::vector<std::string> json = {"--format", "json"};

const std::string format_warning = "format '%d' expects argument of type 'int *', but argument 2 "
                                   "has type ";

const Compiled compiled[] = {
    // GCC's status for an internal error; the hint that its words give is given.
    {"exits_4",
     "echo \"$source:1:10: fatal error: windows.h: No such file or directory\"; exit 4",
     2,
     {"does not compile:", "fatal error: windows.h: No such file or directory",
      "hint: windows.h is Windows' own header"}},
    {"killed_by_a_signal",
     "echo 'cc1: out of memory allocating 65536 bytes'; kill -KILL $$",
     2,
     {"the compiler was stopped at a limit of its memory, time or output",
      "cc1: out of memory allocating 65536 bytes"}},
    // Warnings are no failure: shown, and beside each failed case with the line they are at.
    {"warns_and_builds_what_fails",
     parentheses_warning + makes_one_printing("y"),
     1,
     {"the compiler warned at line 2, `if (broj = 1)`", "= assigns a value, == compares two"},
     {"the compiler warns:", "suggest parentheses around assignment"}},
    // Of the warnings of what is not used, only a value's may explain a failure (x == 1; for
    // x = 1;).
    {"warns_of_a_value_unused",
     "echo \"$source:2:14: warning: statement has no effect [-Wunused-value]\"\n" +
         makes_one_printing("y"),
     1,
     {"the compiler warned at line 2, `if (broj = 1)`: statement has no effect"}},
    {"warns_of_a_variable_unused",
     "echo \"$source:2:9: warning: unused variable 'x' [-Wunused-variable]\"\n" +
         makes_one_printing("y"),
     1,
     {},
     {"the compiler warns:", "unused variable 'x'"},
     {"the compiler warned at line"}},
    // What a compiler says is shown as a person reads it: its first twenty lines (and "..." for
    // the rest), each cut at 200 characters, control bytes and bytes past ASCII as '?'.
    {"says_more_than_twenty_lines",
     "i=0; while [ $i -lt 23 ]; do i=$((i + 1)); echo \"line $i said\"; done; exit 1",
     2,
     {"\n    line 1 said\n", "\n    line 20 said\n    ...\n"},
     {},
     {"line 21 said"}},
    {"says_a_long_line",
     "printf 'long %0300d\\n' 0; exit 1",
     2,
     {"\n    long " + std::string(195, '0') + "...\n"},
     {},
     {std::string(196, '0')}},
    {"says_a_line_of_the_whole_width",
     "printf 'long %0195d\\n' 0; exit 1",
     2,
     {"\n    long " + std::string(195, '0') + "\n"},
     {},
     {"0..."}},
    {"says_control_bytes", "printf 'a\\177b\\033[2Jc\\001d\\n'; exit 1", 2, {"\n    a?b?[2Jc?d\n"}},
    // Clang's words for a missing windows.h give the same hint as GCC's.
    {"clang_finds_no_windows_h",
     "echo \"$source:1:10: fatal error: 'windows.h' file not found\"; exit 1",
     2,
     {"does not compile:", "hint: windows.h is Windows' own header"}},
    // A warning in another file (a header of the learner's) is at no line of the source.
    {"warns_in_another_file",
     warning_at("$(dirname \"$source\")/says.h:2:14",
                "suggest parentheses around assignment used as truth value [-Wparentheses]") +
         makes_one_printing("y"),
     1,
     {},
     {"the compiler warns:", "says.h:2:14"},
     {"the compiler warned at line"}},
    // At most three warnings beside a failed case, the first three.
    {"warns_four_times",
     warning_at("$source:1:1", "first [-Wparentheses]") +
         warning_at("$source:2:1", "second [-Wparentheses]") +
         warning_at("$source:3:1", "third [-Wparentheses]") +
         warning_at("$source:4:1", "fourth [-Wparentheses]") + makes_one_printing("y"),
     1,
     {"\"the compiler warned at line 1, `int main(void) {`: first [-Wparentheses]\"",
      "\"the compiler warned at line 3, `return 0;`: third [-Wparentheses]\""},
     {},
     {"fourth"},
     json},
    // A scanf given the value where its address belongs, and not a pointer of another type.
    {"scanf_given_a_value",
     warning_at("$source:2:14", format_warning + "'int' [-Wformat=]") + makes_one_printing("y"),
     1,
     {"has type 'int' [-Wformat=] (scanf stores what it reads at the address it is given: &x, "
      "not x)"},
     {},
     {},
     json},
    {"scanf_given_a_pointer_of_another_type",
     warning_at("$source:2:14", format_warning + "'char *' [-Wformat=]") + makes_one_printing("y"),
     1,
     {"the compiler warned at line 2, `if (broj = 1)`: " + format_warning + "'char *'"},
     {},
     {"&x, not x"},
     json},
    // void main is named as what it is, not as a warning at a line.
    {"warns_of_void_main",
     warning_at("$source:1:6", "return type of 'main' is not 'int' [-Wmain]") +
         makes_one_printing("y"),
     1,
     {"\"Visual Studio accepts void main; C and C++ want int main, which returns 0 (with void "
      "main the exit status is whatever was left behind)\""},
     {},
     {"the compiler warned at line 1"},
     json},
    // The warnings are hints beside the failed cases, not beside one that did not run.
    {"warns_beside_failed_cases_alone",
     parentheses_warning + makes_one_printing("y"),
     1,
     {"\"verdict\": \"skipped\"", "\"hints\": []", "= assigns a value, == compares two"},
     {},
     {},
     json,
     std::string(says_x) + "\ntext not_written_yet exercise\n    input \"1\\n\"\n"},
    {"warns_and_builds_what_passes",
     parentheses_warning + makes_one_printing("x"),
     0,
     {},
     {"the compiler warns:", "suggest parentheses around assignment"}},
};

class CompilerStatus : public testing::TestWithParam<Compiled> {};

TEST_P(CompilerStatus, SaysWhatCameOfTheSource)
{
    const Compiled &row = GetParam();
    Check check;
    check.exercise("says", row.cases);
    check.add("says.c", source, false);
    fs::create_directory(check.path() + "/stand-in");
    std::string compiler = check.add("stand-in/cc", script(stand_in + row.compiler));
    std::vector<std::string> arguments = row.arguments;
    arguments.insert(arguments.end(), {"--compiler", compiler, "says.c"});
    // A stand-in is no compiler that a compile cache could drive.
    Finished done = check.run(arguments, {"CCACHE_DISABLE=1"});
    EXPECT_EQ(done.exit.status, row.status) << check.shown();
    for (const std::string &said : row.said)
        EXPECT_NE(done.out.find(said), std::string::npos)
            << "the report should say: " << said << "\n"
            << check.shown();
    for (const std::string &said : row.said_on_standard_error)
        EXPECT_NE(done.err.find(said), std::string::npos)
            << "standard error should say: " << said << "\n"
            << check.shown();
    for (const std::string &unsaid : row.not_said)
        EXPECT_EQ(done.out.find(unsaid), std::string::npos)
            << "the report should not say: " << unsaid << "\n"
            << check.shown();
}

INSTANTIATE_TEST_SUITE_P(Rows, CompilerStatus, testing::ValuesIn(compiled),
                         [](const testing::TestParamInfo<Compiled> &param) {
                             return std::string(param.param.name);
                         });

TEST(CompilerStatus, ThatCannotStart)
{
    Check check;
    check.exercise("says", says_x);
    check.add("says.c", source, false);
    Finished done = check.run({"--compiler", check.path() + "/no-such-cc", "says.c"});
    EXPECT_EQ(done.exit.status, 2) << check.shown();
    EXPECT_NE(done.out.find("the compiler cannot be started"), std::string::npos) << check.shown();
}

// A --compiler that names no program that could run (a file without the right to run, a
// folder) is said to be none, before anything is started.
struct Unstartable {
    const char *name;
    const char *compiler; // in the test's folder
};

void PrintTo(const Unstartable &row, std::ostream *os)
{
    *os << row.name;
}

const Unstartable unstartable[] = {
    {"not_allowed_to_run", "stand-in/cc"},
    {"a_folder", "stand-in"},
};

class CompilerNamed : public testing::TestWithParam<Unstartable> {};

TEST_P(CompilerNamed, ThatIsNoProgram)
{
    const Unstartable &row = GetParam();
    Check check;
    check.exercise("says", says_x);
    check.add("says.c", source, false);
    fs::create_directory(check.path() + "/stand-in");
    check.add("stand-in/cc", script(stand_in + makes_one_printing("x")), false);
    std::string compiler = check.path() + "/" + row.compiler;
    Finished done = check.run({"--compiler", compiler, "says.c"}, {"CCACHE_DISABLE=1"});
    EXPECT_EQ(done.exit.status, 2) << check.shown();
    EXPECT_NE(
        done.out.find("the compiler cannot be started: " + compiler + " is not a program here\n"),
        std::string::npos)
        << check.shown();
}

INSTANTIATE_TEST_SUITE_P(Rows, CompilerNamed, testing::ValuesIn(unstartable),
                         [](const testing::TestParamInfo<Unstartable> &param) {
                             return std::string(param.param.name);
                         });

// A program that cannot be started is the exercise's error, with why: one for another system
// (a Windows program, without --launcher wine) says how it would run, one whose interpreter is
// not there says only that.
struct Unstarted {
    const char *name;
    std::string bytes; // the program given
    std::string said;
    std::string not_said;
};

void PrintTo(const Unstarted &row, std::ostream *os)
{
    *os << row.name;
}

const std::string needs_wine = "(a program for another system: a Windows program needs "
                               "--launcher wine)";

const Unstarted unstarted[] = {
    {"a_windows_program", std::string("MZ\x90\0\3\0\0\0\4\0", 10),
     ": Exec format error " + needs_wine, "No such file"},
    {"a_script_without_its_interpreter", "#!/nonexistent/sh\nexit 0\n",
     ": No such file or directory\n", needs_wine},
};

class ProgramThatCannotStart : public testing::TestWithParam<Unstarted> {};

TEST_P(ProgramThatCannotStart, IsTheExercisesErrorWithWhy)
{
    const Unstarted &row = GetParam();
    Check check;
    check.exercise("says", says_x);
    std::string program = check.add("says", row.bytes);
    Finished done = check.run({"says"});
    EXPECT_EQ(done.exit.status, 2) << check.shown();
    EXPECT_NE(done.out.find("    cannot run " + program + row.said), std::string::npos)
        << check.shown();
    EXPECT_EQ(done.out.find(row.not_said), std::string::npos) << check.shown();
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramThatCannotStart, testing::ValuesIn(unstarted),
                         [](const testing::TestParamInfo<Unstarted> &param) {
                             return std::string(param.param.name);
                         });

// The command a source is built with: the compiler (--compiler's words, or the one for its
// language on the PATH), the flags provjeri adds (optimised, the usual warnings, the Windows
// calls' header, no floating-point flags), the language said where the compiler would take it
// for another, the libraries, the program. Each word is shown by its last path component.
struct Command {
    const char *name;
    const char *file;
    std::string compiler; // --compiler's words, with STAND for the stand-ins' folder; empty: none
    std::vector<std::string> words;
    // A folder before the stand-ins' on the PATH holds a cc and a c++ that cannot be run (not
    // executable): a search of the PATH passes them over.
    bool past_unrunnable = false;
    // The stand-ins are in the folder provjeri runs in, which an empty entry of the PATH names.
    bool in_the_working_folder = false;
};

void PrintTo(const Command &row, std::ostream *os)
{
    *os << row.name;
}

const std::vector<std::string> added = {"-O2",     "-Wall",    "-I",
                                        "include", "-include", "provjeri_compat.h"};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string> &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Command commands[] = {
    {"cpp_by_the_path", "says.cpp", "",
     joined({{"c++"}, added, {"says.cpp", "libconio.a", "-o", "says"}})},
    {"c_by_the_path", "says.c", "",
     joined({{"cc"}, added, {"says.c", "libconio.a", "-lm", "-o", "says"}})},
    {"cpp_by_the_path_past_one_that_cannot_run", "says.cpp", "",
     joined({{"c++"}, added, {"says.cpp", "libconio.a", "-o", "says"}}), true},
    // A C++ compiler given by --compiler compiles a C source as C.
    {"c_by_a_cpp_compiler_given", "says.c", "STAND/c++",
     joined(
         {{"c++"}, added, {"-x", "c", "says.c", "-x", "none", "libconio.a", "-lm", "-o", "says"}})},
    {"cpp_by_a_cpp_compiler_given", "says.cpp", "STAND/c++",
     joined({{"c++"}, added, {"says.cpp", "libconio.a", "-o", "says"}})},
    {"words_of_the_compiler_given", "says.c", "STAND/c++ -pipe -m64",
     joined({{"c++", "-pipe", "-m64"},
             added,
             {"-x", "c", "says.c", "-x", "none", "libconio.a", "-lm", "-o", "says"}})},
    // GCC takes .C for C++ and knows no .CPP: the language is said.
    {"cpp_with_an_extension_in_capitals", "says.CPP", "",
     joined({{"c++"}, added, {"-x", "c++", "says.CPP", "-x", "none", "libconio.a", "-o", "says"}})},
    {"c_with_an_extension_in_capitals", "says.C", "",
     joined(
         {{"cc"}, added, {"-x", "c", "says.C", "-x", "none", "libconio.a", "-lm", "-o", "says"}})},
    {"cpp_by_an_empty_entry_of_the_path", "says.cpp", "",
     joined({{"c++"}, added, {"says.cpp", "libconio.a", "-o", "says"}}), false, true},
};

class BuildCommand : public testing::TestWithParam<Command> {};

TEST_P(BuildCommand, IsTheCompilersWithWhatProvjeriAdds)
{
    const Command &row = GetParam();
    Check check;
    check.exercise("says", says_x);
    check.add(row.file, source, false);
    // Each stand-in makes a program that prints the command that made it, a word a line.
    std::string records = script(stand_in + "{\n"
                                            "    echo '#!/bin/sh'\n"
                                            "    echo \"cat <<'WORDS'\"\n"
                                            "    printf '%s\\n' \"$0\" \"$@\"\n"
                                            "    echo WORDS\n"
                                            "} >\"$out\" && chmod +x \"$out\"");
    std::string stand_ins = row.in_the_working_folder ? "" : "stand-in/";
    fs::create_directory(check.path() + "/stand-in");
    check.add(stand_ins + "cc", records);
    check.add(stand_ins + "c++", records);
    std::vector<std::string> arguments;
    std::vector<std::string> environment = {"CCACHE_DISABLE=1"};
    if (row.compiler.empty()) {
        const char *path = std::getenv("PATH");
        std::string before;
        if (row.past_unrunnable) {
            fs::create_directory(check.path() + "/unrunnable");
            check.add("unrunnable/cc", records, false);
            check.add("unrunnable/c++", records, false);
            before = check.path() + "/unrunnable:";
        }
        // A walled compile of a checker run as root runs as nobody, who must enter the folder.
        if (row.in_the_working_folder) {
            before += ":";
            fs::permissions(check.path(), fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add);
        }
        environment.push_back("PATH=" + before + check.path() + "/stand-in:" + (path ? path : ""));
    } else {
        std::string compiler = row.compiler;
        compiler.replace(0, 5, check.path() + "/stand-in");
        arguments = {"--compiler", compiler};
    }
    arguments.push_back(row.file);
    Finished done = check.run(arguments, environment);
    EXPECT_EQ(done.exit.status, 1) << check.shown();
    std::istringstream printed(read_file(check.path() + "/provjeri-out/says/says/got"));
    std::vector<std::string> words;
    for (std::string word; std::getline(printed, word);)
        words.push_back(fs::path(word).filename().string());
    EXPECT_EQ(words, row.words) << check.shown();
}

INSTANTIATE_TEST_SUITE_P(Rows, BuildCommand, testing::ValuesIn(commands),
                         [](const testing::TestParamInfo<Command> &param) {
                             return std::string(param.param.name);
                         });

// A compile cache on the PATH is given its folder: provjeri's own, in which every entry is made
// writable by every run (walled compiles may run as another user than unwalled ones), or the
// one CCACHE_DIR names, the user's, left as the user's own umask makes it.
struct Cached {
    const char *name;
    std::string cache_dir;         // CCACHE_DIR; FOLDER for the test's folder
    std::vector<std::string> seen; // by the cache, FOLDER for the test's folder
};

void PrintTo(const Cached &row, std::ostream *os)
{
    *os << row.name;
}

const Cached cached[] = {
    {"provjeri_s_own_folder", "", {"CCACHE_DIR=FOLDER/xdg/provjeri/ccache", "CCACHE_UMASK=000"}},
    {"the_user_s_folder", "FOLDER/mine", {"CCACHE_DIR=FOLDER/mine", "CCACHE_UMASK=(none)"}},
};

class CompileCache : public testing::TestWithParam<Cached> {};

TEST_P(CompileCache, HasItsFolder)
{
    const Cached &row = GetParam();
    Check check;
    auto in_folder = [&](std::string text) {
        if (text.find("FOLDER") != std::string::npos)
            text.replace(text.find("FOLDER"), 6, check.path());
        return text;
    };
    check.exercise("says", says_x);
    check.add("says.c", source, false);
    fs::create_directory(check.path() + "/stand-in");
    // The cache's stand-in makes an object that is a program printing what the cache was
    // given; the compiler's stand-in links it by copying it.
    check.add("stand-in/ccache", script("out= prev=\n"
                                        "for word in \"$@\"; do\n"
                                        "    [ \"$prev\" = -o ] && out=$word\n"
                                        "    prev=$word\n"
                                        "done\n"
                                        "{\n"
                                        "    echo '#!/bin/sh'\n"
                                        "    echo \"cat <<'SEEN'\"\n"
                                        "    echo \"CCACHE_DIR=$CCACHE_DIR\"\n"
                                        "    echo \"CCACHE_UMASK=${CCACHE_UMASK:-(none)}\"\n"
                                        "    echo SEEN\n"
                                        "} >\"$out\""));
    check.add("stand-in/cc", script("out= prev= object=\n"
                                    "for word in \"$@\"; do\n"
                                    "    [ \"$prev\" = -o ] && out=$word\n"
                                    "    case $word in *.o) object=$word ;; esac\n"
                                    "    prev=$word\n"
                                    "done\n"
                                    "cp \"$object\" \"$out\" && chmod +x \"$out\""));
    const char *path = std::getenv("PATH");
    Finished done = check.run(
        {"says.c"}, {"PATH=" + check.path() + "/stand-in:" + (path ? path : ""),
                     "CCACHE_DISABLE=", "CCACHE_UMASK=", "XDG_CACHE_HOME=" + check.path() + "/xdg",
                     "CCACHE_DIR=" + in_folder(row.cache_dir)});
    EXPECT_EQ(done.exit.status, 1) << check.shown();
    std::istringstream printed(read_file(check.path() + "/provjeri-out/says/says/got"));
    std::vector<std::string> seen;
    for (std::string line; std::getline(printed, line);)
        seen.push_back(line);
    std::vector<std::string> wanted;
    for (const std::string &line : row.seen)
        wanted.push_back(in_folder(line));
    EXPECT_EQ(seen, wanted) << check.shown();
}

INSTANTIATE_TEST_SUITE_P(Rows, CompileCache, testing::ValuesIn(cached),
                         [](const testing::TestParamInfo<Cached> &param) {
                             return std::string(param.param.name);
                         });

// The files a check is given, by the names learners give them: a program named anyhow on the
// command line, a program beside the source it was built from (in any letter case), a name near
// one or more exercises' (the nearest offered, with the EXERCISE=FILE to copy), or near none,
// and an exercise given twice. The report and standard error together say what was left out.
struct Named {
    const char *name;
    std::vector<std::string> exercises;                     // each with one case: it prints "x"
    std::vector<std::pair<std::string, std::string>> files; // name: a script's body ("": a source)
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> said;
    std::vector<std::string> not_said = {};
};

void PrintTo(const Named &row, std::ostream *os)
{
    *os << row.name;
}

const std::string prints_x = "printf x";

const Named named[] = {
    {"a_program_given_by_any_name",
     {"says"},
     {{"says.sh", prints_x}},
     {"says.sh"},
     0,
     {},
     {"left out"}},
    // The program is taken as built from the source, whatever the letter case of either.
    {"a_program_beside_its_source",
     {"says"},
     {{"zadaca/says.c", ""}, {"zadaca/Says", "printf y"}},
     {"zadaca"},
     0,
     {},
     {"left out", "given already"}},
    {"near_one_exercise",
     {"digit-pyramid", "digit-run"},
     {{"digit-pyramd.c", ""}},
     {"digit-pyramd.c"},
     5,
     {"digit-pyramd.c: names no exercise; did you mean digit-pyramid? "
      "digit-pyramid=digit-pyramd.c checks it as digit-pyramid\n"}},
    // A short name is near within two letters, however short it is.
    {"near_a_short_exercise",
     {"sum", "digit-run"},
     {{"smu.c", ""}},
     {"smu.c"},
     5,
     {"smu.c: names no exercise; did you mean sum? sum=smu.c checks it as sum\n"}},
    // Nearer than two letters, or than a quarter of the exercise's name.
    {"farther_than_a_quarter_of_the_name",
     {"digit-pyramid", "digit-run"},
     {{"digit-pyr.c", ""}},
     {"digit-pyr.c"},
     5,
     {"digit-pyr.c: names no exercise (provjeri --list lists them; EXERCISE=digit-pyr.c names "
      "one)\n"},
     {"did you mean"}},
    {"near_three_exercises",
     {"loop-a", "loop-b", "loop-c", "sum"},
     {{"loop-d.c", ""}},
     {"loop-d.c"},
     5,
     {"loop-d.c: names no exercise; did you mean loop-a, loop-b or loop-c? loop-a=loop-d.c "
      "checks it as loop-a\n"}},
    {"an_exercise_given_twice",
     {"says"},
     {{"says.sh", prints_x}, {"again.sh", prints_x}},
     {"says.sh", "says=again.sh"},
     0,
     {"again.sh: says is given already, by says.sh\n"}},
};

class Names : public testing::TestWithParam<Named> {};

TEST_P(Names, SayWhatIsCheckedAndWhatIsLeftOut)
{
    const Named &row = GetParam();
    Check check;
    for (const std::string &exercise : row.exercises)
        check.exercise(exercise, "text prints exercise\n    output \"x\"\n");
    for (const auto &[file, body] : row.files) {
        fs::create_directories(fs::path(check.path() + "/" + file).parent_path());
        check.add(file, body.empty() ? source : script(body), !body.empty());
    }
    // Whatever is built prints "x".
    fs::create_directory(check.path() + "/stand-in");
    std::string compiler = check.add("stand-in/cc", script(stand_in + makes_one_printing("x")));
    std::vector<std::string> arguments = {"--compiler", compiler};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    Finished done = check.run(arguments, {"CCACHE_DISABLE=1"});
    std::string said = done.out + done.err;
    EXPECT_EQ(done.exit.status, row.status) << check.shown();
    for (const std::string &words : row.said)
        EXPECT_NE(said.find(words), std::string::npos) << "not said: " << words << "\n"
                                                       << check.shown();
    for (const std::string &words : row.not_said)
        EXPECT_EQ(said.find(words), std::string::npos) << "said: " << words << "\n"
                                                       << check.shown();
}

INSTANTIATE_TEST_SUITE_P(Rows, Names, testing::ValuesIn(named),
                         [](const testing::TestParamInfo<Named> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
