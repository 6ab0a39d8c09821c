// The key wait and the screen clear on a POSIX terminal.
#include "console/keys.h"
#include "console/output.h"
#include "console/terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <optional>
#include <termios.h>
#include <unistd.h>
#ifdef HAVE_PPOLL
#include <poll.h>
#else
#include <algorithm>
#include <sys/select.h>
#endif
#ifdef HAVE_SIGNALFD
#include <sys/signalfd.h>
#endif

namespace {

// Set by record_signal during an attempt at the wait, looked at once a call has been interrupted
// and after the attempt.
volatile std::sig_atomic_t recorded[NSIG]; // each signal that came and would end or stop it
volatile std::sig_atomic_t continued;      // SIGCONT: a stop, perhaps unseen, is over
volatile std::sig_atomic_t stop_pending;   // SIGTSTP came and is held pending (see open_stop_watch)

bool stops(int signo)
{
    return signo == SIGTSTP || signo == SIGTTIN || signo == SIGTTOU;
}

// A continue cancels a stop that came before it, as the kernel cancels a stop still pending.
void cancel_recorded_stops()
{
    for (int signo : {SIGTSTP, SIGTTIN, SIGTTOU})
        recorded[signo] = 0;
}

extern "C" void record_signal(int signo)
{
    if (signo == SIGCONT) {
        continued = 1;
        cancel_recorded_stops();
    } else {
        recorded[signo] = 1;
    }
}

bool any_recorded()
{
    if (stop_pending)
        return true;
    for (int signo = 1; signo < NSIG; ++signo)
        if (recorded[signo])
            return true;
    return false;
}

// Whether the attempt must end for a signal: one that ends or stops the program, or a continue,
// after which the terminal may have other modes and the job may be in the background.
bool interrupted()
{
    return continued || any_recorded();
}
// While key mode is on: the terminal and the modes that a fault handler puts back.
volatile std::sig_atomic_t fault_fd = -1;
termios fault_modes;
// The program's own handling of each signal, put back after each attempt.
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

// How the wait treats each signal. Signals 32 and 33 are none of these: glibc keeps them for its
// threads and refuses to block them or let them be caught, so one sent from outside ends the
// program during the wait without the terminal getting its modes back.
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

// A descriptor the wait opened, closed when it goes. select() cannot wait on one past
// FD_SETSIZE, and the console layer uses no heap for a larger set: without ppoll such a one is
// closed at once and counts as not opened (a program started with that many descriptors open
// waits for no key, as without a terminal).
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd)
    {
#ifndef HAVE_PPOLL
        if (fd_ >= FD_SETSIZE) {
            close(fd_);
            fd_ = -1;
        }
#endif
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int fd() const
    {
        return fd_;
    }

private:
    int fd_;
};

// The controlling terminal, which may differ from standard input: numbers can come from a file
// while the key comes from the keyboard. Opened without blocking: another program reading the
// same terminal can take a byte between the wait's being told it is there and its read, and a
// read that blocked then could not be ended by any signal the wait holds back.
int open_controlling_terminal()
{
    return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

// Lets what the wait recorded do what it would have done, now that the terminal has its modes
// and the program its own handling back: the signals that end the program first, in ascending
// order, then a stop, unless a continue came after it, as the kernel cancels a stop still
// pending. SIGCONT is still held back, so one that came is pending here. (A continue that comes
// between this look and the stop raised is lost; a SIGTSTP held pending by the kernel has no
// such moment.)
void raise_recorded()
{
    for (int signo = 1; signo < NSIG; ++signo) {
        if (recorded[signo] && !stops(signo)) {
            recorded[signo] = 0;
            std::raise(signo);
        }
    }
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1)
        cancel_recorded_stops();
    for (int signo : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        if (recorded[signo]) {
            cancel_recorded_stops();
            std::raise(signo);
        }
    }
}

