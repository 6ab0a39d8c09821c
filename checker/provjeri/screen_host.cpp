// Both sides of the screen host (screen_host.h): the host, which feeds libvterm in a process of
// its own, and the checker's HostedScreen, which starts it and talks to it.
#include "checker/provjeri/screen_host.h"

#include "checker/provjeri/run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace provjeri {

namespace {

using Clock = std::chrono::steady_clock;

void put_number(std::string &to, std::uint32_t number)
{
    char bytes[sizeof number];
    std::memcpy(bytes, &number, sizeof number);
    to.append(bytes, sizeof bytes);
}

// The numbers and fields of an answer, read in turn; never past its end.
class Fields {
public:
    explicit Fields(const std::string &bytes) : bytes_(bytes) {}
    bool number(std::uint32_t &number)
    {
        if (bytes_.size() - at_ < sizeof number)
            return false;
        std::memcpy(&number, bytes_.data() + at_, sizeof number);
        at_ += sizeof number;
        return true;
    }
    bool field(std::string &field)
    {
        std::uint32_t length = 0;
        if (!number(length) || bytes_.size() - at_ < length)
            return false;
        field.assign(bytes_, at_, length);
        at_ += length;
        return true;
    }
    bool done() const { return at_ == bytes_.size(); }

private:
    const std::string &bytes_;
    std::size_t at_ = 0;
};

// The host's side.

int complain(const std::string &what)
{
    std::fprintf(stderr, "provjeri --screen-host: %s\n", what.c_str());
    return 1;
}

#ifdef HAVE_VTERM
// What the host may use: its own code is trusted, the bytes it follows are not. libvterm needs
// a few kilobytes for a screen and takes microseconds a frame: a spin or a blow-up ends here, or
// at the checker's deadline, whichever comes first.
constexpr rlim_t host_cpu_seconds = 5;
constexpr std::uint64_t host_memory_bytes = std::uint64_t{256} << 20;

// Its address space as it starts: a limit on the address space is set this much above it, as
// AddressSanitizer (in the sanitizers' build) has terabytes of shadow mapped before main. Where
// /proc cannot say, the limit is the 256 MiB alone, which a build without sanitizers fits.
std::uint64_t address_space_now()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Lowers a limit, never above the hard limit it was given.
bool lower(int resource, std::uint64_t soft, std::uint64_t hard)
{
    rlimit now = {};
    if (getrlimit(resource, &now) != 0)
        return false;
    // rlim_t has 32 bits on 32-bit x86: a limit past it is no limit there.
    auto fit = [&](std::uint64_t n) {
        rlim_t value = n < RLIM_INFINITY ? static_cast<rlim_t>(n) : RLIM_INFINITY;
        return now.rlim_max == RLIM_INFINITY ? value : std::min(value, now.rlim_max);
    };
    rlimit wanted = {fit(soft), fit(hard)};
    return setrlimit(resource, &wanted) == 0;
}

bool limit_self()
{
    std::uint64_t memory = address_space_now() + host_memory_bytes;
    return lower(RLIMIT_CPU, host_cpu_seconds, host_cpu_seconds + 1) &&
           lower(RLIMIT_AS, memory, memory) && lower(RLIMIT_CORE, 0, 0) &&
           lower(RLIMIT_FSIZE, 0, 0) && prctl(PR_SET_PDEATHSIG, SIGKILL) == 0;
}

// Reads `length` bytes unless the input ends first: how many came, or -1 on an error.
long read_fully(int fd, char *into, std::size_t length)
{
    std::size_t got = 0;
    while (got < length) {
        ssize_t now = read(fd, into + got, length - got);
        if (now < 0 && errno == EINTR)
            continue;
        if (now < 0)
            return -1;
        if (now == 0)
            break;
        got += static_cast<std::size_t>(now);
    }
    return static_cast<long>(got);
}

bool write_fully(int fd, const std::string &bytes)
{
    for (std::size_t put = 0; put < bytes.size();) {
        ssize_t now = write(fd, bytes.data() + put, bytes.size() - put);
        if (now < 0 && errno == EINTR)
            continue;
        if (now <= 0)
            return false;
        put += static_cast<std::size_t>(now);
    }
    return true;
}

void put_field(std::string &to, const std::string &bytes)
{
    put_number(to, static_cast<std::uint32_t>(bytes.size()));
    to += bytes;
}

std::string answer_of(Screen &screen)
{
    std::string body;
    Screen::Position at = screen.cursor();
    // A cursor off the screen (libvterm's at column -1, say) goes as it is: the checker
    // judges it.
    put_number(body, static_cast<std::uint32_t>(at.row));
    put_number(body, static_cast<std::uint32_t>(at.column));
    put_field(body, screen.answers());
    for (const std::string &row : screen.text())
        put_field(body, row);
    std::string framed;
    put_number(framed, static_cast<std::uint32_t>(body.size()));
    return framed + body;
}
#endif

// The checker's side.

// The first error of several calls that return one, or 0.
int first_error(std::initializer_list<int> errors)
{
    for (int error : errors)
        if (error != 0)
            return error;
    return 0;
}

// What posix_spawn is told: the host's standard input and output are `end` (of a socket), its
// standard error /dev/null (its own complaints, a sanitizer's report: the case's result says what
// came of it), nothing else open (another thread's descriptors, a pty of another case, must not
// stay open in it), no signal blocked, SIGPIPE as the system gives it (provjeri ignores it, and
// what is ignored stays ignored across exec).
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int error = 0;

