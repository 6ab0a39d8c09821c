#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void fail(const char *what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// VmHWM of /proc/PID/status: the peak resident memory of what PID runs; 0 when it has gone.
long resident_peak_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Whether PID has become the program (it is no longer the copy of this process that fork made)
// and sleeps, waiting for more input; or has gone, and will not.
bool settled(pid_t pid)
{
    char state = process_state(pid);
    std::error_code error;
    bool exec_done =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) !=
        std::filesystem::read_symlink("/proc/self/exe", error);
    return state == '?' || state == 'Z' || (exec_done && state == 'S');
}

// What every started program gets: default signal handling (the test runner may ignore SIGPIPE,
// and ignored signals survive exec) but for those asked to be ignored, nothing blocked, and no
// core files from SIGQUIT.
[[noreturn]] void exec_program(const std::vector<std::string> &command,
                               const std::vector<int> &ignored_signals)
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
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// The job and its terminal, for the "fg" that SIGUSR1 asks of the job's parent.
pid_t job = -1;
int job_terminal = -1;

extern "C" void bring_job_to_foreground(int)
{
    tcsetpgrp(job_terminal, job);
    kill(-job, SIGCONT);
}

// Runs the program the way a shell runs a job: in a process group of its own, under a parent in
// the same session. Only then does a stop signal stop it: the kernel ignores one sent to a group
// that no parent in its session could continue. Reports the job's pid, then ends as it ends.
[[noreturn]] void run_as_job(const Spawn &how, int report)
{
    job_terminal = how.terminal;
    std::signal(SIGTTOU, SIG_IGN); // taking the terminal from the background
    job = fork();
    if (job == 0) {
        setpgid(0, 0);
        if (how.job == Spawn::Job::foreground)
            tcsetpgrp(how.terminal, getpid());
        exec_program(how.command, how.ignored_signals);
    }
    setpgid(job, job);
    std::signal(SIGUSR1, bring_job_to_foreground);
    (void)!write(report, &job, sizeof job);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(job, &status, WUNTRACED);
        if (done == job && !WIFSTOPPED(status))
            break;
        if (done < 0 && errno != EINTR)
            _exit(127);
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

} // namespace

char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

Spawned spawn(const Spawn &how)
{
    Pipe report;
    Spawned spawned;
    spawned.child = fork();
    if (spawned.child < 0)
        fail("fork");
    if (spawned.child == 0) {
        setsid();
        if (how.terminal >= 0)
            ioctl(how.terminal, TIOCSCTTY, 0);
        int wanted[3] = {how.in, how.out, how.err};
        for (int fd = 0; fd < 3; ++fd)
            if (wanted[fd] < 0)
                close(fd);
            else
                dup2(wanted[fd], fd);
        if (how.job != Spawn::Job::none)
            run_as_job(how, report.write);
        exec_program(how.command, how.ignored_signals);
    }
    spawned.program = spawned.child;
    if (how.job != Spawn::Job::none &&
        read(report.read, &spawned.program, sizeof spawned.program) != sizeof spawned.program)
        throw std::runtime_error("the job did not start");
    close_fd(report.read);
    close_fd(report.write);
    return spawned;
}

void Drain::collect(int &fd, std::string &into)
{
    sources_.push_back({&fd, &into});
}

void Drain::feed(int &fd, const std::string &data)
{
    input_ = &fd;
    data_ = &data;
    fed_ = 0;
    fcntl(fd, F_SETFL, O_NONBLOCK);
}

bool Drain::fed() const
{
    return input_ == nullptr || *input_ < 0 || fed_ == data_->size();
}

bool Drain::pump(std::chrono::steady_clock::time_point until)
{
    std::vector<pollfd> fds;
    for (const Source &source : sources_)
        fds.push_back({*source.fd, POLLIN, 0});
    fds.push_back({fed() ? -1 : *input_, POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    int ready =
        poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno != EINTR)
        fail("poll");
    if (ready <= 0)
        return false;
    bool moved = false;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        char buffer[65536];
        ssize_t got = read(*sources_[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            sources_[i].into->append(buffer, static_cast<std::size_t>(got));
            moved = true;
        } else if (got == 0 || errno != EINTR) {
            close_fd(*sources_[i].fd);
        }
    }
    if (fds.back().revents != 0) {
        ssize_t put = write(*input_, data_->data() + fed_, data_->size() - fed_);
        if (put > 0) {
            fed_ += static_cast<std::size_t>(put);
            moved = true;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            close_fd(*input_); // it has closed its standard input
    }
    return moved;
}

bool Drain::open() const
{
    for (const Source &source : sources_)
        if (*source.fd >= 0)
            return true;
    return !fed();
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
    if (!options.stdin_path.empty() &&
        (in_file = open(options.stdin_path.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
        fail(options.stdin_path.c_str());
    int out_file = -1;
    if (!options.stdout_path.empty() &&
        (out_file = open(options.stdout_path.c_str(), O_WRONLY | O_CLOEXEC)) < 0)
        fail(options.stdout_path.c_str());
    Spawn how = {.command = command,
                 .in = options.close_stdin ? -1
                       : in_file >= 0      ? in_file
                                           : in.read,
                 .out = out_file >= 0 ? out_file : out.write,
                 .err = err.write,
                 .ignored_signals = options.ignored_signals};
    pid_t pid = spawn(how).program;
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    close_fd(in_file);
    close_fd(out_file);
    if (options.hang_up_stdout || !options.stdout_path.empty())
        close_fd(out.read);

    Finished result;
    Drain drain;
    drain.collect(out.read, result.out);
    drain.collect(err.read, result.err);
    drain.feed(in.write, options.input);
    auto deadline = std::chrono::steady_clock::now() + options.limit;
    while (drain.open() && std::chrono::steady_clock::now() < deadline) {
        if (drain.fed() && in.write >= 0 && (!options.measure_memory || settled(pid))) {
            if (options.measure_memory)
                result.peak_memory_kib = resident_peak_kib(pid);
            close_fd(in.write);
        }
        auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        drain.pump(in.write >= 0 && drain.fed() ? std::min(deadline, soon) : deadline);
    }
    close_fd(in.write);
    close_fd(out.read);
    close_fd(err.read);

    int status = 0;
    // The pipes are closed, but a program can close them and go on running.
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.exit = decode_status(status);
            return result;
        }
        usleep(1000);
    }
    result.exit.timed_out = true;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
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