// SIGTSTP (Ctrl-Z, or kill from outside), which a continue sent at once after it must cancel, is
// best never taken: a handler takes it from the kernel, and raising it again would discard a
// continue sent meanwhile. Where the system can tell of a signal that waits without taking it
// (Linux's signalfd, HAVE_SIGNALFD), the wait holds SIGTSTP pending, sleeps until this descriptor
// is readable, and lets the kernel stop the program, or not, once the modes are back. Elsewhere,
// -1: it is caught like the others.
int open_stop_watch()
{
#ifdef HAVE_SIGNALFD
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    return signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
#else
    return -1;
#endif
}

// For one attempt at the wait, catches every signal that would end or stop the program, so that
// the terminal gets its modes back first; those that were ignored stay ignored. The deferred
// ones are blocked before any handler is in place and stay blocked except while the wait
// sleeps, so that none can arrive between a check and the call that blocks; SIGTSTP, where a
// signalfd can tell of it, stays blocked throughout. At its end it lets through what came.
class SignalGuard {
public:
    SignalGuard()
    {
        for (int signo = 1; signo < NSIG; ++signo)
            recorded[signo] = 0;
        continued = 0;
        stop_pending = 0;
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
            bool caught = how != Handling::none &&
                          sigaction(signo, nullptr, &saved_actions[signo]) == 0 &&
                          saved_actions[signo].sa_handler != SIG_IGN;
            if (caught && signo == SIGTSTP && stop_watch_.fd() >= 0 &&
                sigismember(&old_mask_, SIGTSTP) == 0) {
                holds_stop_ = true;
                continue;
            }
            installed_[signo] = caught;
            if (!caught)
                continue;
            catcher.sa_handler = how == Handling::fault ? restore_and_raise : record_signal;
            sigaction(signo, &catcher, nullptr);
        }
        waiting_mask_ = old_mask_;
        if (holds_stop_)
            sigaddset(&waiting_mask_, SIGTSTP);
    }
    ~SignalGuard()
    {
        // SIGCONT keeps its handler, and it and a SIGTSTP held pending stay held back, until
        // what came has been let through: a stop still pending then takes effect as the
        // program's mask comes back, unless a continue came after it.
        for (int signo = 1; signo < NSIG; ++signo)
            if (installed_[signo] && signo != SIGCONT)
                sigaction(signo, &saved_actions[signo], nullptr);
        sigset_t held = old_mask_;
        sigaddset(&held, SIGCONT);
        if (holds_stop_)
            sigaddset(&held, SIGTSTP);
        sigprocmask(SIG_SETMASK, &held, nullptr);
        raise_recorded();
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
        if (installed_[SIGCONT])
            sigaction(SIGCONT, &saved_actions[SIGCONT], nullptr);
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

    // The mask to wait with: the one the program had, and SIGTSTP when it is held.
    const sigset_t &waiting_mask() const { return waiting_mask_; }
    // Readable when SIGTSTP is pending, held; -1 when it is caught instead.
    int stop_fd() const { return holds_stop_ ? stop_watch_.fd() : -1; }

    // Whether the terminal stops this program when it touches the terminal from the background:
    // it sends SIGTTOU, unless the program ignores or blocks it.
    bool terminal_can_stop() const
    {
        return installed_[SIGTTOU] && sigismember(&old_mask_, SIGTTOU) == 0;
    }

private:
    Descriptor stop_watch_{open_stop_watch()};
    sigset_t old_mask_;
    sigset_t waiting_mask_;
    bool installed_[NSIG] = {}; // the wait's own handler is in place
    bool holds_stop_ = false;   // SIGTSTP blocked throughout, watched by stop_watch_
};

// Sets the modes, unless the terminal refuses a background job: it sends SIGTTOU, which
// record_signal catches, and the call fails with EINTR. TCSANOW, not TCSAFLUSH: keys typed ahead
// must survive the switch.
bool set_modes(int fd, const termios &modes)
{
    while (tcsetattr(fd, TCSANOW, &modes) != 0)
        if (errno != EINTR || recorded[SIGTTOU])
            return false;
    return true;
}

// The modes the wait found, which it puts back at its end: those the terminal had just before
// the wait first changed them, kept across attempts. After a stop the program did not see
// (SIGSTOP from outside), a shell that does not put its own modes back leaves key mode on,
// which a later attempt must not take for the modes to restore. An attempt that never changed
// them (a background job stopped before it could) fixes nothing: the shell may put its own on
// before `fg`, and those are then the ones found.
struct FoundModes {
    termios modes = {};
    bool fixed = false;
};

