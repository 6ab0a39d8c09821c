// variant-times EXERCISE=FILE...: builds each solution as provjeri builds it and runs it, one
// case at a time, on every exercise-level text case of its exercise (the case files provjeri
// carries), measuring the processor time it used (wait4's rusage, which the machine's load does
// not lengthen as it does the wall time). Prints each case's time against the CPU limit provjeri
// gives a case, with the ratio, and flags every case above a fifth of it or whose output is not
// the case's. Exit status 0 when none is flagged, 1 when one is, 2 when a solution cannot be
// built or run.
#include "builtin.h"
#include "checker/cases.h"
#include "checker/provjeri/build.h"
#include "checker/provjeri/run.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
using Seconds = std::chrono::duration<double>;

namespace {

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "variant-times: %s\n", why.c_str());
    std::exit(2);
}

std::string read_file(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Ran {
    int status = 0; // the wait status
    Seconds cpu{0};
    std::string out, err;
};

// Runs `program` with standard input from `input` and its outputs into files of `scratch`,
// under the CPU limit a case gets; a program past it is ended by SIGXCPU, as under provjeri.
Ran run(const std::string &program, const std::string &input, const fs::path &scratch,
        std::chrono::milliseconds limit)
{
    std::string in = (scratch / "input").string(), out = (scratch / "output").string(),
                err = (scratch / "error").string();
    if (!(std::ofstream(in, std::ios::binary) << input))
        fail("cannot write " + in);
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    pid_t pid = fork();
    if (pid < 0)
        fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        int fds[3] = {open(in.c_str(), O_RDONLY),
                      open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                      open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int fd = 0; fd < 3; ++fd)
            if (fds[fd] < 0 || dup2(fds[fd], fd) < 0)
                _exit(127);
        auto seconds = static_cast<rlim_t>((limit.count() + 999) / 1000);
        rlimit cpu = {seconds, seconds + 1};
        if (setrlimit(RLIMIT_CPU, &cpu) != 0)
            _exit(127);
        execv(argv[0], argv);
        _exit(127);
    }
    Ran ran;
    rusage usage = {};
    while (wait4(pid, &ran.status, 0, &usage) < 0)
        if (errno != EINTR)
            fail(std::string("wait4: ") + std::strerror(errno));
    auto seconds = [](const timeval &t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    ran.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    ran.out = read_file(out);
    ran.err = read_file(err);
    return ran;
}

// What is wrong with a run of `text`, or empty.
std::string wrong(const Ran &ran, const cases::TextCase &text)
{
    if (WIFSIGNALED(ran.status))
        return std::string("ended by ") + strsignal(WTERMSIG(ran.status));
    if (WEXITSTATUS(ran.status) != text.status)
        return "exit status " + std::to_string(WEXITSTATUS(ran.status));
    if (ran.out != text.output)
        return "printed \"" + cases::escape(ran.out) + "\"";
    if (ran.err != text.error)
        return "wrote \"" + cases::escape(ran.err) + "\" on standard error";
    return "";
}

// The slowest run of an exercise's cases over all its solutions.
struct Slowest {
    std::string solution, text;
    Seconds cpu{-1};
};

// Runs every exercise-level text case of `exercise` against `program`, a line each; returns
// how many were flagged.
int time_cases(const std::string &program, const std::string &shown,
               const cases::Exercise &exercise, const fs::path &scratch,
               std::chrono::milliseconds limit, Slowest &slowest)
{
    int flagged = 0;
    for (const cases::TextCase &text : exercise.text) {
        if (text.level != cases::Level::exercise)
            continue;
        Ran ran = run(program, text.typed.whole(), scratch, limit);
        std::string why = wrong(ran, text);
        bool slow = ran.cpu > Seconds(limit) / 5;
        flagged += slow || !why.empty();
        if (ran.cpu > slowest.cpu)
            slowest = {shown, text.name, ran.cpu};
        std::printf("%-16s %-34s %-28s %7.3f s %7.3f%s%s\n", exercise.program.c_str(),
                    shown.c_str(), text.name.c_str(), ran.cpu.count(), ran.cpu / Seconds(limit),
                    slow ? "  ABOVE A FIFTH" : "", why.empty() ? "" : ("  " + why).c_str());
    }
    std::fflush(stdout);
    return flagged;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        fail("usage: variant-times EXERCISE=FILE...");
    // The compiler is started as provjeri starts it, walled off where the system allows.
    provjeri::start_spawning(provjeri::Isolation::automatic);
    if (std::string missing = provjeri::prepare_spawning(provjeri::Isolation::automatic);
        !missing.empty())
        std::fprintf(stderr, "variant-times: %s\n", missing.c_str());
    std::map<std::string, cases::Exercise> exercises;
    std::vector<std::string> names;
    for (const auto &[file, text] : builtin_case_files()) {
        cases::Exercise exercise = cases::parse(text, file);
        names.push_back(exercise.program);
        exercises.emplace(exercise.program, std::move(exercise));
    }
    provjeri::Limits limits;
    provjeri::limit_case(limits, provjeri::default_cpu_limit(false));
    const std::chrono::milliseconds limit = provjeri::cpu_limit(limits);

    TempFolder scratch("variant-times");
    if (scratch.path().empty())
        fail(std::string("no scratch folder: ") + std::strerror(errno));
    provjeri::BuildSettings building;
    building.compat = provjeri::compat_folder();
    building.scratch = scratch.path();
    std::printf("CPU limit of a case: %.3g s (its wall limit: %.3g s); flagged: above %.2f s, "
                "or not the case's output\n",
                Seconds(limit).count(), Seconds(limits.wall).count(), (Seconds(limit) / 5).count());
    std::printf("%-16s %-34s %-28s %9s %7s\n", "exercise", "solution", "case", "CPU", "ratio");

    int flagged = 0;
    std::map<std::string, Slowest> slowest; // by exercise
    for (int i = 1; i < argc; ++i) {
        provjeri::Found found = provjeri::find_solutions({argv[i]}, names);
        if (found.solutions.size() != 1)
            fail(argv[i] + std::string(": ") +
                 (found.left_out.empty() ? "not one solution" : found.left_out.front().line()));
        const provjeri::Solution &solution = found.solutions.front();
        provjeri::Built built =
            provjeri::build(solution, "solution" + std::to_string(i), building, {});
        if (!built.error.empty())
            fail(solution.file + ": not built:\n" + built.error);
        // Its folder and name: primes-while/to-n.c, correct-scanf/primes-while.c.
        fs::path file(solution.file);
        std::string shown = (file.parent_path().filename() / file.filename()).string();
        flagged += time_cases(built.program.path, shown, exercises.at(solution.exercise),
                              scratch.path(), limit, slowest[solution.exercise]);
    }
    for (const auto &[exercise, worst] : slowest)
        std::printf("slowest of %s: %s on %s, %.3f s, %.3f of the limit\n", exercise.c_str(),
                    worst.solution.c_str(), worst.text.c_str(), worst.cpu.count(),
                    worst.cpu / Seconds(limit));
    if (flagged > 0)
        std::printf("%d runs flagged\n", flagged);
    provjeri::end_spawning();
    return flagged > 0 ? 1 : 0;
}
