// The key wait and the screen clear on a POSIX terminal.
#include "console/console.h"
#include "console/output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The signals that can end or stop the program while the terminal is in key mode.
constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int watched_count = sizeof watched / sizeof watched[0];

volatile std::sig_atomic_t caught_signal = 0;

extern "C" void record_signal(int signo)
{
    caught_signal = signo;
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

// Catches the watched signals for the length of one wait and keeps them blocked except inside
// pselect, so that none can arrive between a check and the call that blocks. Signals that were
// ignored stay ignored.
class SignalGuard {
public:
    SignalGuard()
    {
        caught_signal = 0;
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signo : watched)
            sigaddset(&blocked, signo);
        sigprocmask(SIG_BLOCK, &blocked, &old_mask_);

        struct sigaction catcher = {};
        catcher.sa_handler = record_signal;
        sigemptyset(&catcher.sa_mask);
        for (int i = 0; i < watched_count; ++i) {
            sigaction(watched[i], nullptr, &old_actions_[i]);
            if (old_actions_[i].sa_handler != SIG_IGN)
                sigaction(watched[i], &catcher, nullptr);
        }
    }
    ~SignalGuard()
    {
        for (int i = 0; i < watched_count; ++i)
            sigaction(watched[i], &old_actions_[i], nullptr);
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

    // The mask to wait with: the one the program had.
    const sigset_t &waiting_mask() const { return old_mask_; }

private:
    sigset_t old_mask_;
    struct sigaction old_actions_[watched_count];
};

// Single keys without echo; everything else about the terminal stays as it was, and is put back
// exactly as found.
class KeyMode {
public:
    explicit KeyMode(int fd) : fd_(fd)
    {
        if (tcgetattr(fd_, &saved_) != 0)
            return;
        termios keys = saved_;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        // TCSANOW, not TCSAFLUSH: keys typed ahead must survive the switch.
        active_ = tcsetattr(fd_, TCSANOW, &keys) == 0;
    }
    ~KeyMode()
    {
        if (!active_)
            return;
        while (tcsetattr(fd_, TCSANOW, &saved_) != 0 && errno == EINTR) {
        }
    }
    KeyMode(const KeyMode &) = delete;
    KeyMode &operator=(const KeyMode &) = delete;

    bool active() const { return active_; }

private:
    int fd_;
    termios saved_ = {};
    bool active_ = false;
};

// Waits until fd can be read: 1 when it can, 0 when the timeout (if any) passed, -1 when a signal
// or an error came first.
int wait_readable(int fd, const timespec *timeout, const sigset_t &mask)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    int ready = pselect(fd + 1, &readable, nullptr, nullptr, timeout, &mask);
    return ready > 0 ? 1 : ready;
}

// The bytes a terminal sends for one key arrive together; this long is "together".
constexpr timespec same_key = {0, 50'000'000};

// How many more bytes one key can send after `first`: the tail of an escape sequence (an arrow
// or a function key, longest with modifiers), or the continuation bytes of a UTF-8 character.
int tail_length(unsigned char first)
{
    if (first == 0x1b)
        return 15;
    if (first >= 0xf0)
        return 3;
    if (first >= 0xe0)
        return 2;
    if (first >= 0xc0)
        return 1;
    return 0;
}

// Reads what follows the first byte of a key at once, so that one key press ends one wait.
// Returns a caught signal, or 0.
int read_rest_of_key(int fd, unsigned char first, const sigset_t &mask)
{
    for (int more = tail_length(first); more > 0; --more) {
        int ready = wait_readable(fd, &same_key, mask);
        if (ready < 0)
            return caught_signal;
        unsigned char byte;
        if (ready == 0 || read(fd, &byte, 1) != 1)
            return 0;
    }
    return 0;
}

// One wait. Returns 0 once a key has been read (or the terminal gave out), or the signal that
// interrupted the wait, with the terminal already back in its own modes.
int wait_once()
{
    Terminal terminal;
    if (terminal.fd() < 0)
        return 0;
    SignalGuard signals;
    KeyMode mode(terminal.fd());
    if (!mode.active())
        return 0;
    const sigset_t &mask = signals.waiting_mask();
    for (;;) {
        if (wait_readable(terminal.fd(), nullptr, mask) > 0)
            break;
        if (caught_signal != 0)
            return caught_signal;
        if (errno != EINTR)
            return 0;
    }
    unsigned char key;
    if (read(terminal.fd(), &key, 1) != 1)
        return 0;
    return read_rest_of_key(terminal.fd(), key, mask);
}

} // namespace

void wait_for_key()
{
    flush_output();
    for (;;) {
        int signo = wait_once();
        if (signo == 0)
            return;
        // The terminal is as it was and the program's own handling is back: let the signal do
        // what it would have done. If that was a stop, we get here again on continuing.
        std::raise(signo);
    }
}

void clear_screen()
{
    flush_output();
    if (!isatty(STDOUT_FILENO))
        return;
    std::fputs("\033[H\033[2J", stdout);
    flush_output();
}
