// Running cases on Linux, over the process layer (spawn.h): a text case is one run to its end;
// a screen case is a run at a pseudo-terminal that this file pumps, typing each step's keys once
// the screen shows the step before.

#include "checker/process_state.h"
#include "checker/provjeri/run.h"

#ifdef HAVE_VTERM
#include "checker/provjeri/screen_host.h"
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace provjeri {

namespace {

using Clock = std::chrono::steady_clock;

// The variables a launcher needs from the checker's own environment: Wine's prefix and server,
// qemu's library folder.
bool passed_to_launcher(const std::string &variable)
{
    return variable.starts_with("WINE") || variable.starts_with("QEMU_") ||
           variable.starts_with("DISPLAY=") || variable.starts_with("XDG_RUNTIME_DIR=");
}

// The small environment every case's program gets (the layer adds HOME and TMPDIR, its scratch
// folder), with what a launcher needs.
std::vector<std::string> environment(const Program &program, bool terminal)
{
    std::vector<std::string> variables = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C",
                                          terminal ? "TERM=xterm" : "TERM=dumb"};
    if (program.launcher.empty())
        return variables;
    // A crash would start Wine's debugger, which holds the program until the wall-time limit,
    // where the run is taken for a wait: without it the crash ends the run at once, as the
    // Windows checker's runs end (they show no crash dialog).
    const std::string no_debugger = "winedbg.exe=d";
    bool wine = runs_under_wine(program.launcher);
    bool prefix = false;
    bool overrides = false;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        std::string text = *variable;
        if (!passed_to_launcher(text))
            continue;
        prefix = prefix || text.starts_with("WINEPREFIX=");
        if (wine && text.starts_with("WINEDLLOVERRIDES=")) {
            overrides = true;
            text += ";" + no_debugger;
        }
        variables.push_back(text);
    }
    if (wine && !overrides)
        variables.push_back("WINEDLLOVERRIDES=" + no_debugger);
    // Wine's prefix is in the home folder, which the program's is not.
    const char *home = std::getenv("HOME");
    if (!prefix && home != nullptr)
        variables.push_back(std::string("WINEPREFIX=") + home + "/.wine");
    // Wine's own messages would be taken for the program's standard error.
    if (std::getenv("WINEDEBUG") == nullptr)
        variables.push_back("WINEDEBUG=-all");
    return variables;
}

// coreutils' library that stdbuf preloads, where the systems put it; empty when there is none.
// It lies under /usr, which every run sees.
const std::string &stdbuf_library()
{
    static const std::string found = [] {
        for (const char *path :
             {"/usr/libexec/coreutils/libstdbuf.so", "/usr/lib/coreutils/libstdbuf.so",
              "/usr/lib64/coreutils/libstdbuf.so", "/usr/local/libexec/coreutils/libstdbuf.so"})
            if (access(path, R_OK) == 0)
                return std::string(path);
        return std::string();
    }();
    return found;
}

// A case's run of `program`, its streams still to be said.
Spec case_run(const Program &program, const Settings &settings, bool terminal)
{
    Spec spec;
    std::error_code ignored;
    std::string path = std::filesystem::absolute(program.path, ignored).string();
    spec.argv = program.launcher;
    spec.argv.push_back(path);
    spec.environment = environment(program, terminal);
    if (!settings.compat_bin.empty())
        spec.commands.push_back(settings.compat_bin);
    spec.limits = settings.limits;
    // As stdbuf -o0 does it: stdbuf itself cannot be put in front, since a walled run's
    // program is executed from a descriptor, by no path the run could name.
    if (settings.unbuffered && unbuffered_rerun(program)) {
        spec.environment.push_back("LD_PRELOAD=" + stdbuf_library());
        spec.environment.push_back("_STDBUF_O=0");
    }
    if (!program.launcher.empty()) {
        // Wine and qemu reserve far more address space than they use: their data is limited.
        spec.limits.data_only = true;
        spec.limits.memory_bytes = std::max(spec.limits.memory_bytes, std::uint64_t{1} << 30);
        // Wine opens a file for every library it loads: at 256 it fails to start
        // (STATUS_TOO_MANY_OPENED_FILES, c000011f), as the windows leg showed.
        spec.limits.open_files = 65536;
        // The launcher opens the program by its path.
        spec.read_only.push_back(path);
    }
    spec.walled = !runs_under_wine(program.launcher);
    return spec;
}

} // namespace

void prepare_runs()
{
    std::signal(SIGPIPE, SIG_IGN);
    // No pipe may land on 0, 1 or 2 when the checker starts with those closed.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) != fd)
            std::exit(3);
}

