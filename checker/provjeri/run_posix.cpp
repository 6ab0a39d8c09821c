// Running cases on POSIX. Each run has a supervisor of its own, a process forked from the
// checker that starts the program in a session of its own and is the reaper of everything the
// program leaves behind: when the program ends, or the checker says stop, the supervisor kills
// the program's group and every process that has come to it, until none is left. Runs on
// several threads are kept apart that way: no run can reap or kill another's processes.

#include "checker/process_state.h"
#include "checker/provjeri/run.h"
#include "checker/provjeri/tool.h"

#ifdef HAVE_VTERM
#include "checker/provjeri/screen_host.h"
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace provjeri {

namespace {

using Clock = std::chrono::steady_clock;

std::string error_text(int error)
{
    return std::strerror(error);
}

void close_fd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Both ends closed on exec; -1 when the system has no descriptors left.
bool make_pipe(int &read_end, int &write_end)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    read_end = fds[0];
    write_end = fds[1];
    return true;
}

// What the supervisor tells the checker.
struct Message {
    enum Kind : int { started, failed, ended } kind;
    int value; // started: the program's pid; failed: errno; ended: the wait status
};

// The variables a launcher needs from the checker's own environment: Wine's prefix and server,
// qemu's library folder.
bool passed_to_launcher(const std::string &variable)
{
    return variable.starts_with("WINE") || variable.starts_with("QEMU_") ||
           variable.starts_with("DISPLAY=") || variable.starts_with("XDG_RUNTIME_DIR=");
}

std::vector<std::string> environment(const Program &program, const Settings &settings,
                                     const std::string &scratch, bool terminal)
{
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    if (!settings.compat_bin.empty())
        path = settings.compat_bin + ":" + path;
    std::vector<std::string> variables = {"PATH=" + path, "HOME=" + scratch, "LANG=C",
                                          terminal ? "TERM=xterm" : "TERM=dumb"};
    if (!program.launcher.empty()) {
        bool prefix = false;
        for (char **variable = environ; *variable != nullptr; ++variable) {
            std::string text = *variable;
            if (passed_to_launcher(text)) {
                variables.push_back(text);
                prefix = prefix || text.starts_with("WINEPREFIX=");
            }
        }
        // Wine's prefix is in the home folder, which the program's is not.
        const char *home = std::getenv("HOME");
        if (!prefix && home != nullptr)
            variables.push_back(std::string("WINEPREFIX=") + home + "/.wine");
        // Wine's own messages would be taken for the program's standard error.
        if (std::getenv("WINEDEBUG") == nullptr)
            variables.push_back("WINEDEBUG=-all");
    }
    return variables;
}

// The file to execute for a command's first word, found on the checker's PATH.
std::string resolve(const std::string &word)
{
    if (word.find('/') != std::string::npos)
        return std::filesystem::absolute(word).string();
    std::string found = find_on_path(word);
    return found.empty() ? word : found;
}

// The children the kernel lists for the single thread of `parent` (Linux 3.5 on): one read,
// where a scan of /proc reads a file for every process on the machine, for every case.
bool listed_children(pid_t parent, std::vector<pid_t> &found)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%ld/task/%ld/children", static_cast<long>(parent),
                  static_cast<long>(parent));
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    const char *at = text.c_str();
    for (char *end = nullptr;; at = end) {
        long pid = std::strtol(at, &end, 10);
        if (end == at)
            break;
        found.push_back(static_cast<pid_t>(pid));
    }
    return true;
}

