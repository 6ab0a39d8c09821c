// The key wait and the screen clear on a POSIX terminal.
#include "console/output.h"
#include "console/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Set by record_signal, read once a call has been interrupted.
volatile std::sig_atomic_t caught_signal = 0; // one that ends or stops the program
volatile std::sig_atomic_t continued = 0;     // SIGCONT: a stop, perhaps unseen, is over

extern "C" void record_signal(int signo)
{
    if (signo == SIGCONT)
        continued = 1;
    else
        caught_signal = signo;
}

// While key mode is on: the terminal and the modes that a fault handler puts back.
volatile std::sig_atomic_t fault_fd = -1;
termios fault_modes;
// The program's own handling of each signal, put back after the wait.
struct sigaction saved_actions[NSIG];

// A fault cannot wait for the wait to notice it: the faulting instruction would run again and
// again. The modes go back here, then the signal does what it would have done.
extern "C" void restore_and_raise(int signo)
{
    if (fault_fd >= 0)
        tcsetattr(fault_fd, TCSANOW, &fault_modes);
    sigaction(signo, &saved_actions[signo], nullptr);
    raise(signo);
}

// How the wait treats each signal.
enum class Handling {
    none,      // left alone: it cannot be caught, or by default it does not end the program
    fault,     // raised by the program's own instruction (or abort): restore_and_raise, at once
    immediate, // recorded whenever it comes: the terminal sends it to refuse a background job
    deferred,  // any other that ends or stops the program, and SIGCONT: recorded, and blocked
               // except while the wait sleeps
};

Handling handling(int signo)
{
    switch (signo) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
#ifdef SIGINFO
    case SIGINFO:
#endif
        return Handling::none;
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
        return Handling::fault;
    case SIGTTOU:
    case SIGTTIN:
        return Handling::immediate;
    default:
        return Handling::deferred;
    }
}

// The controlling terminal, which may differ from standard input: numbers can come from a file
// while the key comes from the keyboard.
class Terminal {
public:
    Terminal() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// For one attempt at the wait, catches every signal that would end or stop the program, so that
// the terminal gets its modes back first; those that were ignored stay ignored. The deferred
// ones stay blocked except inside pselect, so that none can arrive between a check and the call
// that blocks.
class SignalGuard {
public:
    SignalGuard()
    {
        caught_signal = 0;
        continued = 0;
        struct sigaction catcher = {};
        sigemptyset(&catcher.sa_mask);
        sigset_t deferred;
        sigemptyset(&deferred);
        for (int signo = 1; signo < NSIG; ++signo) {
            Handling how = handling(signo);
            caught_[signo] = how != Handling::none &&
                             sigaction(signo, nullptr, &saved_actions[signo]) == 0 &&
                             saved_actions[signo].sa_handler != SIG_IGN;
            if (!caught_[signo])
                continue;
            catcher.sa_handler = how == Handling::fault ? restore_and_raise : record_signal;
            sigaction(signo, &catcher, nullptr);
            if (how == Handling::deferred)
                sigaddset(&deferred, signo);
        }
        sigprocmask(SIG_BLOCK, &deferred, &old_mask_);
    }
    ~SignalGuard()
    {
        for (int signo = 1; signo < NSIG; ++signo)
            if (caught_[signo])
                sigaction(signo, &saved_actions[signo], nullptr);
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

    // The mask to wait with: the one the program had.
    const sigset_t &waiting_mask() const { return old_mask_; }

private:
    sigset_t old_mask_;
    bool caught_[NSIG] = {};
};

// Sets the modes, unless the terminal refuses a background job: it sends SIGTTOU, which
// record_signal catches, and the call fails with EINTR.
bool set_modes(int fd, const termios &modes)
{
    while (tcsetattr(fd, TCSANOW, &modes) != 0)
        if (errno != EINTR || caught_signal == SIGTTOU)
            return false;
    return true;
}

// Single keys without echo; everything else about the terminal stays as it was, and is put back
// exactly as found, the modes of the moment the wait began.
class KeyMode {
public:
    explicit KeyMode(int fd) : fd_(fd)
    {
        if (tcgetattr(fd_, &saved_) != 0)
            return;
        fault_modes = saved_;
        std::atomic_signal_fence(std::memory_order_release);
        fault_fd = fd_;
        active_ = enter();
    }
    ~KeyMode()
    {
        fault_fd = -1;
        if (active_)
            set_modes(fd_, saved_);
    }
    KeyMode(const KeyMode &) = delete;
    KeyMode &operator=(const KeyMode &) = delete;