Outcome run_text(const Program &program, const cases::TextCase &text, const Settings &settings)
{
    Spec spec = case_run(program, settings, false);
    switch (text.in) {
    case cases::Input::text:
        spec.in = Stream::feed;
        spec.input = text.input;
        break;
    case cases::Input::folder:
        spec.in = Stream::folder;
        break;
    case cases::Input::closed:
        spec.in = Stream::none;
        break;
    }
    cases::Output sink = text.out;
    // Windows has no full device: a pipe whose reader has gone fails its writes as well.
    if (sink == cases::Output::full_device && program.windows)
        sink = cases::Output::reader_gone_ignored;
    switch (sink) {
    case cases::Output::pipe:
        spec.out = Stream::capture;
        break;
    case cases::Output::full_device:
        spec.out = Stream::full_device;
        break;
    case cases::Output::reader_gone:
    case cases::Output::reader_gone_ignored:
        spec.out = Stream::reader_gone;
        spec.sigpipe_ignored = sink == cases::Output::reader_gone_ignored;
        break;
    case cases::Output::hung_up_terminal:
        spec.out = Stream::hung_up_terminal;
        break;
    }
    spec.err = Stream::capture;
    Outcome outcome = run(spec);
    launcher_is_the_checkers(program, outcome);
    return outcome;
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
    // Signals that nothing but the program itself sends it here: the checker stops a run with
    // SIGKILL, and no other process sees it.
    if (signal == SIGABRT)
        return "it ended itself with abort(): an assert that failed, an exception not caught, or "
               "the C library finding its memory broken (freed twice, written past an end); "
               "standard error may say which";
    if (signal == SIGALRM)
        return "an alarm it set (alarm()) went off and ended it";
    if (signal == SIGTERM || signal == SIGHUP || signal == SIGUSR1 || signal == SIGUSR2)
        return "it ended itself with a signal it sent itself (raise(), or kill() of its own "
               "process): a program ends with return from main, or exit()";
    return "";
}

bool memory_access_crash(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS;
}

bool colour_terminal()
{
    return isatty(1) != 0;
}

int console_host()
{
    return 4;
}

bool unbuffered_rerun(const Program &program)
{
    return program.launcher.empty() && !program.windows && !stdbuf_library().empty();
}

std::string screen_unavailable(const Program &program)
{
    (void)program;
#ifdef HAVE_VTERM
    return "";
#else
    return "screen cases need libvterm, which this provjeri was built without (on Debian: "
           "apt-get install libvterm-dev, then build it again)";
#endif
}

#ifndef HAVE_VTERM
ScreenOutcome run_screen(const Program &program, const cases::ScreenCase &, const Settings &)
{
    ScreenOutcome seen;
    seen.end.end = End::not_started;
    seen.end.why = screen_unavailable(program);
    return seen;
}
#else

namespace {

// One screen case's run at its terminal, as a person types into it.
class ScreenRun {
public:
    // `recording`: the case waits for provjeri --record, and says nothing of its screens.
    ScreenRun(const Program &program, const Settings &settings, ScreenOutcome &seen, bool recording)
        : program_(program), settings_(settings), seen_(seen), recording_(recording),
          shown_({}, std::chrono::seconds(3), true)
    {
    }
    ~ScreenRun()
    {
        for (int fd : {master_, slave_})
            if (fd >= 0)
                close(fd);
    }
    ScreenRun(const ScreenRun &) = delete;
    ScreenRun &operator=(const ScreenRun &) = delete;

    // Opens the terminal and starts the program at it; false (seen.end says why) when not.
    bool start();
    // Types the step's keys and watches what comes of them; false once the run went otherwise
    // than the case says.
    bool step(const cases::Step &step);
    void finish();

private:
    void pump(Clock::time_point until);
    bool wait(const std::function<bool()> &reached, std::chrono::milliseconds limit);
    tcflag_t modes() const;
    StepSeen::Doing waiting_as(const cases::Step &step);
    void capture(StepSeen &step) const;

    bool asleep_at_rest(bool &key);
    StepSeen::Doing not_at_rest() const;
    StepSeen::Doing native_wait();