    explicit SpawnSetup(int end)
    {
        if ((error = posix_spawn_file_actions_init(&actions)) != 0)
            return;
        if ((error = posix_spawnattr_init(&attributes)) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        error = first_error({
            posix_spawn_file_actions_adddup2(&actions, end, 0),
            posix_spawn_file_actions_adddup2(&actions, end, 1),
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0),
            posix_spawn_file_actions_addclosefrom_np(&actions, 3),
            posix_spawnattr_setsigmask(&attributes, &none),
            posix_spawnattr_setsigdefault(&attributes, &defaults),
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        });
        made_ = true;
    }
    ~SpawnSetup()
    {
        if (made_) {
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
        }
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

private:
    bool made_ = false;
};

// Starts the host with `command` on the other end of a new socket: its pid, or -1 with `why`.
// posix_spawn, as the checker has threads: nothing runs between its fork and the exec.
pid_t start_host(const std::vector<std::string> &command, int &socket, std::string &why)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    std::vector<char *> argv;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int error = 0;
    {
        SpawnSetup setup(ends[1]);
        error = setup.error;
        if (error == 0)
            error =
                posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    }
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        why = std::string("cannot start it: ") + std::strerror(error);
        return -1;
    }
    socket = ends[0];
    return pid;
}

// How a transfer with the host went.
enum class Moved { all, ended, late, failed };

// Waits for `events` on `fd` until `until`.
Moved ready(int fd, short events, Clock::time_point until)
{
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return Moved::late;
        pollfd watched = {fd, events, 0};
        int got = poll(&watched, 1, static_cast<int>(left.count()));
        if (got > 0)
            return Moved::all;
        if (got < 0 && errno != EINTR)
            return Moved::failed;
    }
}

// Moves `length` bytes by `step` (a send or a receive that does not wait, from the offset it is
// given), waiting between steps for `events`, until `until`.
template <typename Step>
Moved move_fully(int fd, short events, std::size_t length, Clock::time_point until, Step step)
{
    for (std::size_t done = 0; done < length;) {
        ssize_t now = step(done);
        Moved waited = Moved::all;
        if (now > 0)
            done += static_cast<std::size_t>(now);
        else if (now == 0 || errno == EPIPE || errno == ECONNRESET)
            return Moved::ended;
        else if (errno == EAGAIN)
            waited = ready(fd, events, until);
        else if (errno != EINTR)
            return Moved::failed;
        if (waited != Moved::all)
            return waited;
    }
    return Moved::all;
}