// The supervisor's children, as /proc lists them.
std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> found;
    if (listed_children(parent, found))
        return found;
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent *entry = readdir(proc)) {
        char *end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char name[64];
        std::snprintf(name, sizeof name, "/proc/%ld/stat", pid);
        int fd = open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char line[1024];
        ssize_t got = read(fd, line, sizeof line - 1);
        close(fd);
        if (got <= 0)
            continue;
        line[got] = '\0';
        // pid (comm) state ppid: the name may hold anything, so from its last ')'.
        const char *after = std::strrchr(line, ')');
        char state = 0;
        long ppid = 0;
        if (after != nullptr && std::sscanf(after + 1, " %c %ld", &state, &ppid) == 2 &&
            ppid == parent)
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

// Kills the program's group and every process reparented to the supervisor, until it has no
// child left. Returns the program's wait status if it was reaped here.
void kill_everything(pid_t program, bool &program_reaped, int &program_status)
{
    kill(-program, SIGKILL);
    for (;;) {
        for (pid_t child : children_of(getpid()))
            kill(child, SIGKILL);
        int status = 0;
        pid_t done = waitpid(-1, &status, 0);
        if (done < 0 && errno == ECHILD)
            return;
        if (done == program && !program_reaped) {
            program_reaped = true;
            program_status = status;
        }
    }
}

void send(int fd, Message message)
{
    (void)!write(fd, &message, sizeof message);
}

// How the program's standard streams are made, in the supervisor: each is a descriptor already
// open there, or -1 for none.
struct Streams {
    int in = -1;
    int out = -1;
    int err = -1;
    bool terminal = false; // in is the controlling terminal to be
    bool ignore_sigpipe = false;
};

struct Launch {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string scratch;
    Limits limits;
};

[[noreturn]] void exec_program(const Launch &launch, bool ignore_sigpipe, int exec_error)
{
    // Everything that allocates comes before the limits: under a data limit an allocator that
    // maps large regions (AddressSanitizer's, in the sanitizers' build) would fail here.
    std::vector<char *> argv;
    for (const std::string &word : launch.argv)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> env;
    for (const std::string &variable : launch.env)
        env.push_back(const_cast<char *>(variable.c_str()));
    env.push_back(nullptr);
    for (int signo = 1; signo < NSIG; ++signo)
        std::signal(signo, SIG_DFL);
    if (ignore_sigpipe)
        std::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    auto limit = [](int resource, std::uint64_t soft, std::uint64_t hard) {
        // rlim_t has 32 bits on 32-bit x86: a limit past it is no limit there.
        auto fit = [](std::uint64_t n) {
            return n < RLIM_INFINITY ? static_cast<rlim_t>(n) : RLIM_INFINITY;
        };
        rlimit value = {fit(soft), fit(hard)};
        setrlimit(resource, &value);
    };
    limit(RLIMIT_CORE, 0, 0);
    auto cpu = static_cast<rlim_t>(cpu_limit(launch.limits).count());
    limit(RLIMIT_CPU, cpu, cpu + 1);
    limit(RLIMIT_DATA, launch.limits.data_bytes, launch.limits.data_bytes);
    limit(RLIMIT_FSIZE, launch.limits.file_bytes, launch.limits.file_bytes);
    if (chdir(launch.scratch.c_str()) != 0)
        _exit(127);
    execve(argv[0], argv.data(), env.data());
    int error = errno;
    (void)!write(exec_error, &error, sizeof error);
    _exit(127);
}

// The supervisor: starts the program, tells the checker, waits for its end or for SIGTERM, then
// kills everything and ends.
[[noreturn]] void supervise(const Launch &launch, Streams streams, int report, pid_t checker)
{
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    sigaddset(&waited, SIGTERM);
    sigprocmask(SIG_BLOCK, &waited, nullptr);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != checker)
        _exit(1);
    // Only what this run needs stays open: other threads' descriptors, copied by the fork,
    // would keep their pipes from ending.
    int wanted[3] = {streams.in, streams.out, streams.err};
    int moved[3];
    for (int i = 0; i < 3; ++i)
        moved[i] = wanted[i] < 0 ? -1 : fcntl(wanted[i], F_DUPFD_CLOEXEC, 10);
    int report_fd = fcntl(report, F_DUPFD_CLOEXEC, 10);
    for (int i = 0; i < 3; ++i) {
        if (moved[i] < 0)
            close(i);
        else
            dup2(moved[i], i);
    }
    if (dup2(report_fd, 3) != 3)
        _exit(1);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    if (syscall(SYS_close_range, 4U, ~0U, 0U) != 0)
        for (int fd = 4; fd < 1024; ++fd)
            close(fd);
    report = 3;

    int exec_read = -1;
    int exec_write = -1;
    if (!make_pipe(exec_read, exec_write)) {
        send(report, {Message::failed, errno});
        _exit(0);
    }
    pid_t program = fork();
    if (program == 0) {
        setsid();
        if (streams.terminal)
            ioctl(0, TIOCSCTTY, 0);
        exec_program(launch, streams.ignore_sigpipe, exec_write);
    }
    close(exec_write);
    int error = 0;
    bool failed = program < 0 || read(exec_read, &error, sizeof error) == sizeof error;
    if (program < 0)
        error = errno;
    if (failed) {
        send(report, {Message::failed, error});
        if (program > 0)
            waitpid(program, nullptr, 0);
        _exit(0);
    }
    send(report, {Message::started, program});
    bool reaped = false;
    int status = 0;
    while (!reaped) {
        siginfo_t info;
        int signo = sigwaitinfo(&waited, &info);
        if (signo == SIGTERM)
            break;
        for (pid_t done; !reaped && (done = waitpid(-1, &status, WNOHANG)) > 0;)
            reaped = done == program;
    }
    bool ended_itself = reaped;
    kill_everything(program, reaped, status);
    if (ended_itself)
        send(report, {Message::ended, status});
    _exit(0);
}