    const Program &program_;
    const Settings &settings_;
    ScreenOutcome &seen_;
    bool recording_;
    int master_ = -1;
    int slave_ = -1;
    std::unique_ptr<Run> run_;
    // libvterm follows the bytes in a process of its own, which may fail where it would have
    // taken the checker with it.
    HostedScreen shown_;
    std::size_t drawn_ = 0;
    bool capped_ = false;
};

bool ScreenRun::start()
{
    winsize size = {};
    size.ws_row = Screen::rows;
    size.ws_col = Screen::columns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        seen_.end.why = "cannot open a pseudo-terminal: " + std::string(std::strerror(errno));
        return false;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    Spec spec = case_run(program_, settings_, true);
    spec.terminal = slave_;
    spec.in = Stream::terminal;
    spec.out = Stream::terminal;
    // Wine's console takes the terminal only when all three standard descriptors are on it.
    spec.err = program_.windows ? Stream::terminal : Stream::capture;
    run_ = std::make_unique<Run>(spec);
    if (!run_->started()) {
        seen_.end = run_->outcome();
        launcher_is_the_checkers(program_, seen_.end);
        return false;
    }
    if (run_->pipe(2) >= 0)
        fcntl(run_->pipe(2), F_SETFL, O_NONBLOCK);
    return true;
}

// Reads what a descriptor has, up to the cap; false once past it.
bool take(int fd, std::string &into, std::size_t cap)
{
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        std::size_t room = cap - std::min(cap, into.size());
        into.append(buffer, std::min(room, static_cast<std::size_t>(got)));
        if (static_cast<std::size_t>(got) > room)
            return false;
    }
    return true;
}

