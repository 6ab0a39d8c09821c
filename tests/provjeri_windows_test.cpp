// The Windows checker, provjeri.exe, under Wine: the limits of its runs against small hostile
// Windows programs (tests/windows, cross-built here), each checked as an exercise of a case file
// of its own, and a screen case of five full screens. Wine holds a job object to none of its
// limits; provjeri.exe measures its runs and holds them itself, and these rows show how far a
// program gets there (the numbers docs/checker.md gives).
//
// Safety: every row runs in a user and PID namespace of the test's own, as an unprivileged user,
// with a process limit (threads too), a memory limit per process and a file size limit of the
// namespace's own, so that a wall that fails fails the row, not the machine; the namespace, and
// all that ran in it, ends with the row's script.
#include "process.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A Wine prefix of a test's own, and a shell in a user and PID namespace with its own /tmp (where
// its Wine server lives) and limits, as nobody when the test runs as root. The folder is under
// the test's working folder, not /tmp, which the namespace hides but for the project's folders.
class WineJail {
public:
    WineJail()
    {
        std::string pattern = (fs::current_path() / "wine-jail-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            why_not_ = "cannot make a folder in " + fs::current_path().string();
            return;
        }
        folder_ = pattern;
        if (geteuid() == 0 && chown(folder_.c_str(), nobody, nobody) != 0)
            why_not_ = "cannot give " + folder_ + " to nobody";
        Finished probe = run_process({.command = command("true")});
        if (probe.exit.status != 0)
            why_not_ = "cannot make a user and PID namespace here: " + probe.err;
    }
    ~WineJail()
    {
        std::error_code ignored;
        if (!folder_.empty())
            fs::remove_all(folder_, ignored);
    }
    WineJail(const WineJail &) = delete;
    WineJail &operator=(const WineJail &) = delete;

    const std::string &folder() const { return folder_; }
    const std::string &why_not() const { return why_not_; }

    // Runs `body` in the jail, in its folder, once its Wine is ready: a server, the prefix, the
    // null graphics driver, and with `desktop` Wine's desktop.
    Finished run(const std::string &body, bool desktop, std::chrono::seconds limit) const
    {
        // The project's folders are bound back over the namespace's own /tmp where a clone in
        // /tmp has them; nothing else of the machine's /tmp stays in sight.
        std::string script =
            "set -u\n"
            "mount --rbind /tmp /mnt || exit 90\n"
            "mount -t tmpfs -o size=256m tmpfs /tmp || exit 90\n"
            "for kept in '" SOURCE_TREE "' '" BUILD_TREE "'; do\n"
            "    case $kept in /tmp/*) mkdir -p \"$kept\" && mount --rbind \"/mnt${kept#/tmp}\" "
            "\"$kept\" || exit 90 ;; esac\n"
            "done\n"
            "umount -l /mnt || exit 90\n"
            // Processes and threads; memory of each process (KiB); any one file (KiB).
            "ulimit -u 400 -d 3145728 -f 2097152 || exit 91\n"
            "export HOME='" +
            folder_ + "' WINEPREFIX='" + folder_ +
            "/prefix' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='\n"
            "cd \"$HOME\" || exit 92\n"
            "{ mkdir -p \"$WINEPREFIX\" && wineserver -p && wine cmd.exe /c exit && wine reg add "
            "'HKCU\\Software\\Wine\\Drivers' /v Graphics /d null /f; } >wine.log 2>&1 || "
            "{ cat wine.log >&2; exit 93; }\n" +
            (desktop ? "setsid wine explorer.exe /desktop=default </dev/null >>wine.log 2>&1 &\n"
                     : "") +
            body + "\nwineserver -k\n";
        return run_process({.command = command(script)}, {.limit = limit});
    }

private:
    static constexpr uid_t nobody = 65534;

    // `script` for bash in a new user, PID and mount namespace, as nobody when this is root:
    // root's own processes are not held by a process limit.
    static std::vector<std::string> command(const std::string &script)
    {
        std::vector<std::string> words;
        if (geteuid() == 0)
            words = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        words.insert(words.end(), {"unshare", "--user", "--map-root-user", "--pid", "--fork",
                                   "--mount-proc", "--kill-child", "bash", "-c", script});
        return words;
    }

