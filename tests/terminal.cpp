/*
 * Runs a program on a pseudo-terminal and lets a test type to it, read its output and watch its
 * state. The constructor opens the terminal, spawns the program and registers three descriptors
 * with drain_. From then on bytes arrive only through pump, which fills the output strings and
 * draws new terminal bytes on the screen. The waiting methods loop over pump and running until
 * their condition holds, the program ends or time runs out. running and kill_now share ended_ and
 * status_, so the child is reaped once.
 */
#include "terminal.h"
#include "programs.h"

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto deadline_after = std::chrono::seconds(10);

} // namespace

TerminalSession::TerminalSession(const std::string &program, const Setup &setup)
    : stdout_pipe_(setup.stdout_pipe)
{
    // With the signal ignored, writing to a pipe whose reader has gone fails with an error, which
    // feed turns into an exception, instead of ending the test process.
    std::signal(SIGPIPE, SIG_IGN);
    open_standard_fds();
    winsize size = {.ws_row = Screen::rows, .ws_col = Screen::columns};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    // Without close-on-exec, an exec'd program would also inherit these two descriptors under
    // their original numbers.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Taken before the spawn, so it holds the modes before the program can change them.
    tcgetattr(slave_, &initial_);
    Pipe in, out, err;
    int out_file = -1;
    if (!setup.stdout_path.empty())
        out_file = open(setup.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);

    // For standard output an opened file wins over the pipe, and the pipe over the terminal.
    spawned_ = spawn({.command = program_command(program),
                      .in = setup.stdin_pipe ? in.read : slave_,
                      .out = out_file >= 0       ? out_file
                             : setup.stdout_pipe ? out.write
                                                 : slave_,
                      .err = setup.stderr_terminal ? slave_ : err.write,
                      .terminal = slave_,
                      .job = setup.job,
                      .ignored_signals = setup.ignored_signals});
    // A pipe reaches its end only when every write end is closed, so our copies of the program's
    // ends must go or output_ and errors_ would never end.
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
    // The terminal never ends while we hold its other side; the pipes end with the program.
    drain_.collect(master_, terminal_);
    drain_.collect(output_, piped_);
    drain_.collect(errors_, stderr_);
}

TerminalSession::~TerminalSession()
{
    // A program still running is killed and reaped first, so no process outlives the session.
    if (running())
        kill_now();
    close_fd(master_);
    close_fd(slave_);
    close_fd(input_);
    close_fd(output_);
    close_fd(errors_);
}