Moved send_fully(int fd, const std::string &bytes, Clock::time_point until)
{
    return move_fully(fd, POLLOUT, bytes.size(), until, [&](std::size_t done) {
        return send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
}

Moved receive_fully(int fd, char *into, std::size_t length, Clock::time_point until)
{
    return move_fully(fd, POLLIN, length, until, [&](std::size_t done) {
        return recv(fd, into + done, length - done, MSG_DONTWAIT);
    });
}

std::string seconds_text(std::chrono::milliseconds time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000.0);
    return text;
}

// A wait status as the end of the host.
std::string end_text(int status)
{
    if (status == -1)
        return "its end was not seen";
    if (WIFSIGNALED(status))
        return "it ended by the signal " + signal_name(WTERMSIG(status));
    if (WIFEXITED(status))
        return "it ended with exit status " + std::to_string(WEXITSTATUS(status));
    return "it ended";
}

// Where a symbolic link of /proc points, or empty.
std::string link_of(const char *path)
{
    char target[4096];
    ssize_t length = readlink(path, target, sizeof target);
    return length > 0 && static_cast<std::size_t>(length) < sizeof target
               ? std::string(target, static_cast<std::size_t>(length))
               : std::string();
}

// The command that starts this provjeri again as the host. Under qemu-user (the packages' check
// runs the arm64 provjeri so, with no binfmt handler registered) the kernel runs qemu for this
// process, and /proc/self/exe names what qemu says it runs: a program for another processor,
// which starts only with qemu in front. /proc/thread-self/exe, which qemu leaves alone, names
// qemu. qemu's options on its command line (-L) do not come along; its environment (QEMU_LD_PREFIX)
// does.
std::vector<std::string> own_host()
{
    std::string self = link_of("/proc/self/exe");
    std::string runner = link_of("/proc/thread-self/exe");
    if (!self.empty() && !runner.empty() && self != runner)
        return {runner, self, "--screen-host"};
    return {"/proc/self/exe", "--screen-host"};
}

const char cannot_follow[] = "the terminal emulator could not follow what the program wrote: ";

} // namespace

int screen_host()
{
#ifndef HAVE_VTERM
    complain("provjeri was built without libvterm");
    return 4;
#else
    if (!limit_self())
        return complain(std::string("cannot limit itself: ") + std::strerror(errno));
    Screen screen;
    std::string bytes;
    for (;;) {
        char header[4];
        long got = read_fully(0, header, sizeof header);
        if (got == 0)
            return 0;
        if (got < 0)
            return complain(std::string("cannot read: ") + std::strerror(errno));
        if (got < static_cast<long>(sizeof header))
            return complain("a frame's length cut short");
        std::uint32_t length = 0;
        std::memcpy(&length, header, sizeof length);
        if (length > max_frame)
            return complain("a frame of " + std::to_string(length) + " bytes");
        bytes.resize(length);
        if (read_fully(0, bytes.data(), length) != static_cast<long>(length))
            return complain("a frame cut short");
        screen.write(bytes);
        if (!write_fully(1, answer_of(screen)))
            return complain(std::string("cannot answer: ") + std::strerror(errno));
    }
#endif
}

// Starts the host through the process layer, walled off, on the other end of a new socket: the
// run, or null with `why`.
std::unique_ptr<Run> start_walled_host(const std::vector<std::string> &command, int &socket,
                                       std::string &why)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::string("cannot make a socket: ") + std::strerror(errno);
        return nullptr;
    }
    Spec spec;
    spec.argv = command;
    spec.environment = {"PATH=/usr/bin:/bin", "LANG=C"};
    // Under a launcher (qemu) the launcher opens provjeri by its path.
    if (command.size() > 2)
        spec.read_only = {command[1]};
    spec.in = Stream::given;
    spec.out = Stream::given;
    spec.err = Stream::null;
    spec.given[0] = spec.given[1] = ends[1];
    // It limits its own processor time and memory, from what it has mapped once started (a
    // sanitizer's shadow is terabytes): no address-space limit before it starts. It lives as
    // long as its screen case.
    spec.limits.wall = std::chrono::hours(24);
    spec.limits.memory_bytes = std::numeric_limits<std::uint64_t>::max();
    auto run = std::make_unique<Run>(spec);
    close(ends[1]);
    if (!run->started()) {
        close(ends[0]);
        why = "cannot start it: " + run->outcome().why;
        return nullptr;
    }
    socket = ends[0];
    return run;
}

HostedScreen::HostedScreen(std::vector<std::string> host, std::chrono::milliseconds deadline,
                           bool walled)
    : deadline_(deadline)
{
    if (host.empty())
        host = own_host();
    std::string why;
    if (walled) {
        run_ = start_walled_host(host, socket_, why);
        if (run_ == nullptr)
            failure_ = "cannot start the terminal emulator: " + why;
        return;
    }
    pid_ = start_host(host, socket_, why);
    if (pid_ < 0)
        failure_ = "cannot start the terminal emulator: " + why;
}