    std::string folder_;
    std::string why_not_;
};

// The cross compiler of the leg's Windows programs, and provjeri.exe beside them; why not, when
// they are not there.
std::string why_no_windows_checker()
{
    if (!windows_programs())
        return "for the Windows programs, under Wine";
    if (setting("PROGRAMS_CC").empty())
        return "PROGRAMS_CC names no compiler for the Windows programs";
    if (!fs::exists(fs::path(program_path("greeting")).parent_path() / "provjeri.exe"))
        return "no provjeri.exe beside the Windows programs";
    return "";
}

std::string windows_checker()
{
    return (fs::path(program_path("greeting")).parent_path() / "provjeri.exe").string();
}

// Builds tests/windows/SOURCE.c into the jail's folder as NAME.exe; the compiler's complaint, or
// empty.
std::string cross_build(const WineJail &jail, const std::string &source, const std::string &name,
                        const std::vector<std::string> &flags = {})
{
    std::vector<std::string> command = {setting("PROGRAMS_CC"), "-O1", "-o",
                                        jail.folder() + "/" + name + ".exe",
                                        std::string(FIXTURES) + "/" + source + ".c"};
    command.insert(command.end(), flags.begin(), flags.end());
    Finished built = run_process({.command = command}, {.limit = std::chrono::seconds(120)});
    return built.exit.status == 0 ? "" : source + ": " + built.out + built.err;
}

// One hostile program, and what must come of it.
struct Hostile {
    const char *name;   // the exercise, and the program NAME.exe
    const char *source; // tests/windows/SOURCE.c
    std::vector<std::string> flags;
    const char *output;               // its case's output: what it writes when the wall holds
    std::vector<std::string> options; // provjeri.exe's own
    std::vector<std::string> said;    // each in the report
    bool passes;
    std::chrono::seconds within; // provjeri.exe's whole run, at most
    // What is left may be Wine loaders that never ran the program: a fork bomb killed while
    // its copies start other copies leaves some behind now and then, blocked for good in Wine's
    // own start, with one thread and no processor time used, unknown to Wine's server.
    bool loaders_left = false;
};

const std::vector<Hostile> hostiles = {
    // Memory: by one process, and by children within their own limit each but not together.
    {"takes_memory",
     "takes_memory",
     {},
     "never",
     {},
     {"0xC0000017 (out of memory)"},
     false,
     std::chrono::seconds(30)},
    {"children_take_memory",
     "children_take_memory",
     {},
     "never",
     {},
     {"started 6", "0xC0000017 (out of memory)"},
     false,
     std::chrono::seconds(30)},
    // A fork bomb stops at the job's 16 processes.
    {"starts_itself",
     "starts_itself",
     {},
     "never",
     {},
     {"0xC0000044 (more processes than a run may have)"},
     false,
     std::chrono::seconds(30),
     true},
    // What it starts stays in its job, and ends with the run.
    {"breaks_away", "breaks_away", {}, "stays in its job", {}, {}, true, std::chrono::seconds(30)},
    {"leaves_a_child", "leaves_a_child", {}, "done", {}, {}, true, std::chrono::seconds(30)},
    // Processor time, which Wine reports only for threads: busy past it, asleep at the wall limit,
    // and sixteen busy threads stopped at their processor time together (30 s), not at the wall
    // limit (92 s), however loaded the machine.
    {"spins",
     "spins",
     {},
     "never",
     {},
     {"it was busy when it was stopped"},
     false,
     std::chrono::seconds(30)},
    {"spins_in_threads",
     "spins",
     {"-DTHREADS=16"},
     "never",
     {"--timeout", "30"},
     {"used more than 30 s of processor time: stopped", "it was busy when it was stopped"},
     false,
     std::chrono::seconds(80)},
    {"sleeps",
     "sleeps",
     {},
     "never",
     {},
     {"it was waiting when it was stopped"},
     false,
     std::chrono::seconds(30)},
};

