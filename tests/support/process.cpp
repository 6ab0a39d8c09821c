#include "process.h"

#include "checker/screen.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often the waiting loop looks again at what no descriptor announces: a process's state,
// the terminal's modes.
constexpr auto tick = std::chrono::milliseconds(2);

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void close_fd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// A pipe whose ends are closed on exec; the creator closes them.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            fail("pipe");
        read = fds[0];
        write = fds[1];
    }
};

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

// What every started program gets: default signal handling (the test runner may ignore SIGPIPE,
// and ignored signals survive exec) but for those asked to be ignored, nothing blocked, no core
// files from SIGQUIT, and what the child asks for on top.
[[noreturn]] void exec_program(const Child &child)
{
    for (int signo = 1; signo < NSIG; ++signo)
        std::signal(signo, SIG_DFL);
    for (int signo : child.ignored_signals)
        std::signal(signo, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (child.data_limit_bytes != 0) {
        rlimit data = {child.data_limit_bytes, child.data_limit_bytes};
        setrlimit(RLIMIT_DATA, &data);
    }
    for (const std::string &variable : child.environment)
        putenv(const_cast<char *>(variable.c_str()));
    if (child.descriptors_open_below > 3) {
        rlimit files;
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur =
            std::max(files.rlim_cur, static_cast<rlim_t>(child.descriptors_open_below) + 1);
        setrlimit(RLIMIT_NOFILE, &files);
        int null = open("/dev/null", O_RDONLY);
        for (int fd = 3; fd < child.descriptors_open_below; ++fd)
            if (fd != null)
                dup2(null, fd);
        if (null >= child.descriptors_open_below)
            close(null);
    }

    std::vector<char *> argv;
    for (const std::string &word : child.command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// The job and its terminal, for the "fg" that SIGUSR1 asks of the job's parent and the taking
// back of the terminal that SIGUSR2 asks.
pid_t job = -1;
int job_terminal = -1;

extern "C" void bring_job_to_foreground(int)
{
    tcsetpgrp(job_terminal, job);
    kill(-job, SIGCONT);
}

extern "C" void take_terminal_back(int)
{
    tcsetpgrp(job_terminal, getpgrp());
}

// Runs the program the way a shell runs a job: in a process group of its own, under a parent in
// the same session. Only then does a stop signal stop it: the kernel ignores one sent to a group
// that no parent in its session could continue. Reports the job's pid, then ends as it ends.
[[noreturn]] void run_as_job(const Child &child, int terminal, int report)
{
    job_terminal = terminal;
    std::signal(SIGTTOU, SIG_IGN); // taking the terminal from the background
    job = fork();
    if (job == 0) {
        setpgid(0, 0);
        if (child.job == Child::Job::foreground)
            tcsetpgrp(terminal, getpid());
        exec_program(child);
    }
    setpgid(job, job);
    std::signal(SIGUSR1, bring_job_to_foreground);
    std::signal(SIGUSR2, take_terminal_back);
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

// Moves what one descriptor has to give into `into`; closes it at its end.
bool take(int &fd, std::string &into)
{
    char buffer[65536];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        close_fd(fd);
        return true;
    }
    return false;
}

} // namespace

Process::Process(const Child &child)
{
    std::signal(SIGPIPE, SIG_IGN); // a program that ends without reading its input must not end us
    open_standard_fds();
    if (child.terminal) {
        // The size of the screen that shows it.
        winsize size = {.ws_row = Screen::rows, .ws_col = Screen::columns};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            fail("openpty");
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        tcgetattr(slave_, &modes_at_start_);
    }
    // For each standard stream: the descriptor the child gets, and the test's own end.
    int given[3] = {-1, -1, -1};
    int *ours[3] = {&in_, &out_pipe_, &err_pipe_};
    std::vector<int> to_close;
    const std::optional<Stream> *streams[3] = {&child.in, &child.out, &child.err};
    for (int fd = 0; fd < 3; ++fd) {
        Stream stream = streams[fd]->value_or(Stream::pipe());
        switch (stream.kind) {
        case Stream::Kind::pipe:
        case Stream::Kind::hung_up: {
            Pipe pipe;
            given[fd] = fd == 0 ? pipe.read : pipe.write;
            *ours[fd] = fd == 0 ? pipe.write : pipe.read;
            to_close.push_back(given[fd]);
            if (stream.kind == Stream::Kind::hung_up)
                close_fd(*ours[fd]);
            break;
        }
        case Stream::Kind::terminal:
            if (slave_ < 0)
                throw std::runtime_error("a stream on the terminal needs a terminal");
            given[fd] = slave_;
            break;
        case Stream::Kind::file:
            given[fd] = open(stream.path.c_str(), (fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
            if (given[fd] < 0)
                fail(stream.path);
            to_close.push_back(given[fd]);
            break;
        case Stream::Kind::terminal_hung_up: {
            int master = -1;
            if (openpty(&master, &given[fd], nullptr, nullptr, nullptr) != 0)
                fail("openpty");
            fcntl(given[fd], F_SETFD, FD_CLOEXEC);
            close(master);
            to_close.push_back(given[fd]);
            break;
        }
        case Stream::Kind::closed:
            break;
        }
    }

    Pipe report;
    child_ = fork();
    if (child_ < 0)
        fail("fork");
    if (child_ == 0) {
        setsid();
        if (slave_ >= 0)
            ioctl(slave_, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd)
            if (given[fd] < 0)
                close(fd);
            else
                dup2(given[fd], fd);
        if (child.job != Child::Job::none)
            run_as_job(child, slave_, report.write);
        exec_program(child);
    }
    program_ = child_;
    if (child.job != Child::Job::none &&
        read(report.read, &program_, sizeof program_) != sizeof program_)
        throw std::runtime_error("the job did not start");
    close_fd(report.read);
    close_fd(report.write);
    for (int fd : to_close)
        close(fd);
    for (int fd : {master_, in_, out_pipe_, err_pipe_})
        if (fd >= 0)
            fcntl(fd, F_SETFL, O_NONBLOCK);
    // Its end becomes one more descriptor to wait on; without pidfds (before Linux 5.3) the loop
    // looks at each tick.
    exit_watch_ = static_cast<int>(syscall(SYS_pidfd_open, child_, 0));
}

Process::~Process()
{
    if (running())
        kill_now();
    for (int *fd : {&exit_watch_, &master_, &slave_, &in_, &out_pipe_, &err_pipe_})
        close_fd(*fd);
}

void Process::feed(const std::string &bytes)
{
    input_ += bytes;
}

void Process::close_input()
{
    close_when_fed_ = true;
    if (fed_ == input_.size())
        close_fd(in_);
}

void Process::type(const std::string &keys)
{
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        fail("typing on the terminal");
}

bool Process::reap()
{
    if (!ended_ && waitpid(child_, &status_, WNOHANG) == child_)
        ended_ = true;
    return ended_;
}

bool Process::running()
{
    return !reap();
}

void Process::kill_now()
{
    kill(-program_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, &status_, 0);
    ended_ = true;
}

void Process::bring_to_foreground()
{
    kill(child_, SIGUSR1);
}

bool Process::continue_in_background()
{
    kill(child_, SIGUSR2);
    // The parent leads its own session, so its process group is its pid.
    if (!wait_for([this] { return tcgetpgrp(master_) == child_; }, std::chrono::seconds(10)))
        return false;
    // The kernel wakes a stopped process within the kill that continues it.
    kill(-program_, SIGCONT);
    return true;
}

bool Process::pump(Clock::time_point until)
{
    bool feeding = in_ >= 0 && fed_ < input_.size();
    pollfd fds[] = {{master_, POLLIN, 0},
                    {out_pipe_, POLLIN, 0},
                    {err_pipe_, POLLIN, 0},
                    {feeding ? in_ : -1, POLLOUT, 0},
                    {ended_ ? -1 : exit_watch_, POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    int ready = poll(fds, std::size(fds), static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno != EINTR)
        fail("poll");
    bool moved = false;
    if (ready > 0) {
        if (fds[0].revents != 0)
            moved = take(master_, terminal_) || moved;
        if (fds[1].revents != 0)
            moved = take(out_pipe_, out_) || moved;
        if (fds[2].revents != 0)
            moved = take(err_pipe_, err_) || moved;
        if (fds[3].revents != 0) {
            ssize_t put = write(in_, input_.data() + fed_, input_.size() - fed_);
            if (put > 0) {
                fed_ += static_cast<std::size_t>(put);
                moved = true;
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                close_fd(in_); // it has closed its standard input
                moved = true;
            }
        }
    }
    if (close_when_fed_ && in_ >= 0 && fed_ == input_.size())
        close_fd(in_);
    // Its end counts as something that happened.
    bool exit_seen = exit_watch_ < 0 || (ready > 0 && fds[4].revents != 0);
    if (exit_seen && !ended_ && reap())
        moved = true;
    return moved;
}

bool Process::wait_until(const std::function<bool()> &reached, Clock::time_point deadline)
{
    for (;;) {
        if (reached())
            return true;
        auto now = Clock::now();
        if (now >= deadline)
            return false;
        if (!pump(std::min(deadline, now + tick)) && !running()) {
            // Once it has gone, whatever it wrote is already readable.
            take_what_is_there();
            return reached();
        }
    }
}

void Process::take_what_is_there()
{
    while (pump(Clock::now())) {
    }
}

bool Process::wait_for(const std::function<bool()> &reached, std::chrono::milliseconds limit)
{
    return wait_until(reached, Clock::now() + limit);
}

Exit Process::finish(Clock::time_point deadline)
{
    // Its pipes too: a program can close them and go on running, or end with its output
    // still on the way.
    wait_until([this] { return !running() && out_pipe_ < 0 && err_pipe_ < 0; }, deadline);
    if (running()) {
        kill_now();
        Exit exit;
        exit.timed_out = true;
        return exit;
    }
    return decode_status(status_);
}

namespace {

Finished run_once(const Child &child, const RunOptions &options)
{
    Process process(child);
    process.feed(options.input);
    process.close_input();
    Exit exit = process.finish(Clock::now() + options.limit);
    return {process.out(), process.err(), exit};
}

} // namespace

Finished run_process(Child child, const RunOptions &options)
{
    Finished run = run_once(child, options);
    if (!launcher_failed_to_start(run))
        return run;
    std::string command;
    for (const std::string &word : child.command)
        command += (command.empty() ? "" : " ") + word;
    std::fprintf(stderr, "The launcher could not start %s (\"%s\"): starting it once more.\n",
                 command.c_str(), visible(run.out).c_str());
    testing::Test::RecordProperty("launcher_start_retried", command);
    return run_once(child, options);
}

bool launcher_failed_to_start(const Finished &run)
{
    // What Wine's start.exe writes on standard output, and nothing else: nothing of the program's.
    const std::string report = "Application could not be started, or no application associated "
                               "with the specified file.\nShellExecuteEx failed: Internal error.";
    std::string out = run.out;
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out == report && !run.exit.timed_out && run.exit.signal == 0 && run.exit.status != 0;
}

bool signal_pending(pid_t pid)
{
    // "SigPnd:\t0000000000000000": the thread's own; "ShdPnd:": the process's.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            std::stoull(line.substr(7), nullptr, 16) != 0)
            return true;
    return false;
}

std::chrono::milliseconds cpu_time(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // After the name: state, then fields 4 to 13, then utime and stime, in clock ticks.
    std::istringstream fields(line.substr(std::min(line.size(), line.rfind(')') + 1)));
    std::string skipped;
    for (int field = 3; field <= 13; ++field)
        fields >> skipped;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    auto ticks_per_second = static_cast<unsigned long long>(sysconf(_SC_CLK_TCK));
    return std::chrono::milliseconds(
        static_cast<long long>((user + system) * 1000 / ticks_per_second));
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