// One started run, from the checker's side.
class Run {
public:
    Run(const Program &program, const Settings &settings, Streams streams, bool terminal)
    {
        std::string parent = settings.scratch_parent;
        if (parent.empty())
            parent = std::filesystem::temp_directory_path().string();
        std::string pattern = parent + "/provjeri-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            why_ = "cannot make a scratch folder in " + parent + ": " + error_text(errno);
            return;
        }
        scratch_ = pattern;
        Launch launch;
        for (const std::string &word : program.launcher)
            launch.argv.push_back(word);
        launch.argv.push_back(program.path);
        launch.argv[0] = program.launcher.empty() ? std::filesystem::absolute(program.path).string()
                                                  : resolve(launch.argv[0]);
        launch.env = environment(program, settings, scratch_, terminal);
        launch.scratch = scratch_;
        launch.limits = settings.limits;
        first_word_ = program.launcher.empty() ? program.path : program.launcher.front();

        int report_write = -1;
        if (!make_pipe(report_, report_write)) {
            why_ = "cannot make a pipe: " + error_text(errno);
            return;
        }
        pid_t checker = getpid();
        supervisor_ = fork();
        if (supervisor_ == 0)
            supervise(launch, streams, report_write, checker);
        close(report_write);
        if (supervisor_ < 0) {
            why_ = "cannot fork: " + error_text(errno);
            return;
        }
        Message message{};
        if (read(report_, &message, sizeof message) != sizeof message) {
            why_ = "the run's supervisor ended";
        } else if (message.kind == Message::failed) {
            why_ = "cannot run " + first_word_ + ": " + error_text(message.value);
            if (message.value == ENOEXEC)
                why_ += " (a program for another system: a Windows program needs --launcher "
                        "wine)";
        } else {
            program_ = message.value;
            started_ = Clock::now();
        }
        fcntl(report_, F_SETFL, O_NONBLOCK);
    }

    ~Run()
    {
        if (supervisor_ > 0) {
            kill(supervisor_, SIGTERM);
            // The supervisor kills everything it has before it ends; only a hung one is killed.
            auto give_up = Clock::now() + std::chrono::seconds(5);
            int status = 0;
            while (waitpid(supervisor_, &status, WNOHANG) == 0) {
                if (Clock::now() > give_up) {
                    kill(supervisor_, SIGKILL);
                    waitpid(supervisor_, &status, 0);
                    break;
                }
                usleep(1000);
            }
        }
        close_fd(report_);
        if (!scratch_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_, ignored);
        }
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    bool started() const { return program_ > 0; }
    const std::string &why() const { return why_; }
    pid_t program() const { return program_; }
    int report() const { return report_; }
    Clock::time_point started_at() const { return started_; }

    // Reads what the supervisor says; true once it has said the program ended, or has gone.
    bool read_report()
    {
        Message message{};
        for (;;) {
            ssize_t got = read(report_, &message, sizeof message);
            if (got == sizeof message && message.kind == Message::ended) {
                ended_ = true;
                status_ = message.value;
                took_ =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
            } else if (got == 0) {
                gone_ = true;
                return true;
            } else if (got < 0) {
                return ended_;
            }
        }
    }
    bool ended() const { return ended_; }
    bool gone() const { return gone_; }
    int status() const { return status_; }
    std::chrono::milliseconds took() const { return took_; }

    // Stops the program and everything it started.
    void stop()
    {
        if (supervisor_ > 0)
            kill(supervisor_, SIGTERM);
    }

