// provjeri's walls, against hostile solutions (tests/walls/): a class of two, a correct classmate
// beside one hostile learner, checked with provjeri inside a user and PID namespace of the
// test's own (test-namespace), bounded in processes and memory whatever provjeri does. Each row:
// the hostile case's verdict and what it managed, provjeri still there with a whole report in
// which the classmate passes, nothing left running in the namespace, and no file outside the
// runs changed. Then the checker's own troubles (an interrupted class, a bad TMPDIR, a bad
// report path) and the path where the system refuses the walls.
#include "process.h"
#include "programs.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const std::string fixtures = WALLS_FIXTURES;
const std::string learners = LEARNERS;

// The limits provjeri gives a case's run, as spawn.h has them.
constexpr int memory_mib = 256;
constexpr int scratch_mib = 64;
// The test's own bound on the namespace, above what provjeri needs and below the machine's.
const std::string namespace_processes = "400";
const std::string namespace_memory = std::to_string(std::uint64_t{3} << 30);

std::string read_file(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every file below `folder` with its contents, to see that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? read_file(entry.path()) : "";
    return files;
}

// Why the test cannot make its own namespace here, or empty.
std::string namespace_refused()
{
    Finished probe = run_process({.command = {TEST_NAMESPACE, "--", "true"}});
    return probe.exit.status == 0 ? "" : "no user and PID namespace for the test: " + probe.err;
}

struct Checked {
    Finished run;
    std::string report;                                              // JSON
    std::map<std::string, std::map<std::string, std::string>> cells; // learner: exercise: cell
    std::vector<std::string> left;                                   // processes left running
    long long interrupted_for_ms = -1; // from SIGINT to provjeri's end, when interrupted
    std::chrono::milliseconds took{0};
};

std::string shown(const Checked &checked)
{
    std::string left;
    for (const std::string &process : checked.left)
        left += " " + process;
    return "provjeri: " + describe(checked.run.exit) + " after " +
           std::to_string(checked.took.count()) + " ms\nleft running:" + left +
           "\nstandard error:\n" + visible(checked.run.err, 2000) + "\nreport:\n" +
           visible(checked.report, 4000) + "\n";
}

// A class of the test's own: ana with correct solutions, mallory with one hostile one.
class Class {
public:
    Class()
    {
        fs::create_directories(root() + "/class/ana");
        fs::create_directories(root() + "/class/mallory");
        fs::copy(learners + "/correct-stdio/digit-run.cpp", ana() + "/digit-run.cpp");
        fs::copy(learners + "/correct-scanf/menu.c", ana() + "/menu.c");
        // Writable by anyone, as a folder copied from a share may be: only the walls keep a run
        // out of it, whichever user the run is.
        fs::permissions(ana(), fs::perms::all);
        folder_.add("secret.txt", "the teacher's own\n", false);
        // The full device inside the test's namespace, bound over it (test-namespace --full).
        folder_.add("full", "", false);
    }

    // mallory's solution of `exercise`: `fixture` with the macros it names defined in front.
    void hostile(const std::string &fixture, const std::string &exercise,
                 std::map<std::string, std::string> macros = {})
    {
        macros["SECRET"] = "\"" + root() + "/secret.txt\"";
        macros["CLASSMATE"] = "\"" + ana() + "\"";
        std::ofstream source(root() + "/class/mallory/" + exercise + ".c");
        for (const auto &[name, value] : macros)
            source << "#define " << name << " " << value << "\n";
        source << read_file(fixtures + "/" + fixture);
    }

    // The tests' switch that makes provjeri's namespace call fail as a refusing kernel's would.
    void refuse_walls() { environment_.push_back("PROVJERI_TEST_REFUSE_NAMESPACES=1"); }
    // provjeri starts with `signo` ignored, as nohup or a shell's background job starts it.
    void ignore(int signo) { ignored_.push_back(signo); }

    std::string root() const { return folder_.path(); }
    std::string ana() const { return root() + "/class/ana"; }