void TerminalSession::type(const std::string &keys)
{
    // A short write counts as a failure too; the rest is not retried.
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

void TerminalSession::kill_now()
{
    // The program and the spawned child can be different processes, so both are killed, but only
    // the child is waited for. Setting ended_ then keeps running from waiting for it again.
    kill(spawned_.program, SIGKILL);
    kill(spawned_.child, SIGKILL);
    waitpid(spawned_.child, &status_, 0);
    ended_ = true;
}

bool TerminalSession::running()
{
    // WNOHANG makes this a poll. The exit status can be collected only once, so it stays in
    // status_ for finish, and ended_ stops later calls from asking again.
    if (!ended_ && waitpid(spawned_.child, &status_, WNOHANG) == spawned_.child)
        ended_ = true;
    return !ended_;
}

bool TerminalSession::pump(std::chrono::steady_clock::time_point until)
{
    bool got = drain_.pump(until);
    // What reached the terminal goes onto the screen, and what the screen answers (to a cursor
    // position query, say) is typed back, as a person's terminal would.
    if (drawn_ < terminal_.size()) {
        // Only the new part is drawn: with drawn_ at 10 and 15 bytes received, substr(10) passes
        // on the last five.
        screen_.write(terminal_.substr(drawn_));
        drawn_ = terminal_.size();
        std::string answers = screen_.answers();
        if (!answers.empty())
            type(answers);
    }
    return got;
}

void TerminalSession::read_what_is_there()
{
    // A deadline of now takes only what is ready; the loop ends at the first pump that gets
    // nothing.
    while (pump(std::chrono::steady_clock::now())) {
    }
}

bool TerminalSession::expect(const std::string &text)
{
    auto until = std::chrono::steady_clock::now() + deadline_after;
    // Each pass searches before it waits, so text already received matches at once. Waits are cut
    // to 50 ms so that the program's end is noticed early. The last pump catches output written
    // just before the exit, and if there was some, the search runs again.
    for (;;) {
        const std::string &seen = stdout_pipe_ ? piped_ : terminal_;
        std::size_t found = seen.find(text, matched_);
        if (found != std::string::npos) {
            // The next search starts after this match: in "abab", expecting "ab" twice moves
            // matched_ to 2, then to 4.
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

bool TerminalSession::shows(const std::vector<std::string> &rows)
{
    auto until = std::chrono::steady_clock::now() + deadline_after;
    for (;;) {
        read_what_is_there();
        if (screen_.text() == rows)
            return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return false;
        // Nothing came and the program has ended, so one last read settles what the screen will
        // ever show.
        if (!pump(std::min(until, now + std::chrono::milliseconds(50))) && !running()) {
            read_what_is_there();
            return screen_.text() == rows;
        }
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
        // Modes and process state announce no change, so they are polled, about every 2 ms or
        // sooner when output comes.
        pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
    }
    return false;
}

bool TerminalSession::in_key_mode()
{
    // Both bits must be off; a terminal with only ECHO cleared still gives a nonzero result.
    return running_until([this] { return (modes().c_lflag & (ICANON | ECHO)) == 0; });
}

bool TerminalSession::waiting_for_key()
{
    // Key mode alone can be seen before the program has begun to wait; state 'S' adds that it is
    // asleep.
    return running_until(
        [this] { return (modes().c_lflag & (ICANON | ECHO)) == 0 && process_state(pid()) == 'S'; });
}

bool TerminalSession::waiting_for_line()
{
    return running_until(
        [this] { return (modes().c_lflag & ICANON) != 0 && process_state(pid()) == 'S'; });
}

bool TerminalSession::still_running_after(std::chrono::milliseconds wait)
{
    auto until = std::chrono::steady_clock::now() + wait;
    // pump returns early on output, so the loop goes back to waiting for the remaining time.
    while (std::chrono::steady_clock::now() < until && running())
        pump(until);
    return running();
}

bool TerminalSession::stopped()
{
    return running_until([this] { return process_state(pid()) == 'T'; });
}

Exit TerminalSession::finish()
{
    auto until = std::chrono::steady_clock::now() + deadline_after;
    // Output is read during the wait, since a program blocked on a full pipe or terminal would
    // never end.
    while (running() && std::chrono::steady_clock::now() < until)
        pump(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    Exit exit;
    if (running()) {
        kill_now();
        exit.timed_out = true;
        return exit;
    }
    // Bytes written just before the exit may still be unread, so they are collected before the
    // result is returned.
    read_what_is_there();
    return decode_status(status_);
}

void TerminalSession::bring_to_foreground()
{
    // Sent to the spawned child, not to the process that pid() names.
    kill(spawned_.child, SIGUSR1);
}

void TerminalSession::set_modes(const termios &modes)
{
    // TCSANOW applies the modes at once and keeps typed input that is still unread.
    tcsetattr(slave_, TCSANOW, &modes);
}

const std::string &TerminalSession::output()
{
    // The caller gets a reference to the live string, which grows with later pumps; copy it to
    // compare two moments.
    read_what_is_there();
    return stdout_pipe_ ? piped_ : terminal_;
}

const std::string &TerminalSession::terminal_bytes()
{
    read_what_is_there();
    return terminal_;
}

const Screen &TerminalSession::screen()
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
    // With VMIN and VTIME both 0, read returns 0 at once when nothing is left, which ends the loop
    // below. These modes stay on the terminal, so compare modes before calling this.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &raw);
    std::string keys;
    char buffer[256];
    for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;)
        keys.append(buffer, static_cast<std::size_t>(n));
    return keys;
}

testing::AssertionResult same_modes(const termios &a, const termios &b)
{
    std::string differences;
    // Adds a line only for a field that differs: c_cc[6] being 1 in a and 0 in b gives "c_cc[6]: 1
    // then 0". Every difference is gathered before the result is made.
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
    if (differences.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the terminal modes differ:\n" << differences;
}