private:
    std::string scratch_;
    std::string first_word_;
    std::string why_;
    pid_t supervisor_ = -1;
    pid_t program_ = -1;
    int report_ = -1;
    bool ended_ = false;
    bool gone_ = false;
    int status_ = 0;
    Clock::time_point started_;
    std::chrono::milliseconds took_{0};
};

void decode(int status, Outcome &outcome)
{
    if (WIFEXITED(status)) {
        outcome.end = End::exited;
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
        // Past its CPU limit: a loop that does not end, as at the wall-time limit.
        outcome.end = outcome.signal == SIGXCPU ? End::timed_out : End::signalled;
    }
}

// Reads what a descriptor has into `into`, up to `cap` bytes in all; closes it at its end.
// Returns false once more than `cap` has come.
bool take(int &fd, std::string &into, std::size_t cap)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            std::size_t room = cap - std::min(cap, into.size());
            into.append(buffer, std::min(room, static_cast<std::size_t>(got)));
            if (static_cast<std::size_t>(got) > room)
                return false;
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            close_fd(fd);
        return true;
    }
}

} // namespace

std::chrono::milliseconds default_wall_limit(bool launcher)
{
    return launcher ? std::chrono::milliseconds(30'000) : std::chrono::milliseconds(5'000);
}

void prepare_runs()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::signal(SIGPIPE, SIG_IGN);
    // No pipe may land on 0, 1 or 2 when the checker starts with those closed.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
            std::exit(4);
}