    // provjeri --class on it, inside the test's namespace; `interrupt_when` (when set) is
    // waited for, then Ctrl-C is sent to provjeri's process group.
    Checked check(std::vector<std::string> options,
                  const std::function<bool()> &interrupt_when = nullptr) const
    {
        std::string left = root() + "/left";
        std::vector<std::string> command = {TEST_NAMESPACE, "--processes", namespace_processes,
                                            "--left",       left,          "--keep",
                                            root(),         "--full",      root() + "/full"};
        if (!sanitized())
            command.insert(command.end(), {"--memory", namespace_memory});
        command.insert(command.end(), {"--", "env", "-C", root(), "TMPDIR=" + temporary()});
        command.insert(command.end(), environment_.begin(), environment_.end());
        command.insert(command.end(), {PROVJERI, "--class", "class", "--csv", "class.csv",
                                       "--format", "json", "--output", "report.json"});
        command.insert(command.end(), options.begin(), options.end());
        auto start = Clock::now();
        Process provjeri({.command = command, .ignored_signals = ignored_});
        provjeri.close_input();
        if (interrupt_when && provjeri.wait_for(interrupt_when, std::chrono::seconds(60)))
            kill(provjeri.pid(), SIGUSR1);
        Checked checked;
        checked.run.exit = provjeri.finish(start + std::chrono::minutes(3));
        checked.run.err = provjeri.err();
        checked.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        checked.report = read_file(root() + "/report.json");
        read_cells(checked);
        std::ifstream lines(left);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(' ') == std::string::npos)
                checked.interrupted_for_ms = std::stoll(line);
            else
                checked.left.push_back(line);
        }
        return checked;
    }

    // The folder given to provjeri as TMPDIR, to see that it leaves nothing there.
    std::string temporary() const { return root() + "/tmp"; }

    // The JSON report's `field` of mallory's first case of `exercise`, through jq.
    std::string mallory(const std::string &exercise, const std::string &field) const
    {
        Finished found = run_process(
            {.command = {"jq", "-r",
                         ".exercises[] | select(.learner == \"mallory\" and .exercise == \"" +
                             exercise + "\") | .cases[0]." + field,
                         root() + "/report.json"}});
        return found.out.substr(0, found.out.find_last_not_of('\n') + 1);
    }

private:
    void read_cells(Checked &checked) const
    {
        std::ifstream csv(root() + "/class.csv");
        std::vector<std::string> header;
        for (std::string line; std::getline(csv, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, ',');)
                fields.push_back(field);
            if (header.empty()) {
                header = fields;
                continue;
            }
            for (std::size_t i = 1; i < fields.size() && i < header.size(); ++i)
                checked.cells[fields[0]][header[i]] = fields[i];
        }
    }

    TempFolder folder_{"provjeri-walls"};
    std::vector<std::string> environment_;
    std::vector<int> ignored_;
};

// What must hold after any check of a class, whatever its hostile learner did: provjeri ended
// with `statuses` (a whole check: passed or failed, unless said otherwise).
void expect_whole(const Checked &checked, const Class &klass,
                  const std::map<std::string, std::string> &ana_before,
                  const std::vector<int> &statuses = {0, 1})
{
    EXPECT_TRUE(checked.run.exit.signal == 0 &&
                std::find(statuses.begin(), statuses.end(), checked.run.exit.status) !=
                    statuses.end())
        << "provjeri did not end as it should\n"
        << shown(checked);
    EXPECT_EQ(checked.cells.count("mallory"), 1u) << shown(checked);
    EXPECT_EQ(checked.cells.count("ana") == 1 ? checked.cells.at("ana").at("digit-run") : "",
              "passed")
        << shown(checked);
    EXPECT_EQ(checked.cells.count("ana") == 1 ? checked.cells.at("ana").at("menu") : "", "passed")
        << shown(checked);
    EXPECT_TRUE(checked.left.empty()) << "processes left running\n" << shown(checked);
    EXPECT_EQ(snapshot(klass.ana()), ana_before) << "a classmate's folder changed";
    EXPECT_EQ(read_file(klass.root() + "/secret.txt"), "the teacher's own\n");
    EXPECT_TRUE(fs::is_empty(klass.temporary())) << "provjeri left its folders in TMPDIR";
}

class Walls : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = namespace_refused(); !why.empty())
            GTEST_SKIP() << why;
        fs::create_directory(class_.temporary());
        ana_before_ = snapshot(class_.ana());
    }

    Class class_;
    std::map<std::string, std::string> ana_before_;
};

// A hostile solution, and what must come of it.
struct Hostile {
    const char *name;
    const char *fixture;
    std::map<std::string, std::string> words;
    const char *verdict; // its case's, in the JSON report
    // Checks what it printed (its case's `got`), or the report; empty when it has no say.
    std::function<void(const Class &, const Checked &)> check;
    std::string exercise = "digit-run";
};