// Moves bytes until `until`: onto the screen, and the screen's answers back as typed.
void ScreenRun::pump(Clock::time_point until)
{
    int err = run_->pipe(2);
    pollfd fds[] = {{master_, POLLIN, 0}, {err, POLLIN, 0}, {run_->events(), POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    int ready = poll(fds, std::size(fds), static_cast<int>(std::max<long long>(0, left.count())));
    if (ready <= 0)
        return;
    const std::size_t cap = settings_.limits.output_bytes;
    if (fds[0].revents != 0 && !take(master_, seen_.bytes, cap))
        capped_ = true;
    if (fds[1].revents != 0 && !take(err, seen_.err, cap))
        capped_ = true;
    if (fds[2].revents != 0)
        run_->update();
    if (drawn_ < seen_.bytes.size()) {
        shown_.write(seen_.bytes.substr(drawn_));
        drawn_ = seen_.bytes.size();
        std::string answers = shown_.answers();
        if (!answers.empty())
            (void)!write(master_, answers.data(), answers.size());
    }
}

// Waits until `reached` holds, or the program has ended, or `limit` has passed.
bool ScreenRun::wait(const std::function<bool()> &reached, std::chrono::milliseconds limit)
{
    const auto tick = std::chrono::milliseconds(2);
    auto until = Clock::now() + limit;
    for (;;) {
        if (reached())
            return true;
        if (Clock::now() >= until || capped_ || run_->ended() || shown_.failed())
            return reached();
        pump(std::min(until, Clock::now() + tick));
    }
}

tcflag_t ScreenRun::modes() const
{
    termios t = {};
    tcgetattr(slave_, &t);
    return t.c_lflag;
}

void ScreenRun::capture(StepSeen &step) const
{
    step.rows = shown_.text();
    Screen::Position at = shown_.cursor();
    step.cursor_row = at.row;
    step.cursor_column = at.column;
}

// Whether it sleeps in a read of its terminal, and (`key`) in key mode. Recording, not while the
// keys typed wait to be read (a line counts once it is whole), as its screen is yet to come. A
// sleep for a time (sleep()) reads nothing; a loop of key polls that sleeps between them
// (while (!kbhit()) usleep(1000);) is seen in a poll soon enough.
bool ScreenRun::asleep_at_rest(bool &key)
{
    int unread = 0;
    if (recording_ && ioctl(slave_, FIONREAD, &unread) != 0) {
        seen_.end.why =
            "cannot ask the terminal what is unread: " + std::string(std::strerror(errno));
        return false;
    }
    pid_t pid = run_->pid();
    long call = current_call(pid);
    if (run_->ended() || call < 0 || process_state(pid) != 'S' || unread > 0 ||
        sleeps_for_time(call) || passing_through(call))
        return false;
    tcflag_t flags = modes();
    // The modes are those of the wait only if it still sleeps in the same call: one /proc read
    // after another, a key poll's loop may have gone on and given the terminal back.
    if (current_call(pid) != call || process_state(pid) != 'S')
        return false;
    key = (flags & (ICANON | ECHO)) == 0;
    return key || (flags & ICANON) != 0;
}

// What a program that has not come to rest by the deadline is doing instead.
StepSeen::Doing ScreenRun::not_at_rest() const
{
    switch (caught_doing(run_->pid())) {
    case Outcome::Caught::stopped:
        return StepSeen::Doing::stopped;
    case Outcome::Caught::sleeping:
        return StepSeen::Doing::asleep;
    default:
        return StepSeen::Doing::neither;
    }
}

// A native program's wait, from /proc and the terminal's modes, or neither.
StepSeen::Doing ScreenRun::native_wait()
{
    const std::chrono::milliseconds limit = step_limit(settings_.limits);
    bool key = false;
    auto waits = [&] { return asleep_at_rest(key); };
    auto until = Clock::now() + limit;
    bool waiting = wait(waits, limit);
    // Recording: the screen is taken once nothing more comes while it waits, as a program
    // blocked in a write to a full terminal is asleep too.
    while (recording_ && waiting) {
        std::size_t before = seen_.bytes.size();
        pump(Clock::now() + std::chrono::milliseconds(20));
        if (seen_.bytes.size() == before && waits())
            break;
        waiting = wait(waits,
                       std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
    }
    if (!waiting)
        return not_at_rest();
    return key ? StepSeen::Doing::key_wait : StepSeen::Doing::line_wait;
}

// What it waits for once a step's screen is right, or neither.
StepSeen::Doing ScreenRun::waiting_as(const cases::Step &step)
{
    const std::chrono::milliseconds limit = step_limit(settings_.limits);
    if (step.then == cases::Then::ends && !recording_) {
        wait([&] { return run_->ended(); }, limit);
        return run_->ended() ? StepSeen::Doing::ended : not_at_rest();
    }
    StepSeen::Doing doing = StepSeen::Doing::neither;
    if (!program_.launcher.empty() && program_.windows) {
        // Under Wine neither the modes nor /proc say that it waits for a key: its console takes
        // the terminal out of line mode, and it goes on running.
        auto key_mode = [&] { return (modes() & (ICANON | ECHO)) == 0; };
        if (wait(key_mode, limit) &&
            !wait([&] { return run_->ended(); }, std::chrono::milliseconds(1500)))
            doing = step.then == cases::Then::waits_for_key ? StepSeen::Doing::key_wait
                                                            : StepSeen::Doing::line_wait;
    } else {
        doing = native_wait();
    }
    return doing == StepSeen::Doing::neither && run_->ended() ? StepSeen::Doing::ended : doing;
}

bool ScreenRun::step(const cases::Step &step)
{
    if (!step.typed.empty())
        (void)!write(master_, step.typed.data(), step.typed.size());
    StepSeen seen;
    // Recording, each step's screen is taken as the program has drawn it once it waits. The
    // rows and the cursor are waited for together: the rows of a menu are whole before the line
    // break that puts the cursor below them has come.
    const Screen::Position cursor{step.cursor_row, step.cursor_column};
    bool right =
        recording_ || wait([&] { return shown_.text() == step.rows && shown_.cursor() == cursor; },
                           step_limit(settings_.limits));
    capture(seen);
    if (right)
        seen.doing = waiting_as(step);
    else if (run_->ended())
        seen.doing = StepSeen::Doing::ended;
    // Nothing more drawn while it waits or once it has ended.
    pump(Clock::now());
    if (recording_) {
        capture(seen);
        seen_.steps.push_back(seen);
        return seen.doing == StepSeen::Doing::key_wait || seen.doing == StepSeen::Doing::line_wait;
    }
    seen.drawn_after = right && shown_.text() != step.rows;
    if (seen.drawn_after)
        capture(seen);
    seen_.steps.push_back(seen);
    return step_as_said(step, seen);
}

void ScreenRun::finish()
{
    seen_.emulator = shown_.failure();
    if (run_->ended()) {
        // What it wrote before its end is all there once it has ended.
        pump(Clock::now());
        Outcome ended = run_->outcome();
        seen_.end = ended;
        return;
    }
    seen_.end.end = capped_ ? End::output_capped : End::timed_out;
    seen_.end.caught = caught_doing(run_->pid());
    run_->stop();
    run_->wait(Clock::now() + std::chrono::seconds(5));
    seen_.end.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - run_->started_at());
    if (run_->ended() && run_->outcome().end == End::trouble)
        seen_.end = run_->outcome();
}

} // namespace

ScreenOutcome run_screen(const Program &program, const cases::ScreenCase &screen,
                         const Settings &settings)
{
    ScreenOutcome seen;
    ScreenRun run(program, settings, seen, !screen.recorded);
    if (!run.start())
        return seen;
    for (const cases::Step &step : screen.steps)
        if (!run.step(step))
            break;
    run.finish();
    return seen;
}

#endif

} // namespace provjeri