// Single keys without echo, with none of them taken by the terminal itself; everything else
// about the terminal stays as it was, and is put back exactly as found.
class KeyMode {
public:
    KeyMode(int fd, FoundModes &found) : fd_(fd), found_(found)
    {
        termios now;
        if (tcgetattr(fd_, &now) != 0)
            return;
        const termios &before = found_.fixed ? found_.modes : now;
        fault_modes = before;
        std::atomic_signal_fence(std::memory_order_release);
        fault_fd = fd_;
        if (!set_modes(fd_, keys_from(before)))
            return;
        if (!found_.fixed)
            found_ = {now, true};
        active_ = true;
    }
    ~KeyMode()
    {
        fault_fd = -1;
        if (active_)
            set_modes(fd_, found_.modes);
    }
    KeyMode(const KeyMode &) = delete;
    KeyMode &operator=(const KeyMode &) = delete;

    bool active() const { return active_; }

private:
    static termios keys_from(termios modes)
    {
        // Ctrl-S and Ctrl-Q are keys, not flow control that would freeze the screen; and the
        // BSDs act on Ctrl-V and Ctrl-O outside line mode too unless IEXTEN is off.
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        return modes;
    }

    int fd_;
    FoundModes &found_;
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

// Sleeps until fd is readable (-1: no descriptor), `timeout` passes (nullptr: never) or a signal
// comes, with the signals' waiting mask: ppoll's and pselect's answer. A SIGTSTP held pending
// counts as a signal that came: -1 with EINTR.
int sleep_until(int fd, const timespec *timeout, const SignalGuard &signals)
{
    int stop = signals.stop_fd();
#ifdef HAVE_PPOLL
    pollfd fds[] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}}; // a negative descriptor is left out
    int ready = ppoll(fds, 2, timeout, &signals.waiting_mask());
    bool stopped = ready > 0 && fds[1].revents != 0;
#else
    fd_set readable;
    FD_ZERO(&readable);
    if (fd >= 0)
        FD_SET(fd, &readable);
    if (stop >= 0)
        FD_SET(stop, &readable);
    int ready = pselect(std::max(fd, stop) + 1, &readable, nullptr, nullptr, timeout,
                        &signals.waiting_mask());
    bool stopped = ready > 0 && stop >= 0 && FD_ISSET(stop, &readable);
#endif
    if (!stopped)
        return ready;
    stop_pending = 1;
    errno = EINTR;
    return -1;
}

// A job the terminal cannot stop must not take it from the foreground job (a shell reading its
// next command): it sleeps, without using the processor, until it is the foreground job itself.
// `fg` continues it, which wakes it; it looks again every tenth of a second too, for a shell
// that only hands over the terminal. False when a signal ends the attempt first, or the
// terminal gave out.
bool sleep_until_foreground(int fd, const SignalGuard &signals)
{
    for (;;) {
        pid_t foreground = tcgetpgrp(fd);
        if (foreground < 0)
            return false;
        if (foreground == getpgrp())
            return true;
        const timespec tenth = {0, 100'000'000};
        if (sleep_until(-1, &tenth, signals) < 0 && errno == EINTR && any_recorded())
            return false;
        continued = 0;
    }
}

// The terminal in key mode, read a byte at a time so that nothing after the key is taken.
class Keyboard {
public:
    Keyboard(int fd, const SignalGuard &signals) : fd_(fd), signals_(signals) {}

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
            int ready = sleep_until(fd_, first_byte ? nullptr : &left, signals_);
            if (ready > 0) {
                unsigned char byte;
                ssize_t got = read(fd_, &byte, 1);
                if (got == 1)
                    return byte;
                // EAGAIN: another reader took it first; wait again, with what is left.
                if (got == 0 || (errno != EAGAIN && errno != EINTR) || interrupted())
                    return -1;
                continue;
            }
            if (ready == 0 || errno != EINTR || interrupted())
                return -1;
        }
    }

private:
    int fd_;
    const SignalGuard &signals_;
};