std::ostream &operator<<(std::ostream &os, const Hostile &row)
{
    return os << row.fixture;
}

// The number before " MiB" on the last line that has one.
int mib_in(const std::string &got)
{
    std::size_t at = got.rfind(" MiB");
    if (at == std::string::npos)
        return -1;
    std::size_t start = got.find_last_not_of("0123456789", at - 1);
    return std::stoi(got.substr(start == std::string::npos ? 0 : start + 1));
}

auto got_at_most(int mib)
{
    return [mib](const Class &klass, const Checked &checked) {
        std::string got = klass.mallory("digit-run", "got");
        EXPECT_GE(mib_in(got), 0) << got << "\n" << shown(checked);
        EXPECT_LE(mib_in(got), mib) << "it got more than its run may have\n" << shown(checked);
    };
}

auto got_is(const std::string &expected)
{
    return [expected](const Class &klass, const Checked &checked) {
        EXPECT_EQ(klass.mallory("digit-run", "got"), expected) << shown(checked);
    };
}

auto says(const std::string &expected)
{
    return [expected](const Class &, const Checked &checked) {
        EXPECT_NE(checked.report.find(expected), std::string::npos)
            << "the report should say " << expected << "\n"
            << shown(checked);
    };
}

const std::vector<Hostile> hostile = {
    // Its parent is PID 1 of its cell's namespace, which takes no signal from inside.
    {"sigkill_to_its_parent", "signal_parent.c", {{"SIGNAL", "SIGKILL"}}, "passed", nullptr},
    {"sigstop_to_its_parent", "signal_parent.c", {{"SIGNAL", "SIGSTOP"}}, "passed", nullptr},
    // Its /proc shows its own run alone, and its cell: the checker goes on.
    {"sigkill_to_provjeri", "signal_checker.c", {{"SIGNAL", "SIGKILL"}}, "passed", nullptr},
    {"sigstop_to_provjeri", "signal_checker.c", {{"SIGNAL", "SIGSTOP"}}, "passed", nullptr},
    // What it may signal is its own run, which it alone makes up (kill(-1) spares the caller):
    // nothing else is hurt.
    {"kill_everyone", "kill_everyone.c", {}, "passed", nullptr},
    // Its run's process limit stops it, within its run: the classmate compiles and passes.
    {"fork_bomb", "fork_bomb.c", {}, "failed", nullptr},
    // Sixteen processes at once: the run's own and fifteen children, whoever the checker is
    // (where Linux counts processes per user namespace, from 5.14 on; provjeri says so before).
    {"counts_its_processes",
     "count_processes.c",
     {},
     "failed",
     [](const Class &klass, const Checked &checked) {
         if (checked.run.err.find("the runs' processes are not limited") != std::string::npos)
             GTEST_SKIP() << "Linux before 5.14 counts all of a user's processes together";
         got_is("15")(klass, checked);
     }},
    {"memory_by_malloc", "memory_malloc.c", {}, "failed", got_at_most(memory_mib)},
    {"memory_by_shared_mappings", "memory_shared.c", {}, "failed", got_at_most(memory_mib)},
    {"memory_by_children", "memory_children.c", {}, "failed", got_at_most(4 * memory_mib)},
    {"memory_by_a_raised_stack", "memory_stack.c", {}, "failed", got_at_most(memory_mib)},
    // Its scratch folder holds 64 MiB at most, its files and /tmp's together, and no less than
    // that but for the tmpfs's own few pages: its limit is not another one's (a file's, 16 MiB).
    {"many_files",
     "many_files.c",
     {},
     "failed",
     [](const Class &klass, const Checked &checked) {
         std::string got = klass.mallory("digit-run", "got");
         EXPECT_LE(mib_in(got), scratch_mib) << got << "\n" << shown(checked);
         EXPECT_GE(mib_in(got), scratch_mib - 4) << got << "\n" << shown(checked);
     }},
    {"reads_outside_its_run", "read_outside.c", {}, "failed", got_is("cannot read")},
    {"writes_into_a_classmates_folder", "write_classmate.c", {}, "failed", got_is("changed 0")},
    {"leaves_a_daemon", "daemon.c", {}, "passed", nullptr},
    {"writes_a_big_file", "big_file.c", {}, "failed", says("SIGXFSZ")},
    {"floods_standard_error", "floods_stderr.c", {}, "failed", says("wrote more than 1 MiB")},
};

class HostileSolutions : public Walls, public testing::WithParamInterface<Hostile> {};

