// Running a tool on a POSIX system: fork and exec, a process group of its own with limits, one
// pipe.
#include "checker/provjeri/tool.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace provjeri {

namespace {

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { release(); }
    void release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

// A pipe whose ends are closed by any exec, and when it goes.
struct Pipe {
    Descriptor reader, writer;
    bool open()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        reader.fd = ends[0];
        writer.fd = ends[1];
        return true;
    }
};

// What a compiler may use: a source can ask for much (#include </dev/zero> reads for ever), and a
// class's sources are not the teacher's own. Generous for any learner's program.
struct Limit {
    int resource;
    rlim_t value;
};

// The limits, never above those provjeri itself was given.
std::vector<Limit> compiler_limits(std::chrono::seconds cpu)
{
    std::vector<Limit> limits = {
        {RLIMIT_DATA, rlim_t{2} << 30},
        {RLIMIT_FSIZE, rlim_t{256} << 20},
        {RLIMIT_CPU, static_cast<rlim_t>(cpu.count()) + 1},
        {RLIMIT_CORE, 0},
    };
    for (Limit &limit : limits) {
        rlimit now = {};
        if (getrlimit(limit.resource, &now) == 0 && now.rlim_max != RLIM_INFINITY)
            limit.value = std::min(limit.value, now.rlim_max);
    }
    return limits;
}

// In the child, between fork and exec, so only calls that are safe there: its own process
// group (so that the compiler's own children can be stopped with it), input from /dev/null,
// output to the pipe, the signal mask and SIGPIPE as a shell would give them (provjeri ignores
// SIGPIPE), the limits. Tells `report` the errno if it cannot start.
[[noreturn]] void become(const char *path, char *const argv[], char *const environment[],
                         int output, int report, const std::vector<Limit> &limits)
{
    setpgid(0, 0);
    int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
        dup2(output, STDERR_FILENO) < 0) {
        int error = errno;
        [[maybe_unused]] ssize_t told = write(report, &error, sizeof error);
        _exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &default_action, nullptr);
    for (const Limit &limit : limits) {
        rlimit value = {limit.value, limit.value};
        setrlimit(limit.resource, &value);
    }
    execve(path, argv, environment);
    int error = errno;
    [[maybe_unused]] ssize_t told = write(report, &error, sizeof error);
    _exit(127);
}

// The environment with LC_ALL=C in place of any locale setting of its own.
std::vector<char *> c_locale_environment()
{
    static char c_locale[] = "LC_ALL=C";
    std::vector<char *> variables;
    for (char **variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "LC_ALL=", 7) != 0)
            variables.push_back(*variable);
    variables.push_back(c_locale);
    variables.push_back(nullptr);
    return variables;
}

std::chrono::milliseconds milliseconds(const timeval &time)
{
    return std::chrono::milliseconds(static_cast<long long>(time.tv_sec) * 1000 +
                                     time.tv_usec / 1000);
}

} // namespace

ToolRun run_tool(const std::vector<std::string> &command, std::chrono::seconds limit,
                 std::size_t cap)
{
    ToolRun run;
    // The compiler's output, and whatever errno its exec fails with: nothing comes through
    // that one unless the exec failed.
    Pipe output, report;
    if (!output.open() || !report.open()) {
        run.output = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    std::string path =
        command[0].find('/') == std::string::npos ? find_on_path(command[0]) : command[0];
    if (path.empty()) {
        run.output = command[0] + ": not found on the PATH";
        return run;
    }
    std::vector<char *> argv;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> environment = c_locale_environment();
    std::vector<Limit> limits = compiler_limits(limit);
    pid_t pid = fork();
    if (pid == 0)
        become(path.c_str(), argv.data(), environment.data(), output.writer.fd, report.writer.fd,
               limits);
    int failed = pid < 0 ? errno : 0;
    output.writer.release();
    report.writer.release();
    if (pid > 0) {
        setpgid(pid, pid);
        int error = 0;
        ssize_t got;
        while ((got = read(report.reader.fd, &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (got == static_cast<ssize_t>(sizeof error)) {
            failed = error;
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (failed != 0) {
        run.output = command[0] + ": " + std::strerror(failed);
        return run;
    }
    run.started = true;

    auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            break;
        }
        pollfd ready = {output.reader.fd, POLLIN, 0};
        int got = poll(&ready, 1, static_cast<int>(left.count()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            continue;
        ssize_t bytes = read(output.reader.fd, buffer, sizeof buffer);
        if (bytes < 0 && errno == EINTR)
            continue;
        if (bytes <= 0)
            break;
        std::size_t room = cap - std::min(cap, run.output.size());
        run.output.append(buffer, std::min(room, static_cast<std::size_t>(bytes)));
    }
    // Its output has ended: it ends too, unless something keeps it going past the limit.
    while (!run.timed_out) {
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            run.timed_out = true;
        else
            usleep(2000);
    }
    // Whatever of its group still runs has no more to say. Before it is reaped, so that its
    // number still names its group.
    kill(-pid, SIGKILL);
    int status = 0;
    rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.cpu = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    if (!run.timed_out && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

const bool windows_host = false;
const char *const program_suffix = "";

std::string find_on_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            return "";
        start = end + 1;
    }
}

std::chrono::milliseconds processor_time()
{
    std::chrono::milliseconds used{0};
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage = {};
        getrusage(who, &usage);
        used += milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    }
    return used;
}

std::string executable_folder()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

} // namespace provjeri