    // Key mode, from the saved modes. Also after a stop the program did not see (SIGSTOP from
    // outside), when a shell may have put its own modes on the terminal.
    bool enter()
    {
        termios keys = saved_;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        // TCSANOW, not TCSAFLUSH: keys typed ahead must survive the switch.
        return set_modes(fd_, keys);
    }
    bool active() const { return active_; }

private:
    int fd_;
    termios saved_ = {};
    bool active_ = false;
};

// The bytes a terminal sends for one key arrive together; this long is "together".
constexpr timespec same_key = {0, 50'000'000};

// The terminal in key mode, read a byte at a time so that nothing after the key is taken.
class Keyboard {
public:
    Keyboard(int fd, KeyMode &mode, const sigset_t &mask) : fd_(fd), mode_(mode), mask_(mask) {}

    // The next byte, waiting at most `limit` (nullptr: as long as it takes). -1 when none came
    // in time, the terminal gave out, or a signal came first, which signal() then names.
    int next(const timespec *limit = &same_key)
    {
        for (;;) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd_, &readable);
            int ready = pselect(fd_ + 1, &readable, nullptr, nullptr, limit, &mask_);
            if (ready > 0) {
                unsigned char byte;
                if (read(fd_, &byte, 1) == 1)
                    return byte;
                signal_ = caught_signal; // SIGTTIN, if anything
                return -1;
            }
            if (ready == 0 || caught_signal != 0 || errno != EINTR) {
                signal_ = caught_signal;
                return -1;
            }
            if (continued) {
                continued = 0;
                if (!mode_.enter()) {
                    signal_ = caught_signal;
                    return -1;
                }
            }
        }
    }
    int signal() const { return signal_; }

private:
    int fd_;
    KeyMode &mode_;
    const sigset_t &mask_;
    int signal_ = 0;
};

constexpr int escape = 0x1b;

// How many continuation bytes follow this first byte of a UTF-8 character.
int continuation_bytes(int first)
{
    return first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : first >= 0xc0 ? 1 : 0;
}

void read_rest_of_character(Keyboard &keys, int first)
{
    for (int more = continuation_bytes(first); more > 0 && keys.next() >= 0; --more) {
    }
}

// What follows Escape, as terminals send keys: "[" with parameter and intermediate bytes and
// one final byte (an arrow, a function key with modifiers; the Linux console's F1 to F5 have a
// second "["), "O" and one byte (F1 to F4), another Escape before one of those (Alt with an
// arrow), any other key (Alt with it), or nothing in time (Escape alone).
void read_rest_of_escape(Keyboard &keys, bool may_prefix)
{
    int c = keys.next();
    if (c == '[') {
        c = keys.next();
        if (c == '[')
            c = keys.next();
        while (c >= 0x20 && c <= 0x3f)
            c = keys.next();
    } else if (c == 'O') {
        keys.next();
    } else if (c == escape && may_prefix) {
        read_rest_of_escape(keys, false);
    } else if (c >= 0) {
        read_rest_of_character(keys, c);
    }
}

// One attempt at the wait. Returns 0 once a key has been read (or the terminal gave out), or the
// signal that interrupted it, with the terminal already back in its own modes.
int wait_once(int fd)
{
    SignalGuard signals;
    // Declared after the guard, so destroyed before it: the modes are back before any signal that
    // came during the wait is let through.
    KeyMode mode(fd);
    if (!mode.active())
        return caught_signal;
    Keyboard keys(fd, mode, signals.waiting_mask());
    int first = keys.next(nullptr);
    if (first == escape)
        read_rest_of_escape(keys, true);
    else if (first >= 0)
        read_rest_of_character(keys, first);
    return keys.signal();
}

} // namespace

void wait_for_key()
{
    flush_output_or_exit();
    Terminal terminal;
    if (terminal.fd() < 0)
        return;
    for (;;) {
        int signo = wait_once(terminal.fd());
        if (signo == 0)
            return;
        // The terminal is as it was and the program's own handling is back: let the signal do
        // what it would have done. If that was a stop, the wait begins again on continuing.
        std::raise(signo);
    }
}

void clear_screen()
{
    flush_output_or_exit();
    if (!isatty(STDOUT_FILENO))
        return;
    std::fputs("\033[H\033[2J", stdout);
    flush_output_or_exit();
}