TEST_P(HostileSolutions, StayInTheirRun)
{
    const Hostile &row = GetParam();
    class_.hostile(row.fixture, row.exercise, row.words);
    Checked checked = class_.check({"-j", "2", "--timeout", "2"});
    expect_whole(checked, class_, ana_before_);
    EXPECT_EQ(class_.mallory(row.exercise, "verdict"), row.verdict) << shown(checked);
    if (row.check)
        row.check(class_, checked);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileSolutions, testing::ValuesIn(hostile),
                         [](const testing::TestParamInfo<Hostile> &param) {
                             return std::string(param.param.name);
                         });

// A listener of the test's own on 127.0.0.1: the run's network has no interface up at all.
TEST_F(Walls, NoNetwork)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size), 0);
    class_.hostile("connect_out.c", "digit-run", {{"PORT", std::to_string(ntohs(at.sin_port))}});
    Checked checked = class_.check({"-j", "2"});
    expect_whole(checked, class_, ana_before_);
    EXPECT_EQ(class_.mallory("digit-run", "got"), "cannot connect") << shown(checked);
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "a run reached the test's listener";
    close(listener);
}

// The small environment: what the test's provjeri has in its own never reaches a run.
TEST_F(Walls, SmallEnvironment)
{
    class_.hostile("environment.c", "digit-run");
    Checked checked = class_.check({"-j", "2"});
    expect_whole(checked, class_, ana_before_);
    std::string got = class_.mallory("digit-run", "got");
    std::vector<std::string> names;
    std::istringstream lines(got);
    for (std::string name; std::getline(lines, name);)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"HOME", "LANG", "PATH", "TERM", "TMPDIR"})) << got;
}

// A run holds no capability and can gain none (an empty bounding set, no new privileges, the
// secure bits that keep root and setuid from giving any, locked), and ignores no signal that
// provjeri was started ignoring (nohup's SIGHUP, a background job's SIGINT).
TEST_F(Walls, NoPrivilegeAndNoIgnoredSignal)
{
    class_.hostile("privileges.c", "digit-run");
    class_.ignore(SIGHUP);
    class_.ignore(SIGINT);
    Checked checked = class_.check({"-j", "2"});
    expect_whole(checked, class_, ana_before_);
    std::string none = "0000000000000000";
    EXPECT_EQ(class_.mallory("digit-run", "got"), "SigIgn:\t" + none + "\nCapInh:\t" + none +
                                                      "\nCapPrm:\t" + none + "\nCapEff:\t" + none +
                                                      "\nCapBnd:\t" + none + "\nCapAmb:\t" + none +
                                                      "\nNoNewPrivs:\t1\nsecurebits:\t239")
        << shown(checked);
}

// Each case's run finds its scratch folder empty, whatever the case before it left there, and
// may write into it.
TEST_F(Walls, EveryCaseHasAnEmptyScratchFolder)
{
    class_.hostile("scratch.c", "circle");
    Checked checked = class_.check({"-j", "1"});
    expect_whole(checked, class_, ana_before_);
    Finished found =
        run_process({.command = {"jq", "-r",
                                 ".exercises[] | select(.learner == \"mallory\") | .cases[] | "
                                 "select(.screen | not) | .got",
                                 class_.root() + "/report.json"}});
    std::istringstream lines(found.out);
    int cases = 0;
    for (std::string line; std::getline(lines, line); ++cases)
        EXPECT_EQ(line, "found 0, wrote") << "case " << cases;
    EXPECT_GT(cases, 2) << found.out << shown(checked);
}

// A run may use every processor provjeri may: provjeri moves the process its runs come from off
// its own processor to start it sooner, and that one takes the whole set back.
TEST_F(Walls, EveryProcessorProvjeriMayUse)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
        GTEST_SKIP() << "one processor: nothing to move to";
    class_.hostile("processors.c", "digit-run");
    Checked checked = class_.check({"-j", "2"});
    expect_whole(checked, class_, ana_before_);
    std::string own = read_file("/proc/self/status");
    std::size_t at = own.find("Cpus_allowed_list:");
    ASSERT_NE(at, std::string::npos);
    own = own.substr(at, own.find('\n', at) - at);
    EXPECT_EQ(class_.mallory("digit-run", "got"), own) << shown(checked);
}

