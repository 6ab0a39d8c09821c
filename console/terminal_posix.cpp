// The key wait and the screen clear on a POSIX terminal.
#include "console/output.h"
#include "console/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#ifdef HAVE_PPOLL
#include <poll.h>
#else
#include <sys/select.h>
#endif

namespace {

// Set by record_signal, looked at once a call has been interrupted and after the wait.
volatile std::sig_atomic_t caught[NSIG]; // each signal that would end or stop the program
volatile std::sig_atomic_t continued;    // SIGCONT: a stop, perhaps unseen, is over

extern "C" void record_signal(int signo)
{
    if (signo == SIGCONT)
        continued = 1;
    else
        caught[signo] = 1;
}

bool any_caught()
{
    for (int signo = 1; signo < NSIG; ++signo)
        if (caught[signo])
            return true;
    return false;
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

bool stops(int signo)
{
    return signo == SIGTSTP || signo == SIGTTIN || signo == SIGTTOU;
}

// The controlling terminal, which may differ from standard input: numbers can come from a file
// while the key comes from the keyboard. Opened without blocking: another program reading the
// same terminal can take a byte between the wait's being told it is there and its read, and a
// read that blocked then could not be ended by any signal the wait holds back.
class ControllingTerminal {
public:
    ControllingTerminal() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK))
    {
#ifndef HAVE_PPOLL
        // select() cannot wait on a descriptor past FD_SETSIZE, and the console layer uses no
        // heap for a larger set: a program started with that many descriptors open waits for
        // no key, as without a terminal.
        if (fd_ >= FD_SETSIZE) {
            close(fd_);
            fd_ = -1;
        }
#endif
    }
    ~ControllingTerminal()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    ControllingTerminal(const ControllingTerminal &) = delete;
    ControllingTerminal &operator=(const ControllingTerminal &) = delete;

    int fd() const
    {
        return fd_;
    }

private:
    int fd_;
};

