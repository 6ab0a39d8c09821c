#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// VmHWM of /proc/PID/status: the peak resident memory of the program that PID now runs.
long resident_peak_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

// What every started program gets: default signal handling (the test runner may ignore SIGPIPE,
// and ignored signals survive exec), nothing blocked, and no core files from SIGQUIT.
void exec_program(const std::vector<std::string> &command, const std::vector<int> &ignored_signals)
{
    for (int signo = 1; signo < NSIG; ++signo)
        std::signal(signo, SIG_DFL);
    for (int signo : ignored_signals)
        std::signal(signo, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    std::vector<char *> argv;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

Pipe::Pipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe");
    read = fds[0];
    write = fds[1];
}

void close_fd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// A pipe must not land on 0, 1 or 2 when the tests run with those closed: dup2 onto the same
// number would keep its close-on-exec flag.
void open_standard_fds()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
            fail("/dev/null");
}

Exit decode_status(int status)
{
    Exit exit;
    if (WIFEXITED(status))
        exit.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exit.signal = WTERMSIG(status);
    return exit;
}

Finished run_process(const std::vector<std::string> &command, const RunOptions &options)
{
    std::signal(SIGPIPE, SIG_IGN); // a program that ends without reading its input must not end us
    open_standard_fds();
    Pipe in, out, err;
    int in_file = -1;
    if (!options.stdin_path.empty()) {
        in_file = open(options.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in_file < 0)
            fail(options.stdin_path.c_str());
    }
    int out_file = -1;
    if (!options.stdout_path.empty()) {
        out_file = open(options.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (out_file < 0)
            fail(options.stdout_path.c_str());
    }

    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        setsid();
        if (options.close_stdin)
            close(0);
        else
            dup2(in_file >= 0 ? in_file : in.read, 0);
        dup2(out_file >= 0 ? out_file : out.write, 1);
        dup2(err.write, 2);
        exec_program(command, options.ignored_signals);
    }
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    close_fd(in_file);
    close_fd(out_file);
    if (options.hang_up_stdout || !options.stdout_path.empty())
        close_fd(out.read);
    fcntl(in.write, F_SETFL, O_NONBLOCK);

    Finished result;
    std::size_t fed = 0;
    if (options.input.empty())
        close_fd(in.write);
    auto deadline = std::chrono::steady_clock::now() + options.limit;
    while (out.read >= 0 || err.read >= 0 || in.write >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.exit.timed_out = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
        if (poll(fds, 3, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        std::string *sinks[2] = {&result.out, &result.err};
        int *sources[2] = {&out.read, &err.read};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0)
                continue;
            char buffer[65536];
            ssize_t got = read(*sources[i], buffer, sizeof buffer);
            if (got > 0)
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                close_fd(*sources[i]);
        }
        if (fds[2].revents != 0) {
            ssize_t put = write(in.write, options.input.data() + fed, options.input.size() - fed);
            if (put > 0)
                fed += static_cast<std::size_t>(put);
            if (fed == options.input.size())
                result.peak_memory_kib = resident_peak_kib(pid);
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || fed == options.input.size())
                close_fd(in.write);
        }
    }
    close_fd(in.write);
    close_fd(out.read);
    close_fd(err.read);

    int status = 0;
    if (!result.exit.timed_out) {
        // The pipes are closed, but a program can close them and go on running.
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                result.exit = decode_status(status);
                return result;
            }
            usleep(1000);
        }
        result.exit.timed_out = true;
        kill(pid, SIGKILL);
    }
    waitpid(pid, &status, 0);
    return result;
}

std::string visible(const std::string &text)
{
    std::string shown;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\\')
            shown += "\\\\";
        else if (c < 0x20 || c >= 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            shown += code;
        } else
            shown += static_cast<char>(c);
    }
    return shown;
}

std::string visible(const std::string &text, std::size_t at_most)
{
    if (text.size() <= at_most)
        return visible(text);
    return visible(text.substr(0, at_most)) + "...(" + std::to_string(text.size()) + " bytes)";
}

std::string describe(const Exit &exit)
{
    if (exit.timed_out)
        return "timed out";
    if (exit.signal != 0)
        return "killed by signal " + std::to_string(exit.signal) + " (" + strsignal(exit.signal) +
               ")";
    return "exit status " + std::to_string(exit.status);
}