Outcome run_text(const Program &program, const cases::TextCase &text, const Settings &settings)
{
    Outcome outcome;
    // The checker's ends, and what the program gets.
    int in_ours = -1, in_given = -1, out_ours = -1, out_given = -1, err_ours = -1, err_given = -1;
    auto close_all = [&] {
        for (int *fd : {&in_ours, &in_given, &out_ours, &out_given, &err_ours, &err_given})
            close_fd(*fd);
    };
    Streams streams;
    switch (text.in) {
    case cases::Input::text:
        make_pipe(in_given, in_ours);
        break;
    case cases::Input::folder:
        in_given = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        break;
    case cases::Input::closed:
        break;
    }
    cases::Output sink = text.out;
    // Windows has no full device: a pipe whose reader has gone fails its writes as well.
    if (sink == cases::Output::full_device && program.windows)
        sink = cases::Output::reader_gone_ignored;
    switch (sink) {
    case cases::Output::pipe:
        make_pipe(out_ours, out_given);
        break;
    case cases::Output::full_device:
        out_given = open("/dev/full", O_WRONLY | O_CLOEXEC);
        break;
    case cases::Output::reader_gone:
    case cases::Output::reader_gone_ignored:
        make_pipe(out_ours, out_given);
        close_fd(out_ours);
        streams.ignore_sigpipe = sink == cases::Output::reader_gone_ignored;
        break;
    case cases::Output::hung_up_terminal: {
        int master = -1;
        if (openpty(&master, &out_given, nullptr, nullptr, nullptr) == 0) {
            fcntl(out_given, F_SETFD, FD_CLOEXEC);
            close(master);
        }
        break;
    }
    }
    make_pipe(err_ours, err_given);
    streams.in = in_given;
    streams.out = out_given;
    streams.err = err_given;

    Run run(program, settings, streams, false);
    close_fd(in_given);
    close_fd(out_given);
    close_fd(err_given);
    if (!run.started()) {
        close_all();
        outcome.why = run.why();
        return outcome;
    }
    for (int fd : {in_ours, out_ours, err_ours})
        if (fd >= 0)
            fcntl(fd, F_SETFL, O_NONBLOCK);
    std::size_t fed = 0;
    if (in_ours >= 0 && text.input.empty())
        close_fd(in_ours);
    auto deadline = run.started_at() + settings.limits.wall;
    bool capped = false;
    bool timed_out = false;
    // Until the supervisor has gone: by then everything the program started is dead, and all
    // they wrote is in the pipes.
    while (!run.gone()) {
        pollfd fds[] = {{run.report(), POLLIN, 0},
                        {out_ours, POLLIN, 0},
                        {err_ours, POLLIN, 0},
                        {in_ours, POLLOUT, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        int ready =
            poll(fds, std::size(fds), static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents != 0 && !take(out_ours, outcome.out, settings.limits.output_bytes))
            capped = true;
        if (fds[2].revents != 0 && !take(err_ours, outcome.err, settings.limits.output_bytes))
            capped = true;
        if (fds[3].revents != 0) {
            ssize_t put = write(in_ours, text.input.data() + fed, text.input.size() - fed);
            if (put > 0)
                fed += static_cast<std::size_t>(put);
            else if (put < 0 && errno != EAGAIN && errno != EINTR)
                close_fd(in_ours); // it has closed its standard input
            if (fed == text.input.size())
                close_fd(in_ours);
        }
        if (fds[0].revents != 0)
            run.read_report();
        if (capped) {
            close_fd(out_ours);
            close_fd(err_ours);
            run.stop();
        }
        if (!run.ended() && !timed_out && !capped && Clock::now() >= deadline) {
            timed_out = true;
            outcome.asleep = process_state(run.program()) == 'S';
            run.stop();
            // The supervisor gets a little longer to kill and reap.
            deadline = Clock::now() + std::chrono::seconds(5);
        }
        if ((timed_out || capped) && Clock::now() >= deadline)
            break;
    }
    if (out_ours >= 0)
        take(out_ours, outcome.out, settings.limits.output_bytes);
    if (err_ours >= 0)
        take(err_ours, outcome.err, settings.limits.output_bytes);
    close_all();
    if (capped) {
        outcome.end = End::output_capped;
    } else if (timed_out) {
        outcome.end = End::timed_out;
    } else {
        decode(run.status(), outcome);
        if (outcome.end == End::timed_out)
            outcome.asleep = false;
    }
    outcome.took = run.ended() ? run.took() : settings.limits.wall;
    return outcome;
}

void for_each_index(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &work)
{
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < count;)
            work(i);
    };
    std::vector<std::thread> threads;
    std::size_t wanted = std::min<std::size_t>(std::max(jobs, 1U), count);
    for (std::size_t t = 1; t < wanted; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread &thread : threads)
        thread.join();
}

unsigned processors()
{
    return std::max(1U, std::thread::hardware_concurrency());
}

std::string signal_name(int signal)
{
    const char *abbrev = sigabbrev_np(signal);
    const char *description = strsignal(signal);
    std::string name = abbrev != nullptr ? std::string("SIG") + abbrev : std::to_string(signal);
    return name + " (" + (description != nullptr ? description : "an unknown signal") + ")";
}

std::string signal_hint(int signal)
{
    if (signal == SIGSEGV || signal == SIGBUS)
        return "a memory access outside what it owns: an array index, an uninitialised pointer, "
               "scanf given a value instead of &value?";
    if (signal == SIGXFSZ)
        return "it wrote a file past the size limit";
    if (signal == SIGFPE)
        return "a whole-number division by zero?";
    return "";
}

bool colour_terminal()
{
    return isatty(1) != 0;
}

int console_host(const std::string &, const std::string &)
{
    return 4;
}