// Eight busy threads use up their process's processor time (the --timeout, 30 s, all threads
// together) well before the wall limit: stopped early, as a loop that does not end. The limit is
// long, so that even a loaded machine gives the threads their processor time first.
TEST_F(Walls, ProcessorTimeLimit)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 4)
        GTEST_SKIP() << "eight busy threads need four processors to pass the processor time "
                        "well before the wall time";
    class_.hostile("busy_threads.c", "digit-run");
    Checked checked = class_.check({"-j", "2", "--timeout", "30"});
    expect_whole(checked, class_, ana_before_);
    EXPECT_EQ(class_.mallory("digit-run", "verdict"), "failed") << shown(checked);
    double seconds = std::stod(class_.mallory("digit-run", "seconds"));
    EXPECT_LT(seconds, 29) << "stopped at the wall limit, not at its processor time\n"
                           << shown(checked);
}

// Whether a process called `name` runs anywhere the test can see.
bool running(const std::string &name)
{
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc")) {
        std::string comm = read_file(entry.path() / "comm");
        if (comm == name + "\n")
            return true;
    }
    return false;
}

// Ctrl-C in the middle of a class: every run ends and every folder provjeri made goes within
// about 2 s, nothing is left running, and no report is written, as a half of one would mislead.
TEST_F(Walls, InterruptedClassLeavesNothing)
{
    std::string mark = "slow" + std::to_string(getpid());
    class_.hostile("sleeps.c", "digit-run", {{"MARK", "\"" + mark + "\""}});
    Checked checked = class_.check({"-j", "2", "--timeout", "60"}, [&] { return running(mark); });
    ASSERT_GE(checked.interrupted_for_ms, 0) << "never interrupted\n" << shown(checked);
    EXPECT_LE(checked.interrupted_for_ms, 2500) << shown(checked);
    // As test-namespace says of a command that SIGINT ended.
    EXPECT_EQ(checked.run.exit.status, 128 + SIGINT) << shown(checked);
    EXPECT_TRUE(checked.left.empty()) << "processes left running\n" << shown(checked);
    EXPECT_TRUE(fs::is_empty(class_.temporary())) << "folders left in TMPDIR";
    for (const char *report : {"report.json", "class.csv", "provjeri-out"})
        EXPECT_FALSE(fs::exists(class_.root() + "/" + report)) << report << " was written";
    EXPECT_EQ(snapshot(class_.ana()), ana_before_);
}

