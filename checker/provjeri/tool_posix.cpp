// Running a tool on a POSIX system: posix_spawn, a process group of its own, one pipe.
#include "checker/provjeri/tool.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace provjeri {

namespace {

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup(int output)
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
        posix_spawnattr_init(&attributes);
        // A group of its own, so that the compiler's own children can be stopped with it; the
        // signal mask and SIGPIPE as a shell would give them (provjeri ignores SIGPIPE).
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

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

} // namespace

ToolRun run_tool(const std::vector<std::string> &command, std::chrono::seconds limit,
                 std::size_t cap)
{
    ToolRun run;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        run.output = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    Descriptor reader{ends[0]};
    Descriptor writer{ends[1]};
    std::vector<char *> argv;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> environment = c_locale_environment();
    pid_t pid;
    int failed;
    {
        SpawnSetup setup(writer.fd);
        failed = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(),
                              environment.data());
    }
    close(writer.fd);
    writer.fd = -1;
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
        pollfd ready = {reader.fd, POLLIN, 0};
        int got = poll(&ready, 1, static_cast<int>(left.count()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            continue;
        ssize_t bytes = read(reader.fd, buffer, sizeof buffer);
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
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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