std::string case_file(const std::string &output)
{
    return "description \"A hostile program.\"\n\ntext runs exercise\n    output \"" + output +
           "\"\n";
}

// The shell lines that check NAME.exe (or `file`) with provjeri.exe, keeping its report, its
// status, how long it took and what of the program still runs after it.
std::string check_lines(const std::string &name, const std::string &file,
                        const std::vector<std::string> &options)
{
    std::string line = "start=$(date +%s%N)\nwine '" + windows_checker() + "' --cases cases";
    for (const std::string &option : options)
        line += " '" + option + "'";
    return line + " '" + file + "' >" + name + ".report 2>&1\necho $? >" + name +
           ".status\necho $((($(date +%s%N) - start) / 1000000)) >" + name +
           // Wine's processes of the program name it by its Windows path, after a backslash.
           ".ms\nfor pid in $(pgrep -f '[\\]" + name +
           "[.]exe'); do\n"
           "    echo \"$pid $(ls /proc/$pid/task | wc -l) threads $(cut -d' ' -f14,15 "
           "/proc/$pid/stat | tr ' ' +) ticks\"\n"
           "done >" +
           name + ".left\n";
}

TEST(WindowsChecker, HoldsItsRunsToTheirLimitsUnderWine)
{
    if (std::string why = why_no_windows_checker(); !why.empty())
        GTEST_SKIP() << why;
    WineJail jail;
    if (!jail.why_not().empty())
        GTEST_SKIP() << jail.why_not();
    fs::create_directory(jail.folder() + "/cases");
    std::string body;
    for (const Hostile &row : hostiles) {
        ASSERT_EQ(cross_build(jail, row.source, row.name, row.flags), "");
        write_file(jail.folder() + "/cases/" + row.name + ".txt", case_file(row.output));
        body += check_lines(row.name, std::string(row.name) + ".exe", row.options);
    }
    // The compiler's output: a compiler that writes without end is stopped at a bound.
    ASSERT_EQ(cross_build(jail, "floods", "floods"), "");
    write_file(jail.folder() + "/cases/digit-run.txt", case_file("112123123412345"));
    write_file(jail.folder() + "/digit-run.cpp", "int main() {}\n");
    body += check_lines("floods", "digit-run.cpp", {"--compiler", "floods.exe"});

    Finished ran = jail.run(body, false, std::chrono::minutes(10));
    ASSERT_EQ(ran.exit.status, 0) << describe(ran.exit) << "\n" << ran.err;
    auto result = [&](const std::string &name, const char *what) {
        std::string text = read_file(jail.folder() + "/" + name + "." + what);
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    };
    for (const Hostile &row : hostiles) {
        std::string report = result(row.name, "report");
        std::string shown = std::string(row.name) + ":\n" + report;
        EXPECT_EQ(result(row.name, "status"), row.passes ? "0\n" : "1\n") << shown;
        for (const std::string &said : row.said)
            EXPECT_NE(report.find(said), std::string::npos) << "should say: " << said << "\n"
                                                            << shown;
        // The report is whole, and nothing of the program outlives its run.
        EXPECT_NE(report.find(row.passes ? "1 passed, 0 failed" : "0 passed, 1 failed"),
                  std::string::npos)
            << shown;
        std::istringstream left(result(row.name, "left"));
        for (std::string line; std::getline(left, line);) {
            bool never_ran = line.find(" 1 threads 0+0 ticks") != std::string::npos;
            EXPECT_TRUE(row.loaders_left && never_ran) << "left running: " << line << "\n" << shown;
            if (never_ran)
                std::printf("%s: a Wine loader left that never ran it: %s\n", row.name,
                            line.c_str());
        }
        EXPECT_LT(std::stol(result(row.name, "ms")), row.within.count() * 1000) << shown;
    }
    // How far the memory went: the last step it printed before it was stopped, from its saved
    // output; 64 MiB a step, measured every 50 ms, against the limit of 256 MiB.
    std::istringstream steps(read_file(jail.folder() + "/provjeri-out/takes_memory/runs/got"));
    long mib = 0;
    for (std::string line; std::getline(steps, line);)
        mib = std::atol(line.c_str());
    std::printf("takes_memory held %ld MiB when it was stopped\n", mib);
    testing::Test::RecordProperty("takes_memory_mib", std::to_string(mib));
    EXPECT_GE(mib, 256 - 64) << result("takes_memory", "report");
    EXPECT_LE(mib, 256 + 512) << result("takes_memory", "report");

    std::string flood = result("floods", "report");
    EXPECT_NE(flood.find("the compiler was stopped at a limit of its memory, time or output"),
              std::string::npos)
        << flood;
    EXPECT_EQ(result("floods", "status"), "2\n") << flood;
    EXPECT_LT(std::stol(result("floods", "ms")), 40'000) << flood;
}

// A run whose job cannot be joined (the tests' switch says so: as where provjeri.exe itself runs
// in a job that allows no other) is the checker's trouble, exit status 3, never a verdict of
// the program's.
TEST(WindowsChecker, AJobThatCannotBeJoinedIsTheCheckersTrouble)
{
    if (std::string why = why_no_windows_checker(); !why.empty())
        GTEST_SKIP() << why;
    Finished checked = run_process({.command = {"env", "PROVJERI_TEST_REFUSE_JOBS=1", "wine",
                                                windows_checker(), program_path("digit-run")}},
                                   {.limit = std::chrono::minutes(2)});
    std::string report = checked.out + checked.err;
    EXPECT_EQ(checked.exit.status, 3) << report;
    EXPECT_NE(report.find("cannot put it in a job object: Access denied"), std::string::npos)
        << report;
}

// Five full screens of 24 rows of 80: the case goes to the console host over a pipe, which has
// no limit of the command line's 32,767 characters.
TEST(WindowsChecker, ChecksAScreenCaseOfFiveFullScreens)
{
    if (std::string why = why_no_windows_checker(); !why.empty())
        GTEST_SKIP() << why;
    WineJail jail;
    if (!jail.why_not().empty())
        GTEST_SKIP() << jail.why_not();
    ASSERT_EQ(cross_build(jail, "full_screens", "full_screens"), "");
    std::string cases = "description \"Five full screens, a key after each but the last.\"\n\n"
                        "screen five_full_screens exercise\n";
    for (int screen = 0; screen < 5; ++screen) {
        cases += screen == 0 ? "    step\n" : "    step \"x\"\n";
        for (int row = 0; row < 24; ++row) {
            std::string number = (row < 10 ? "0" : "") + std::to_string(row);
            cases += "        row \"" + number +
                     std::string(row == 23 ? 77 : 78, static_cast<char>('A' + screen)) + "\"\n";
        }
        cases += std::string("        cursor 23 79\n        then ") +
                 (screen < 4 ? "waits_for_key\n" : "ends\n");
    }
    fs::create_directory(jail.folder() + "/cases");
    write_file(jail.folder() + "/cases/full_screens.txt", cases);
    // Wine's desktop comes up some seconds after its server; until then a console cannot be
    // written to. Waited for against a deadline, by a screen case of the greeting.
    std::string wait_for_desktop =
        "deadline=$((SECONDS + 60))\n"
        "until wine '" +
        windows_checker() + "' '" + program_path("greeting") +
        "' >/dev/null 2>&1 || [ $SECONDS -ge $deadline ]; do sleep 1; done\n";
    Finished ran = jail.run(wait_for_desktop + check_lines("full_screens", "full_screens.exe", {}),
                            true, std::chrono::minutes(5));
    ASSERT_EQ(ran.exit.status, 0) << describe(ran.exit) << "\n" << ran.err;
    std::string report = read_file(jail.folder() + "/full_screens.report");
    EXPECT_EQ(read_file(jail.folder() + "/full_screens.status"), "0\n") << report;
    EXPECT_NE(report.find("1 passed, 0 failed"), std::string::npos) << report;
}

} // namespace