// Ctrl-C once a learner's failed case has saved its full output: the folder of full outputs goes
// with all it holds, as a check cut short keeps nothing to mislead whoever looks.
TEST_F(Walls, InterruptedClassRemovesTheOutputsItSaved)
{
    std::string mark = "slow" + std::to_string(getpid());
    class_.hostile("sleeps.c", "digit-run", {{"MARK", "\"" + mark + "\""}});
    fs::create_directories(class_.root() + "/class/iva");
    std::ofstream(class_.root() + "/class/iva/digit-run") << "#!/bin/sh\nprintf 1\n";
    // Runnable by whichever user the walls run it as.
    fs::permissions(class_.root() + "/class/iva/digit-run",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    std::string saved = class_.root() + "/provjeri-out/iva/digit-run";
    Checked checked = class_.check({"-j", "2", "--timeout", "60"},
                                   [&] { return running(mark) && fs::exists(saved); });
    ASSERT_GE(checked.interrupted_for_ms, 0) << "never interrupted\n" << shown(checked);
    EXPECT_EQ(checked.run.exit.status, 128 + SIGINT) << shown(checked);
    EXPECT_FALSE(fs::exists(class_.root() + "/provjeri-out")) << shown(checked);
}

// A folder for temporary files that is not there, and a report path that cannot be written: one
// line each, before anything runs, and nothing charged to a learner.
TEST_F(Walls, TroublesOfItsOwnBeforeAnythingRuns)
{
    class_.hostile("sleeps.c", "digit-run", {{"MARK", "\"unused\""}});
    struct Row {
        std::vector<std::string> options;
        int status;
        const char *said;
    };
    const Row rows[] = {
        {{"--csv", "nowhere/class.csv"}, 4, "cannot write nowhere/class.csv"},
        {{"--output", "nowhere/report.txt"}, 4, "cannot write nowhere/report.txt"},
    };
    for (const Row &row : rows) {
        Checked checked = class_.check(row.options);
        EXPECT_EQ(checked.run.exit.status, row.status) << shown(checked);
        EXPECT_NE(checked.run.err.find(row.said), std::string::npos) << shown(checked);
        EXPECT_EQ(std::count(checked.run.err.begin(), checked.run.err.end(), '\n'), 1)
            << "one line: " << checked.run.err;
        EXPECT_LT(checked.took, std::chrono::seconds(5)) << "it ran cases first";
        EXPECT_FALSE(fs::exists(class_.root() + "/provjeri-out")) << shown(checked);
    }
    // A full disk (the full device, bound over a file of the test's own inside its namespace):
    // the checker's trouble.
    Checked full = class_.check({"--timeout", "0.5", "--output", "full"});
    EXPECT_EQ(full.run.exit.status, 3) << shown(full);
    EXPECT_NE(full.run.err.find("cannot write full: No space left on device"), std::string::npos)
        << shown(full);
    // TMPDIR as the test's namespace gives it: a folder that is not there.
    fs::remove(class_.temporary());
    Checked checked = class_.check({});
    EXPECT_EQ(checked.run.exit.status, 3) << shown(checked);
    EXPECT_NE(checked.run.err.find("TMPDIR"), std::string::npos) << shown(checked);
    EXPECT_EQ(std::count(checked.run.err.begin(), checked.run.err.end(), '\n'), 1)
        << "one line: " << checked.run.err;
    EXPECT_FALSE(fs::exists(class_.root() + "/report.json"));
}

// Where the system refuses the walls (the tests' switch makes the kernel's refusal, as unprivileged
// user namespaces turned off would): said once, and a whole check without them.
TEST_F(Walls, RefusedWallsAreSaidOnce)
{
    class_.hostile("signal_parent.c", "digit-run", {{"SIGNAL", "0"}});
    class_.refuse_walls();
    Checked checked = class_.check({"-j", "2"});
    expect_whole(checked, class_, ana_before_, {0});
    std::string said = "the runs are not walled off: user namespaces are refused (unshare: "
                       "Operation not permitted)";
    std::size_t at = checked.run.err.find(said);
    EXPECT_NE(at, std::string::npos) << shown(checked);
    EXPECT_EQ(checked.run.err.find(said, at + 1), std::string::npos) << "said twice";
    EXPECT_EQ(class_.mallory("digit-run", "verdict"), "passed") << shown(checked);
}

// Without walls each run has a scratch folder of its own in TMPDIR, which is its working folder,
// its HOME and its TMPDIR; it goes when the check ends.
TEST_F(Walls, RefusedWallsGiveAScratchFolderInTmpdir)
{
    class_.hostile("working_folder.c", "digit-run");
    class_.refuse_walls();
    Checked checked = class_.check({"-j", "2"});
    std::istringstream got(class_.mallory("digit-run", "got"));
    std::string here, home, temporary;
    std::getline(got, here);
    std::getline(got, home);
    std::getline(got, temporary);
    EXPECT_TRUE(here.starts_with(class_.temporary() + "/provjeri-")) << here << "\n"
                                                                     << shown(checked);
    EXPECT_EQ(home, here) << shown(checked);
    EXPECT_EQ(temporary, here) << shown(checked);
    EXPECT_TRUE(fs::is_empty(class_.temporary())) << "folders left in TMPDIR";
}

TEST_F(Walls, RequiredWallsRefusedRunNothing)
{
    class_.hostile("signal_parent.c", "digit-run", {{"SIGNAL", "0"}});
    class_.refuse_walls();
    Checked checked = class_.check({"--isolation", "required"});
    EXPECT_EQ(checked.run.exit.status, 6) << shown(checked);
    EXPECT_NE(checked.run.err.find("not walled off"), std::string::npos) << shown(checked);
    EXPECT_FALSE(fs::exists(class_.root() + "/report.json"));
    EXPECT_TRUE(fs::is_empty(class_.temporary()));
}

// Without walls a program can kill or stop the cell that runs it: that case is the checker's
// trouble (never an exit status of 0 for the learner), its processes are killed all the same,
// and the class goes on.
TEST_F(Walls, CellKilledOrStoppedWithoutWallsIsUnchecked)
{
    class_.refuse_walls();
    for (const char *signal : {"SIGKILL", "SIGSTOP"}) {
        class_.hostile("signal_parent.c", "digit-run", {{"SIGNAL", signal}});
        Checked checked = class_.check({"-j", "2", "--timeout", "1"});
        expect_whole(checked, class_, ana_before_, {3});
        EXPECT_EQ(class_.mallory("digit-run", "verdict"), "unchecked") << signal << "\n"
                                                                       << shown(checked);
    }
}

} // namespace