std::string screen_unavailable(const Program &program)
{
#ifdef HAVE_VTERM
    (void)program;
    return "";
#else
    (void)program;
    return "screen cases need libvterm, which this provjeri was built without (on Debian: "
           "apt-get install libvterm-dev, then build it again)";
#endif
}

ScreenOutcome run_screen(const Program &program, const cases::ScreenCase &screen,
                         const Settings &settings)
{
    ScreenOutcome seen;
#ifndef HAVE_VTERM
    (void)screen;
    (void)settings;
    seen.end.why = screen_unavailable(program);
    return seen;
#else
    int master = -1;
    int slave = -1;
    winsize size = {};
    size.ws_row = Screen::rows;
    size.ws_col = Screen::columns;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        seen.end.why = "cannot open a pseudo-terminal: " + error_text(errno);
        return seen;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    int err_ours = -1;
    int err_given = -1;
    Streams streams;
    streams.in = slave;
    streams.out = slave;
    streams.terminal = true;
    // Wine's console takes the terminal only when all three standard descriptors are on it.
    if (program.windows) {
        streams.err = slave;
    } else {
        make_pipe(err_ours, err_given);
        streams.err = err_given;
    }
    Run run(program, settings, streams, true);
    close_fd(err_given);
    auto finish = [&] {
        close_fd(master);
        close_fd(slave);
        close_fd(err_ours);
    };
    if (!run.started()) {
        seen.end.why = run.why();
        finish();
        return seen;
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    if (err_ours >= 0)
        fcntl(err_ours, F_SETFL, O_NONBLOCK);
    // libvterm follows the bytes in a process of its own, which may fail where it would have
    // taken the checker with it.
    HostedScreen shown;
    std::size_t drawn = 0;
    const std::size_t cap = settings.limits.output_bytes;
    bool capped = false;
    // Moves bytes until `until`: onto the screen, and the screen's answers back as typed.
    auto pump = [&](Clock::time_point until) {
        pollfd fds[] = {{master, POLLIN, 0}, {err_ours, POLLIN, 0}, {run.report(), POLLIN, 0}};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        int ready =
            poll(fds, std::size(fds), static_cast<int>(std::max<long long>(0, left.count())));
        if (ready <= 0)
            return;
        if (fds[0].revents != 0 && !take(master, seen.bytes, cap))
            capped = true;
        if (fds[1].revents != 0 && !take(err_ours, seen.err, cap))
            capped = true;
        if (fds[2].revents != 0)
            run.read_report();
        if (drawn < seen.bytes.size()) {
            shown.write(seen.bytes.substr(drawn));
            drawn = seen.bytes.size();
            std::string answers = shown.answers();
            if (!answers.empty())
                (void)!write(master, answers.data(), answers.size());
        }
    };
    const auto tick = std::chrono::milliseconds(2);
    // Waits until `reached` holds, or the program has ended, or `limit` has passed.
    auto wait = [&](const std::function<bool()> &reached, std::chrono::milliseconds limit) {
        auto until = Clock::now() + limit;
        for (;;) {
            if (reached())
                return true;
            if (Clock::now() >= until || capped || run.gone() || shown.failed())
                return reached();
            pump(std::min(until, Clock::now() + tick));
        }
    };
    auto modes = [&] {
        termios t = {};
        tcgetattr(slave, &t);
        return t.c_lflag;
    };
    auto key_mode = [&] { return (modes() & (ICANON | ECHO)) == 0; };
    auto asleep = [&] { return !run.ended() && process_state(run.program()) == 'S'; };
    const std::chrono::milliseconds limit = settings.limits.wall;
    bool launched = !program.launcher.empty();
    // A case waiting for provjeri --record says nothing of its screens: each step's screen is
    // taken as the program has drawn it once it waits, or has ended.
    const bool recording = !screen.recorded;
    for (const cases::Step &step : screen.steps) {
        if (!step.typed.empty())
            (void)!write(master, step.typed.data(), step.typed.size());
        StepSeen step_seen;
        bool drawn_right = recording || wait([&] { return shown.text() == step.rows; }, limit);
        auto capture = [&] {
            step_seen.rows = shown.text();
            Screen::Position at = shown.cursor();
            step_seen.cursor_row = at.row;
            step_seen.cursor_column = at.column;
        };
        capture();
        bool right = recording || (drawn_right && step_seen.cursor_row == step.cursor_row &&
                                   step_seen.cursor_column == step.cursor_column);
        if (right && !recording && step.then == cases::Then::ends) {
            wait([&] { return run.ended(); }, limit);
            if (run.ended())
                step_seen.doing = StepSeen::Doing::ended;
        } else if (right) {
            bool waiting = false;
            if (launched && program.windows) {
                // Under Wine neither the modes nor /proc say that it waits for a key: its console
                // takes the terminal out of line mode, and it goes on running.
                waiting = wait(key_mode, limit) &&
                          !wait([&] { return run.ended(); }, std::chrono::milliseconds(1500));
                if (waiting)
                    step_seen.doing = step.then == cases::Then::waits_for_key
                                          ? StepSeen::Doing::key_wait
                                          : StepSeen::Doing::line_wait;
            } else {
                bool key = false;
                auto waits = [&] {
                    // Recording: not while the keys typed wait to be read (a line counts once
                    // it is whole), as the screen is yet to come.
                    int unread = 0;
                    if (recording && ioctl(slave, FIONREAD, &unread) != 0) {
                        seen.end.why =
                            "cannot ask the terminal what is unread: " + error_text(errno);
                        return false;
                    }
                    if (!asleep() || unread > 0)
                        return false;
                    tcflag_t flags = modes();
                    key = (flags & (ICANON | ECHO)) == 0;
                    return key || (flags & ICANON) != 0;
                };
                auto until = Clock::now() + limit;
                waiting = wait(waits, limit);
                // Recording: the screen is taken once nothing more comes while it waits, as a
                // program blocked in a write to a full terminal is asleep too.
                while (recording && waiting) {
                    std::size_t before = seen.bytes.size();
                    pump(Clock::now() + std::chrono::milliseconds(20));
                    if (seen.bytes.size() == before && waits())
                        break;
                    waiting = wait(waits, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              until - Clock::now()));
                }
                // A moment more, so that a wait of the other kind that follows shows itself.
                if (waiting)
                    step_seen.doing = key ? StepSeen::Doing::key_wait : StepSeen::Doing::line_wait;
            }
            if (!waiting && run.ended())
                step_seen.doing = StepSeen::Doing::ended;
        } else if (run.ended()) {
            step_seen.doing = StepSeen::Doing::ended;
        }
        // Nothing more drawn while it waits or once it has ended.
        pump(Clock::now());
        if (recording) {
            capture();
            seen.steps.push_back(step_seen);
            if (step_seen.doing != StepSeen::Doing::key_wait &&
                step_seen.doing != StepSeen::Doing::line_wait)
                break;
            continue;
        }
        step_seen.drawn_after = right && shown.text() != step.rows;
        if (step_seen.drawn_after)
            capture();
        seen.steps.push_back(step_seen);
        bool as_said =
            right && !step_seen.drawn_after &&
            ((step.then == cases::Then::ends && step_seen.doing == StepSeen::Doing::ended) ||
             (step.then == cases::Then::waits_for_key &&
              step_seen.doing == StepSeen::Doing::key_wait) ||
             (step.then == cases::Then::reads_line &&
              step_seen.doing == StepSeen::Doing::line_wait));
        if (!as_said)
            break;
    }
    seen.emulator = shown.failure();
    bool ended = run.ended();
    if (ended) {
        // What it wrote before its end is all there once its supervisor has gone.
        wait([&] { return run.gone(); }, std::chrono::seconds(2));
        pump(Clock::now());
        decode(run.status(), seen.end);
        seen.end.took = run.took();
    } else {
        seen.end.end = capped ? End::output_capped : End::timed_out;
        seen.end.asleep = process_state(run.program()) == 'S';
        run.stop();
        seen.end.took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - run.started_at());
    }
    finish();
    return seen;
#endif
}

} // namespace provjeri