// The terminal in key mode, with every signal that would end or stop the program caught, for
// as long as it lives; for a job in the background, once it is in the foreground. Made and gone
// in this order: the modes are back before any signal that came meanwhile is let through.
class KeySession {
public:
    KeySession(int fd, FoundModes &found)
    {
        if (signals_.terminal_can_stop() || sleep_until_foreground(fd, signals_))
            mode_.emplace(fd, found);
    }

    bool active() const { return mode_ && mode_->active(); }
    const SignalGuard &signals() const { return signals_; }

private:
    SignalGuard signals_;
    std::optional<KeyMode> mode_;
};

// One attempt at the wait: the key's first byte, or -1. Either way, by the time it returns the
// terminal has its modes back, the program its own handling of every signal, and what came
// meanwhile has done what it would have done; `signalled` says whether a signal ended the
// attempt.
int wait_once(int fd, FoundModes &found, bool &signalled)
{
    KeySession session(fd, found);
    int first = -1;
    if (session.active()) {
        Keyboard keys(fd, session.signals());
        auto next = [&keys] { return keys.next(); };
        first = keys.next(true);
        if (first >= 0)
            read_rest_of_key(first, ByteSource(next));
    }
    signalled = interrupted();
    return first;
}

// A poll for a key (key_waits): the terminal, the modes it had, and its key session.
struct KeyPoll {
    explicit KeyPoll(int fd) : terminal(fd), session(fd, found) {}

    Descriptor terminal;
    FoundModes found;
    KeySession session;
};

// A loop of polls must leave no moment in line mode, where a key typed would be echoed before
// the next poll takes the terminal out of it. So a poll that finds no key, right after another
// that found none, keeps its session for the next one, in this storage (a static object would
// need the C++ runtime to destroy it). The first poll that finds none gives the terminal back:
// a loop that drains keys typed ahead (while (kbhit()) getch();) ends with it, and may read a
// line next.
alignas(KeyPoll) unsigned char held_storage[sizeof(KeyPoll)];
KeyPoll *held = nullptr;
bool missed = false; // the last call of this layer was a poll that found no key

void give_back_poll()
{
    if (held != nullptr) {
        held->~KeyPoll();
        held = nullptr;
    }
    missed = false;
}

} // namespace

int read_key()
{
    flush_output_or_exit();
    give_back_poll();
    Descriptor terminal(open_controlling_terminal());
    if (terminal.fd() < 0)
        return -1;
    // After a stop, a signal the program handles and lives through, or a continue, the wait
    // begins again unless it had its key; without a key and without a signal, the terminal gave
    // out.
    FoundModes found;
    for (;;) {
        bool signalled = false;
        int key = wait_once(terminal.fd(), found, signalled);
        if (key >= 0 || !signalled)
            return key;
    }
}

void wait_for_key()
{
    read_key();
}

int key_waits(long wait_ns)
{
    flush_output_or_exit();
    if (held == nullptr) {
        int fd = open_controlling_terminal();
        if (fd < 0)
            return -1;
        held = new (held_storage) KeyPoll(fd);
    }
    if (!held->session.active()) {
        give_back_poll();
        return -1;
    }
    // Reads nothing: the key stays queued on the terminal, and the line mode that comes back
    // keeps it for the next read. A first poll answers at once, as one that drains keys typed
    // ahead expects; those after one that found none are a loop waiting, which sleeps.
    const timespec slice = {0, missed ? wait_ns : 0};
    int found = sleep_until(held->terminal.fd(), &slice, held->session.signals()) > 0 ? 1 : 0;
    bool again = missed && found == 0 && !interrupted();
    if (!again) {
        give_back_poll();
    } else {
        static bool given_back_at_exit = false;
        if (!given_back_at_exit)
            given_back_at_exit = std::atexit(give_back_poll) == 0;
    }
    missed = found == 0;
    return found;
}

void stop_key_polls()
{
    give_back_poll();
}

void clear_screen()
{
    flush_output_or_exit();
    if (!isatty(STDOUT_FILENO))
        return;
    std::fputs("\033[H\033[2J", stdout);
    flush_output_or_exit();
}
