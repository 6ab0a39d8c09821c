#include "terminal.h"
#include "programs.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto deadline_after = std::chrono::seconds(10);

void set_cloexec(int fd)
{
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The state letter of /proc/PID/stat: 'S' while asleep, blocked in a call.
char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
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
// that no parent in its session could continue. In the foreground the job's group owns the
// terminal; in the background the parent's keeps it until SIGUSR1. Ends as the program ends.
[[noreturn]] void run_as_job(const std::vector<std::string> &command, bool foreground, int terminal,
                             const std::vector<int> &ignored, int report)
{
    job_terminal = terminal;
    std::signal(SIGTTOU, SIG_IGN); // taking the terminal from the background
    job = fork();
    if (job == 0) {
        setpgid(0, 0);
        if (foreground)
            tcsetpgrp(terminal, getpid());
        exec_program(command, ignored);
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

TerminalSession::TerminalSession(const std::string &program, const Setup &setup)
    : stdout_pipe_(setup.stdout_pipe)
{
    std::signal(SIGPIPE, SIG_IGN);
    open_standard_fds();
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    set_cloexec(master_);
    set_cloexec(slave_);
    tcgetattr(slave_, &initial_);
    Pipe in, out, err;
    int out_file = -1;
    if (!setup.stdout_path.empty())
        out_file = open(setup.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);

    std::vector<std::string> command = program_command(program);
    Pipe report;
    child_ = fork();
    if (child_ < 0)
        throw std::runtime_error("fork failed");
    if (child_ == 0) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(setup.stdin_pipe ? in.read : slave_, 0);
        dup2(out_file >= 0 ? out_file : setup.stdout_pipe ? out.write : slave_, 1);
        dup2(err.write, 2);
        if (setup.job != Setup::Job::none)
            run_as_job(command, setup.job == Setup::Job::foreground, slave_, setup.ignored_signals,
                       report.write);
        exec_program(command, setup.ignored_signals);
    }
    pid_ = child_;
    if (setup.job != Setup::Job::none && read(report.read, &pid_, sizeof pid_) != sizeof pid_)
        throw std::runtime_error("the job did not start");
    close_fd(report.read);
    close_fd(report.write);
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    close_fd(out_file);
    input_ = in.write;
    output_ = out.read;
    errors_ = err.read;
    if (!setup.stdin_pipe)
        close_fd(input_);
    if (!setup.stdout_pipe)
        close_fd(output_);
}

TerminalSession::~TerminalSession()
{
    if (running()) {
        kill(pid_, SIGKILL);
        kill(child_, SIGKILL);
        waitpid(child_, &status_, 0);
    }
    close_fd(master_);
    close_fd(slave_);
    close_fd(input_);
    close_fd(output_);
    close_fd(errors_);
}

void TerminalSession::type(const std::string &keys)
{
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("typing on the terminal failed");
}

void TerminalSession::feed(const std::string &bytes)
{
    if (write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("feeding standard input failed");
}

void TerminalSession::close_input()
{
    close_fd(input_);
}

bool TerminalSession::running()
{
    if (!ended_ && waitpid(child_, &status_, WNOHANG) == child_)
        ended_ = true;
    return !ended_;
}

// Reads whatever the program has written until `until`, returning early once something came.
bool TerminalSession::pump(std::chrono::steady_clock::time_point until)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd fds[3] = {{master_, POLLIN, 0}, {output_, POLLIN, 0}, {errors_, POLLIN, 0}};
    int ready = poll(fds, 3, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready <= 0)
        return false;
    std::string *sinks[3] = {&screen_, &piped_, &stderr_};
    int *sources[3] = {&master_, &output_, &errors_};
    bool got = false;
    for (int i = 0; i < 3; ++i) {
        if (fds[i].revents == 0)
            continue;
        char buffer[4096];
        ssize_t n = read(*sources[i], buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
            got = true;
        } else if (i > 0) {
            close_fd(*sources[i]); // a pipe at its end; the terminal stays ours
        }
    }
    return got;
}

void TerminalSession::read_what_is_there()
{
    while (pump(std::chrono::steady_clock::now())) {
    }
}

bool TerminalSession::expect(const std::string &text)
{
    auto until = std::chrono::steady_clock::now() + deadline_after;
    for (;;) {
        const std::string &seen = stdout_pipe_ ? piped_ : screen_;
        std::size_t found = seen.find(text, matched_);
        if (found != std::string::npos) {
            matched_ = found + text.size();
            return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // Once the program is gone, whatever it wrote is already readable.
        if (!pump(std::min(until,
                           std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) &&
            !running() && !pump(std::chrono::steady_clock::now()))
            return false;
    }
}

// Checks `reached` against the deadline while the program runs, reading its output meanwhile so
// that it never blocks on a full terminal.
bool TerminalSession::running_until(const std::function<bool()> &reached)
{
    auto until = std::chrono::steady_clock::now() + deadline_after;
    while (std::chrono::steady_clock::now() < until) {
        if (!running())
            return false;
        if (reached())
            return true;
        pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
    }
    return false;
}

bool TerminalSession::waiting_for_key()
{
    return running_until(
        [this] { return (modes().c_lflag & (ICANON | ECHO)) == 0 && process_state(pid_) == 'S'; });
}

bool TerminalSession::stopped()
{
    return running_until([this] { return process_state(pid_) == 'T'; });
}

Exit TerminalSession::finish()
{
    auto until = std::chrono::steady_clock::now() + deadline_after;
    while (running() && std::chrono::steady_clock::now() < until)
        pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    Exit exit;
    if (running()) {
        kill(pid_, SIGKILL);
        kill(child_, SIGKILL);
        waitpid(child_, &status_, 0);
        ended_ = true;
        exit.timed_out = true;
        return exit;
    }
    read_what_is_there();
    return decode_status(status_);
}

void TerminalSession::bring_to_foreground()
{
    kill(child_, SIGUSR1);
}

void TerminalSession::set_modes(const termios &modes)
{
    tcsetattr(slave_, TCSANOW, &modes);
}

const std::string &TerminalSession::output()
{
    read_what_is_there();
    return stdout_pipe_ ? piped_ : screen_;
}

const std::string &TerminalSession::screen()
{
    read_what_is_there();
    return screen_;
}

const std::string &TerminalSession::errors()
{
    read_what_is_there();
    return stderr_;
}

termios TerminalSession::modes() const
{
    termios t = {};
    tcgetattr(slave_, &t);
    return t;
}

std::string TerminalSession::unread_keys()
{
    // Nothing reads the terminal any more; in canonical mode an unfinished line would not count
    // as readable, so read it raw.
    termios raw = modes();
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &raw);
    std::string keys;
    char buffer[256];
    for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;)
        keys.append(buffer, static_cast<std::size_t>(n));
    return keys;
}

bool same_modes(const termios &a, const termios &b)
{
    return mode_differences(a, b).empty();
}

std::string mode_differences(const termios &a, const termios &b)
{
    std::string differences;
    auto compare = [&](const char *field, unsigned long x, unsigned long y) {
        if (x != y)
            differences +=
                std::string(field) + ": " + std::to_string(x) + " then " + std::to_string(y) + "\n";
    };
    compare("c_iflag", a.c_iflag, b.c_iflag);
    compare("c_oflag", a.c_oflag, b.c_oflag);
    compare("c_cflag", a.c_cflag, b.c_cflag);
    compare("c_lflag", a.c_lflag, b.c_lflag);
    compare("c_line", a.c_line, b.c_line);
    for (int i = 0; i < NCCS; ++i)
        compare(("c_cc[" + std::to_string(i) + "]").c_str(), a.c_cc[i], b.c_cc[i]);
    compare("input speed", cfgetispeed(&a), cfgetispeed(&b));
    compare("output speed", cfgetospeed(&a), cfgetospeed(&b));
    return differences;
}