// For one attempt at the wait, catches every signal that would end or stop the program, so that
// the terminal gets its modes back first; those that were ignored stay ignored. The deferred
// ones are blocked before any handler is in place and stay blocked except while the wait
// sleeps, so that none can arrive between a check and the call that blocks.
class SignalGuard {
public:
    SignalGuard()
    {
        for (int signo = 1; signo < NSIG; ++signo)
            caught[signo] = 0;
        continued = 0;
        sigset_t deferred;
        sigemptyset(&deferred);
        for (int signo = 1; signo < NSIG; ++signo)
            if (handling(signo) == Handling::deferred)
                sigaddset(&deferred, signo);
        sigprocmask(SIG_BLOCK, &deferred, &old_mask_);

        struct sigaction catcher = {};
        sigemptyset(&catcher.sa_mask);
        for (int signo = 1; signo < NSIG; ++signo) {
            Handling how = handling(signo);
            caught_[signo] = how != Handling::none &&
                             sigaction(signo, nullptr, &saved_actions[signo]) == 0 &&
                             saved_actions[signo].sa_handler != SIG_IGN;
            if (!caught_[signo])
                continue;
            catcher.sa_handler = how == Handling::fault ? restore_and_raise : record_signal;
            sigaction(signo, &catcher, nullptr);
        }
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

// Lets what the wait recorded do what it would have done, now that the terminal has its modes
// and the program its own handling back: the signals that end the program first, in ascending
// order, then a stop. Returns whether anything was recorded.
bool raise_recorded()
{
    bool any = false;
    int stop = 0;
    for (int signo = 1; signo < NSIG; ++signo) {
        if (!caught[signo])
            continue;
        caught[signo] = 0;
        any = true;
        if (stops(signo))
            stop = signo;
        else
            std::raise(signo);
    }
    if (stop != 0)
        std::raise(stop);
    return any;
}

// Sets the modes, unless the terminal refuses a background job: it sends SIGTTOU, which
// record_signal catches, and the call fails with EINTR.
bool set_modes(int fd, const termios &modes)
{
    while (tcsetattr(fd, TCSANOW, &modes) != 0)
        if (errno != EINTR || caught[SIGTTOU])
            return false;
    return true;
}

// Single keys without echo, with none of them taken by the terminal itself; everything else
// about the terminal stays as it was, and is put back exactly as found, the modes of the moment
// the wait began.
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
        // Ctrl-S and Ctrl-Q are keys, not flow control that would freeze the screen; and the
        // BSDs act on Ctrl-V and Ctrl-O outside line mode too unless IEXTEN is off.
        keys.c_iflag &= ~static_cast<tcflag_t>(IXON);
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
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

// The bytes a terminal sends for one key arrive together: this is the longest gap between them.
constexpr long key_byte_gap_ns = 50'000'000;

timespec now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// The moment `ns` nanoseconds (less than a second) from now.
timespec from_now(long ns)
{
    timespec t = now();
    t.tv_nsec += ns;
    if (t.tv_nsec >= 1'000'000'000) {
        t.tv_nsec -= 1'000'000'000;
        ++t.tv_sec;
    }
    return t;
}

// What is left until `deadline`, or nothing when it has passed.
bool time_left(const timespec &deadline, timespec &left)
{
    timespec t = now();
    long long ns = (static_cast<long long>(deadline.tv_sec) - t.tv_sec) * 1'000'000'000 +
                   (deadline.tv_nsec - t.tv_nsec);
    if (ns <= 0)
        return false;
    left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return true;
}

// Sleeps until fd is readable, `timeout` passes (nullptr: never) or a signal comes, with the
// signal mask `mask` while it sleeps: ppoll's and pselect's answer.
int wait_readable(int fd, const timespec *timeout, const sigset_t &mask)
{
#ifdef HAVE_PPOLL
    pollfd terminal = {fd, POLLIN, 0};
    return ppoll(&terminal, 1, timeout, &mask);
#else
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    return pselect(fd + 1, &readable, nullptr, nullptr, timeout, &mask);
#endif
}

// The terminal in key mode, read a byte at a time so that nothing after the key is taken.
class Keyboard {
public:
    Keyboard(int fd, KeyMode &mode, const sigset_t &mask) : fd_(fd), mode_(mode), mask_(mask) {}

    // The next byte of a key, if it comes within the gap between a key's bytes; with
    // `first_byte`, as long as it takes. -1 when none came in time, the terminal gave out, or a
    // signal came first.
    int next(bool first_byte = false)
    {
        timespec deadline = from_now(key_byte_gap_ns);
        for (;;) {
            timespec left;
            if (!first_byte && !time_left(deadline, left))
                return -1;
            int ready = wait_readable(fd_, first_byte ? nullptr : &left, mask_);
            if (ready > 0) {
                unsigned char byte;
                ssize_t got = read(fd_, &byte, 1);
                if (got == 1)
                    return byte;
                // EAGAIN: another reader took it first; wait again, with what is left.
                if (got == 0 || (errno != EAGAIN && errno != EINTR) || any_caught())
                    return -1;
                continue;
            }
            if (ready == 0 || errno != EINTR || any_caught())
                return -1;
            if (continued) {
                continued = 0;
                if (!mode_.enter())
                    return -1;
            }
        }
    }

private:
    int fd_;
    KeyMode &mode_;
    const sigset_t &mask_;
};

constexpr int escape = 0x1b;

// How many continuation bytes follow this first byte of a UTF-8 character. A byte that cannot
// begin one (a continuation byte, an overlong lead, one past U+10FFFF) is a key alone.
int continuation_bytes(int first)
{
    if (first >= 0xc2 && first <= 0xdf)
        return 1;
    if (first >= 0xe0 && first <= 0xef)
        return 2;
    if (first >= 0xf0 && first <= 0xf4)
        return 3;
    return 0;
}

// The rest of a character. A byte that cannot go on it ends it and is taken with it: a terminal
// cannot un-read, and keeping it for a later wait would put it out of order with the lines that
// standard input reads from the same terminal in between. So it is the only byte a broken
// character takes with it.
void read_rest_of_character(Keyboard &keys, int first)
{
    for (int more = continuation_bytes(first); more > 0; --more) {
        int c = keys.next();
        if (c < 0x80 || c > 0xbf)
            return;
    }
}

// What follows Escape, as terminals send keys: "[" with parameter and intermediate bytes
// (0x20 to 0x3F) and one final byte (an arrow, a function key with modifiers; the Linux
// console's F1 to F5 have a second "[" and one more byte), "O" and one byte (F1 to F4), another
// Escape before one of those (Alt with an arrow), any other key (Alt with it), or nothing in
// time (Escape alone). As inside a character, a byte that breaks a sequence ends it and is taken.
void read_rest_of_escape(Keyboard &keys, bool may_prefix)
{
    int c = keys.next();
    if (c == '[') {
        c = keys.next();
        if (c == '[') {
            keys.next();
            return;
        }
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

// One attempt at the wait: the key's first byte, or -1 when none was read. Either way, by the
// time it returns the terminal has its modes back and the program its own handling of every
// signal; what came meanwhile is left for raise_recorded.
int wait_once(int fd)
{
    SignalGuard signals;
    // Declared after the guard, so destroyed before it: the modes are back before any signal that
    // came during the wait is let through.
    KeyMode mode(fd);
    if (!mode.active())
        return -1;
    Keyboard keys(fd, mode, signals.waiting_mask());
    int first = keys.next(true);
    if (first == escape)
        read_rest_of_escape(keys, true);
    else if (first >= 0)
        read_rest_of_character(keys, first);
    return first;
}

} // namespace

int read_key()
{
    flush_output_or_exit();
    ControllingTerminal terminal;
    if (terminal.fd() < 0)
        return -1;
    // A signal that came during the wait now does what it would have done. If that was a stop,
    // or a signal the program handles and lives through, the wait begins again unless it had its
    // key; without a key and without a signal, the terminal gave out.
    for (;;) {
        int key = wait_once(terminal.fd());
        if (!raise_recorded() || key >= 0)
            return key;
    }
}

void wait_for_key()
{
    read_key();
}

void clear_screen()
{
    flush_output_or_exit();
    if (!isatty(STDOUT_FILENO))
        return;
    std::fputs("\033[H\033[2J", stdout);
    flush_output_or_exit();
}