HostedScreen::~HostedScreen()
{
    if (pid_ > 0 || run_ != nullptr)
        end_host(false);
    if (socket_ >= 0)
        close(socket_);
}

void HostedScreen::write(const std::string &bytes)
{
    for (std::size_t at = 0; at < bytes.size() && !failed(); at += max_frame) {
        std::string why;
        if (!exchange(bytes.data() + at, std::min(max_frame, bytes.size() - at), why))
            fail(why);
    }
}

std::string HostedScreen::answers()
{
    std::string taken;
    taken.swap(answers_);
    return taken;
}

bool HostedScreen::exchange(const char *bytes, std::size_t length, std::string &why)
{
    Clock::time_point until = Clock::now() + deadline_;
    std::string frame;
    put_number(frame, static_cast<std::uint32_t>(length));
    frame.append(bytes, length);
    char header[4] = {};
    std::string answer;
    Moved moved = send_fully(socket_, frame, until);
    if (moved == Moved::all)
        moved = receive_fully(socket_, header, sizeof header, until);
    if (moved == Moved::all) {
        std::uint32_t size = 0;
        std::memcpy(&size, header, sizeof size);
        if (size > max_answer) {
            why = "an answer of " + std::to_string(size) + " bytes";
            return false;
        }
        answer.resize(size);
        moved = receive_fully(socket_, answer.data(), size, until);
        if (moved == Moved::ended)
            why = "an answer cut short";
    }
    switch (moved) {
    case Moved::all:
        return take_answer(answer, why);
    case Moved::ended:
        // How it ended says the most: a signal, or its processor-time limit.
        if (why.empty())
            why = "no answer";
        why += ": " + end_text(end_host(true));
        return false;
    case Moved::late:
        why = "no answer within " + seconds_text(deadline_);
        return false;
    case Moved::failed:
        why = std::string("cannot talk to it: ") + std::strerror(errno);
        return false;
    }
    return false;
}

bool HostedScreen::take_answer(const std::string &answer, std::string &why)
{
    Fields in(answer);
    std::uint32_t row = 0, column = 0;
    std::string answers;
    if (!in.number(row) || !in.number(column) || !in.field(answers)) {
        why = "an answer without the cursor or the terminal's answers";
        return false;
    }
    if (row >= static_cast<std::uint32_t>(Screen::rows) ||
        column >= static_cast<std::uint32_t>(Screen::columns)) {
        why = "the cursor off the screen, at row " +
              std::to_string(static_cast<std::int32_t>(row)) + ", column " +
              std::to_string(static_cast<std::int32_t>(column));
        return false;
    }
    std::vector<std::string> rows;
    while (!in.done()) {
        std::string shown;
        if (rows.size() == static_cast<std::size_t>(Screen::rows) || !in.field(shown)) {
            why = "an answer with more than the screen's rows, or a row cut short";
            return false;
        }
        rows.push_back(std::move(shown));
    }
    rows_ = std::move(rows);
    cursor_ = {static_cast<int>(row), static_cast<int>(column)};
    answers_ += answers;
    return true;
}

void HostedScreen::fail(const std::string &why)
{
    if (pid_ > 0 || run_ != nullptr)
        end_host(false);
    failure_ = cannot_follow + why;
}

int HostedScreen::end_host(bool already_ending)
{
    if (run_ != nullptr) {
        // Its socket has ended: it is on its way out; otherwise it is stopped.
        if (!already_ending || !run_->wait(Clock::now() + std::chrono::seconds(1)))
            run_->stop();
        run_->wait(Clock::now() + std::chrono::seconds(6));
        Outcome ended = run_->outcome();
        run_.reset();
        if (ended.end == End::exited)
            return W_EXITCODE(ended.status, 0);
        if (ended.end == End::signalled || ended.end == End::timed_out ||
            ended.end == End::cpu_exceeded)
            return ended.end == End::signalled ? ended.signal : SIGXCPU;
        return -1;
    }
    int status = 0;
    pid_t pid = pid_;
    pid_ = -1;
    if (already_ending) {
        // Its socket has ended: it is on its way out, and its wait status says how.
        auto give_up = Clock::now() + std::chrono::seconds(1);
        for (;;) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return status;
            if (done < 0 && errno != EINTR)
                return -1;
            if (Clock::now() > give_up)
                break;
            usleep(1000);
        }
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

} // namespace provjeri
