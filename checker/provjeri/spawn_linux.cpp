// Linux: the checker's side of spawn.h. Runs are started by cells (cell_linux.cpp), which come from
// the spawner (spawner_linux.cpp); a checker thread takes an idle cell, sends it the run with
// the run's descriptors, and hears from it over the cell's socket alone: the fork happens in a
// small single-threaded process, whatever the checker's threads and memory.

#include "checker/provjeri/spawn.h"

#include "checker/process_state.h"
#include "checker/provjeri/spawn_wire.h"
#include "checker/provjeri/spawner_linux.h"
#include "checker/provjeri/tool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace provjeri {

namespace {

using Clock = std::chrono::steady_clock;
using wire::Kind;
using wire::Note;

// How long a cell may take to answer a request before the checker gives up on it.
constexpr auto answer_limit = std::chrono::seconds(30);
// How long a stopped run may take to be gone before its cell is taken for hung.
constexpr auto stop_limit = std::chrono::seconds(5);

void close_fd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

struct Cell {
    int socket = -1;
    pid_t pid = -1; // what to kill when it hangs: the cell, or the process it was made from
    bool walled = false;
};

// The spawner, and the cells not in use.
//
// Cells are made as the runs need them, not one for each job: a run that finds no idle cell
// has one made, or, while `most_made_at_once` are being made, waits for the first that comes,
// made or given back. Runs are short beside what a job does between them: a check at -j 15 had
// no more than eight runs going at once, and made fifteen cells one after another (1 to 3 ms
// each, as making a view takes the kernel's one lock on every mount), and tore them all down.
struct Spawner {
    std::mutex lock;                  // the pool
    std::condition_variable returned; // a cell came to the pool, or a making ended
    std::mutex control_lock;          // one conversation with the spawner at a time
    int control = -1;
    pid_t pid = -1;
    bool walls = false;        // runs that may be walled are
    std::vector<Cell> idle[2]; // by walled
    unsigned making[2] = {};   // cells being made, by walled
    std::atomic<bool> stopped{false};
    std::atomic<long long> run_cpu_ms{0};
};

constexpr unsigned most_made_at_once = 2;

Spawner spawner;
// Read by stop_spawning in a signal handler.
volatile sig_atomic_t spawner_pid = -1;

// Waits for one message on `fd` until `until`; 1, 0 at its end, -1 on an error or at `until`.
int receive_by(int fd, wire::Received &got, Clock::time_point until)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd ready = {fd, POLLIN, 0};
        int r = poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            errno = r == 0 ? ETIMEDOUT : errno;
            return -1;
        }
        return wire::receive_message(fd, got, MSG_DONTWAIT);
    }
}

bool read_note(const wire::Received &got, Note &note)
{
    wire::Reader in(got.bytes.data(), got.bytes.size());
    return wire::decode(in, note);
}

// A new cell from the spawner, ready to serve; false with `why` when none could be had.
bool new_cell(bool walled, Cell &cell, std::string &why)
{
    wire::Received got;
    Note note{Kind::refused};
    {
        std::lock_guard<std::mutex> hold(spawner.control_lock);
        if (spawner.control < 0) {
            why = "the process that starts the runs is not there";
            return false;
        }
        int error =
            wire::send_message(spawner.control, wire::encode(Note{Kind::cell_wanted, 0, walled}));
        int r = error == 0 ? receive_by(spawner.control, got, Clock::now() + answer_limit) : -1;
        if (r <= 0 || !read_note(got, note)) {
            why = "the process that starts the runs did not answer: " +
                  cells::error_text(error != 0 ? error
                                    : r == 0   ? EPIPE
                                               : errno);
            return false;
        }
    }
    if (note.kind != Kind::cell || got.fds.size() != 1) {
        for (int fd : got.fds)
            close(fd);
        why = note.text;
        return false;
    }
    cell = {got.fds[0], static_cast<pid_t>(note.number), walled};
    int on = 1;
    setsockopt(cell.socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // Its first word says whether it could be made.
    wire::Received first;
    Note ready{Kind::failed};
    int r = receive_by(cell.socket, first, Clock::now() + answer_limit);
    if (r <= 0 || !read_note(first, ready) || ready.kind != Kind::ready) {
        why = r > 0 ? ready.text : "the new cell did not answer";
        close_fd(cell.socket);
        return false;
    }
    return true;
}

bool take_cell(bool walled, Cell &cell, std::string &why)
{
    std::unique_lock<std::mutex> hold(spawner.lock);
    std::vector<Cell> &idle = spawner.idle[walled];
    // Every making ends (the spawner answers, or new_cell gives up at its limit) and says so, so
    // a waiter is woken without looking now and then; after an interruption (stop_spawning, in
    // a signal handler, tells no one) the spawner ends every cell, and the makings end at once.
    spawner.returned.wait(hold, [&] {
        return !idle.empty() || spawner.making[walled] < most_made_at_once || spawner.stopped;
    });
    if (spawner.stopped) {
        why = "the check was interrupted";
        return false;
    }
    if (!idle.empty()) {
        cell = idle.back();
        idle.pop_back();
        return true;
    }
    ++spawner.making[walled];
    hold.unlock();
    bool made = new_cell(walled, cell, why);
    hold.lock();
    --spawner.making[walled];
    spawner.returned.notify_all();
    return made;
}

void give_back(Cell &cell)
{
    {
        std::lock_guard<std::mutex> hold(spawner.lock);
        if (spawner.stopped) {
            close_fd(cell.socket);
            return;
        }
        spawner.idle[cell.walled].push_back(cell);
        cell.socket = -1;
    }
    spawner.returned.notify_all();
}

// Whether a walled run sees `path` (absolute) without a bind of its own.
bool seen_in_walls(const std::string &path, const Spec &spec)
{
    auto under = [&](const std::string &folder) {
        return path == folder ||
               (path.starts_with(folder) && (folder.ends_with("/") || path[folder.size()] == '/'));
    };
    for (const char *system : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"})
        if (under(system))
            return true;
    for (const std::vector<std::string> *list : {&spec.read_only, &spec.writable})
        for (const std::string &folder : *list)
            if (under(folder))
                return true;
    return false;
}

} // namespace

struct Run::State {
    Outcome outcome;
    Cell cell;
    bool started = false;
    bool ended = false;
    bool stop_sent = false;
    Clock::time_point stop_sent_at;
    bool capped = false;
    pid_t pid = -1;
    int ours[3] = {-1, -1, -1};
    Clock::time_point started_at;
    std::chrono::milliseconds cpu_limit{0};

    void trouble(const std::string &why)
    {
        outcome.end = End::trouble;
        outcome.why = why;
    }
    bool start(const Spec &spec);
    bool send(const Spec &spec, wire::Request &request, int program, std::vector<int> &theirs);
    bool hear_start(const std::string &name);
    void ended_with(const Note &note);
    void lost(const std::string &why);
};

namespace {

// The streams a cell cannot make in the run's view, made here: `theirs` get the run's ends.
bool make_stream(Stream kind, int index, const Spec &spec, wire::Made &made,
                 std::vector<int> &theirs, int &ours, std::string &why)
{
    made = wire::Made::sent;
    int fds[2] = {-1, -1};
    switch (kind) {
    case Stream::none:
        made = wire::Made::closed;
        return true;
    case Stream::null:
        made = wire::Made::null;
        return true;
    case Stream::full_device:
        made = wire::Made::full;
        return true;
    case Stream::folder:
        made = wire::Made::folder;
        return true;
    case Stream::same_as_out:
        made = wire::Made::same_as_out;
        return true;
    case Stream::feed:
    case Stream::capture:
    case Stream::reader_gone:
        if (pipe2(fds, O_CLOEXEC) != 0) {
            why = "cannot make a pipe: " + cells::error_text(errno);
            return false;
        }
        // fds[0] reads: the run reads its input, the checker its output.
        theirs.push_back(kind == Stream::feed ? fds[0] : fds[1]);
        ours = kind == Stream::feed ? fds[1] : fds[0];
        if (kind == Stream::reader_gone)
            close_fd(ours);
        return true;
    case Stream::hung_up_terminal: {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            why = "cannot open a pseudo-terminal: " + cells::error_text(errno);
            return false;
        }
        close(master);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        theirs.push_back(slave);
        return true;
    }
    case Stream::terminal:
    case Stream::given: {
        int given = kind == Stream::terminal ? spec.terminal : spec.given[index];
        int copy = given < 0 ? -1 : fcntl(given, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) {
            why = "no descriptor for a stream given: " + cells::error_text(errno);
            return false;
        }
        theirs.push_back(copy);
        return true;
    }
    }
    return false;
}

} // namespace

// Sends the request with its descriptors: the streams', then the program's (`program`, or -1).
bool Run::State::send(const Spec &spec, wire::Request &request, int program,
                      std::vector<int> &theirs)
{
    std::string why;
    Stream kinds[3] = {spec.in, spec.out, spec.err};
    for (int i = 0; i < 3; ++i)
        if (!make_stream(kinds[i], i, spec, request.streams[i], theirs, ours[i], why)) {
            trouble(why);
            return false;
        }
    if (program >= 0)
        theirs.push_back(program);
    request.terminal = spec.in == Stream::terminal;
    std::string error;
    if (!take_cell(cell.walled, cell, error)) {
        trouble("no cell to run it in: " + error);
        return false;
    }
    int sent = wire::send_message(cell.socket, wire::encode(request), theirs.data(),
                                  static_cast<int>(theirs.size()));
    if (sent != 0) {
        lost("cannot send the run to its cell: " + cells::error_text(sent));
        return false;
    }
    return true;
}

bool Run::State::start(const Spec &spec)
{
    if (spawner.stopped) {
        trouble("the check was interrupted");
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(spawner.lock);
        cell.walled = spec.walled && spawner.walls;
    }
    wire::Request request;
    request.argv = spec.argv;
    std::string &first = request.argv.at(0);
    std::string name = first;
    if (first.find('/') == std::string::npos) {
        std::string found = find_on_path(first);
        if (found.empty()) {
            outcome.end = End::not_started;
            outcome.why = first + ": not found on the PATH";
            return false;
        }
        first = found;
    }
    std::error_code ignored;
    first = std::filesystem::absolute(first, ignored).lexically_normal().string();
    request.path = first;
    std::vector<int> theirs;
    // A walled run executes a program it cannot see from a descriptor of it opened here.
    int program = -1;
    if (cell.walled && !seen_in_walls(first, spec)) {
        program = open(first.c_str(), O_RDONLY | O_CLOEXEC);
        if (program < 0)
            program = open(first.c_str(), O_PATH | O_CLOEXEC);
        if (program < 0) {
            outcome.end = End::not_started;
            outcome.why = "cannot run " + name + ": " + cells::error_text(errno);
            return false;
        }
        request.program_sent = true;
    }
    request.environment = spec.environment;
    request.commands = spec.commands;
    request.read_only = spec.read_only;
    request.writable = spec.writable;
    request.folder = spec.folder;
    request.sigpipe_ignored = spec.sigpipe_ignored;
    const Limits &limits = spec.limits;
    request.data_limit = limits.data_only;
    cpu_limit = limits.cpu_limit();
    // run() holds the program's own process to its limit by the scheduler's exact count. RLIMIT_CPU
    // is only a backstop, at twice the limit, for what run() does not look at (its children, a
    // caller's run): it counts whole seconds, of the scheduler's ticks, which on a shared
    // processor charge a process more than it ran (one of 0.78 s got SIGXCPU at 1 s).
    request.cpu_seconds = static_cast<std::uint64_t>((cpu_limit.count() + 999) / 1000) * 2;
    request.memory = limits.memory_bytes;
    request.file_bytes = limits.file_bytes;
    request.scratch_bytes = limits.scratch_bytes;
    request.processes = limits.processes;
    request.open_files = limits.open_files;
    request.wall_ms = static_cast<std::uint64_t>(limits.wall.count());
    bool sent = send(spec, request, program, theirs);
    if (program >= 0 && (theirs.empty() || theirs.back() != program))
        close(program);
    for (int fd : theirs)
        close(fd);
    return sent && hear_start(name);
}

// The cell's answers up to the program's start: its pid (from the run's own process), then
// whether it started.
bool Run::State::hear_start(const std::string &name)
{
    for (;;) {
        wire::Received got;
        Note note{Kind::failed};
        int r = receive_by(cell.socket, got, Clock::now() + answer_limit);
        for (int fd : got.fds)
            close(fd);
        if (r <= 0 || !read_note(got, note)) {
            lost(r < 0 && errno == ETIMEDOUT ? "its cell did not answer" : "its cell ended");
            return false;
        }
        if (note.kind == Kind::pid) {
            pid = got.pid;
        } else if (note.kind == Kind::started) {
            started = true;
            started_at = Clock::now();
            return true;
        } else if (note.kind == Kind::failed && note.flag) {
            outcome.end = End::not_started;
            outcome.why = "cannot run " + name + ": " + note.text;
            if (note.number == ENOEXEC)
                outcome.why += " (a program for another system: a Windows program needs "
                               "--launcher wine)";
            give_back(cell);
            return false;
        } else {
            trouble("cannot start it: " + note.text);
            give_back(cell);
            return false;
        }
    }
}

void Run::State::ended_with(const Note &note)
{
    int status = static_cast<int>(note.number);
    ended = true;
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_at);
    outcome.cpu = std::chrono::milliseconds(note.cpu_ms);
    spawner.run_cpu_ms += static_cast<long long>(note.cpu_ms);
    if (WIFEXITED(status)) {
        outcome.end = End::exited;
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
        // Past its processor time: SIGXCPU at the soft limit, SIGKILL at the hard one a second
        // later (for a program that ignores SIGXCPU), where the checker did not stop it.
        bool past_cpu = outcome.signal == SIGXCPU ||
                        (outcome.signal == SIGKILL && !stop_sent && outcome.cpu >= cpu_limit);
        outcome.end = past_cpu ? End::cpu_exceeded : End::signalled;
    } else {
        trouble("its end was not seen");
    }
}

// The cell went, or stopped answering: the run is the checker's trouble, and whatever it started
// is killed here (a walled cell's namespace dies with it).
void Run::State::lost(const std::string &why)
{
    trouble(why);
    ended = true;
    if (cell.pid > 0)
        kill(cell.pid, SIGKILL);
    if (!cell.walled && pid > 0)
        kill(-pid, SIGKILL);
    close_fd(cell.socket);
}

Run::Run(const Spec &spec) : state_(std::make_unique<State>())
{
    state_->start(spec);
}

Run::~Run()
{
    State &s = *state_;
    if (s.started && !s.ended) {
        stop();
        wait(Clock::now() + stop_limit + std::chrono::seconds(1));
    }
    if (s.started && s.cell.socket >= 0)
        give_back(s.cell);
    for (int &fd : s.ours)
        close_fd(fd);
}

bool Run::started() const
{
    return state_->started;
}

ProcessId Run::pid() const
{
    return state_->pid;
}

Clock::time_point Run::started_at() const
{
    return state_->started_at;
}

Descriptor Run::pipe(int stream) const
{
    return stream >= 0 && stream < 3 ? state_->ours[stream] : no_descriptor;
}

void Run::close_pipe(int stream)
{
    if (stream >= 0 && stream < 3)
        close_fd(state_->ours[stream]);
}

Descriptor Run::events() const
{
    return state_->ended ? no_descriptor : state_->cell.socket;
}

bool Run::update()
{
    State &s = *state_;
    while (s.started && !s.ended) {
        wire::Received got;
        int r = wire::receive_message(s.cell.socket, got, MSG_DONTWAIT);
        for (int fd : got.fds)
            close(fd);
        if (r < 0 && errno == EAGAIN)
            break;
        Note note{Kind::failed};
        if (r <= 0 || !read_note(got, note)) {
            s.lost("its cell ended");
            break;
        }
        if (note.kind == Kind::ended)
            s.ended_with(note);
    }
    // A cell that does not answer a stop (a plain cell its run has stopped) is given up on.
    if (s.started && !s.ended && s.stop_sent && Clock::now() - s.stop_sent_at >= stop_limit)
        s.lost("its cell did not stop it");
    return s.ended;
}

bool Run::ended() const
{
    return state_->ended;
}

void Run::stop()
{
    State &s = *state_;
    if (!s.started || s.ended || s.stop_sent)
        return;
    s.stop_sent = true;
    s.stop_sent_at = Clock::now();
    if (wire::send_message(s.cell.socket, wire::encode(Note{Kind::stop})) != 0)
        s.lost("its cell ended");
}

bool Run::wait(Clock::time_point until)
{
    while (!update()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        if (state_->stop_sent)
            left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      state_->stop_sent_at + stop_limit - Clock::now()) +
                                      std::chrono::milliseconds(1));
        pollfd ready = {events(), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left.count()));
    }
    return true;
}

const Outcome &Run::outcome() const
{
    return state_->outcome;
}

namespace {

// Reads what stream `index` of `run` has into `into`, up to `cap` bytes in all; closes it at its
// end. Returns false once more than `cap` has come.
bool take(Run &run, int index, std::string &into, std::size_t cap)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = read(run.pipe(index), buffer, sizeof buffer);
        if (got > 0) {
            std::size_t room = cap - std::min(cap, into.size());
            into.append(buffer, std::min(room, static_cast<std::size_t>(got)));
            if (static_cast<std::size_t>(got) > room)
                return false;
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            run.close_pipe(index);
        return true;
    }
}

// Feeds `input` from `fed` on to the run's standard input, which it closes once all is in or the
// run has stopped reading.
void feed(Run &run, const std::string &input, std::size_t &fed)
{
    ssize_t put = write(run.pipe(0), input.data() + fed, input.size() - fed);
    if (put > 0)
        fed += static_cast<std::size_t>(put);
    else if (put < 0 && errno != EAGAIN && errno != EINTR)
        run.close_pipe(0); // it has closed its standard input
    if (fed == input.size())
        run.close_pipe(0);
}

// The processor time that process `pid` (all its threads) has used, or -1 ms once it has gone.
std::chrono::milliseconds processor_time(pid_t pid)
{
    clockid_t clock;
    timespec used = {};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return std::chrono::milliseconds(-1);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec));
}

// Why run() stopped a run, if it did.
enum class Stopped { no, capped, wall, cpu };

// How a run to its end ended, with what it wrote.
Outcome ending(const Run &run, Outcome seen, Stopped stopped, const Limits &limits)
{
    Outcome ended = run.outcome();
    ended.out = std::move(seen.out);
    ended.err = std::move(seen.err);
    // The checker's trouble stays its own, whatever the program did.
    if (ended.end == End::trouble && run.ended())
        return ended;
    if (stopped == Stopped::capped) {
        ended.end = End::output_capped;
    } else if (stopped == Stopped::wall) {
        ended.end = End::timed_out;
        ended.caught = seen.caught;
        ended.took = limits.wall;
    } else if (stopped == Stopped::cpu) {
        ended.end = End::cpu_exceeded;
    }
    return ended;
}

} // namespace

Outcome run(const Spec &spec)
{
    Run run(spec);
    if (!run.started())
        return run.outcome();
    for (int i = 0; i < 3; ++i)
        if (run.pipe(i) >= 0)
            fcntl(run.pipe(i), F_SETFL, O_NONBLOCK);
    Outcome seen;
    std::size_t fed = 0;
    if (spec.input.empty())
        run.close_pipe(0);
    auto deadline = run.started_at() + spec.limits.wall;
    // Its processor time is looked at every half second (its threads may use several
    // processors), and sooner where one processor would bring it to the limit (10 ms at least).
    const std::chrono::milliseconds cpu_limit = spec.limits.cpu_limit();
    constexpr std::chrono::milliseconds cpu_look_at_most(500), cpu_look_at_least(10);
    auto cpu_due = run.started_at() + std::min(cpu_limit, cpu_look_at_most);
    Stopped stopped = Stopped::no;
    const std::size_t cap = spec.limits.output_bytes;
    // Until it has ended: by then everything it started is dead, and all they wrote is in the
    // pipes.
    while (!run.ended()) {
        pollfd fds[] = {{run.events(), POLLIN, 0},
                        {run.pipe(1), POLLIN, 0},
                        {run.pipe(2), POLLIN, 0},
                        {run.pipe(0), POLLOUT, 0}};
        auto next = stopped == Stopped::no ? std::min(deadline, cpu_due) : deadline;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        int ready =
            poll(fds, std::size(fds), static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno != EINTR)
            break;
        if ((fds[1].revents != 0 && !take(run, 1, seen.out, cap)) ||
            (fds[2].revents != 0 && !take(run, 2, seen.err, cap)))
            stopped = Stopped::capped;
        if (fds[3].revents != 0)
            feed(run, spec.input, fed);
        if (fds[0].revents != 0)
            run.update();
        if (stopped == Stopped::capped) {
            run.close_pipe(1);
            run.close_pipe(2);
            run.stop();
        }
        if (!run.ended() && stopped == Stopped::no && Clock::now() >= cpu_due) {
            std::chrono::milliseconds used = processor_time(run.pid());
            cpu_due =
                Clock::now() + std::clamp(cpu_limit - used, cpu_look_at_least, cpu_look_at_most);
            if (used >= cpu_limit) {
                stopped = Stopped::cpu;
                run.stop();
            }
        }
        if (!run.ended() && stopped == Stopped::no && Clock::now() >= deadline) {
            stopped = Stopped::wall;
            seen.caught = caught_doing(run.pid());
            run.stop();
        }
        // Stopped, it has the stop's own limit, which update() keeps.
        if (stopped != Stopped::no) {
            deadline = Clock::now() + std::chrono::milliseconds(50);
            run.update();
        }
    }
    for (int i : {1, 2})
        if (run.pipe(i) >= 0)
            take(run, i, i == 1 ? seen.out : seen.err, cap);
    return ending(run, std::move(seen), stopped, spec.limits);
}

Outcome::Caught caught_doing(ProcessId pid)
{
    switch (process_state(pid)) {
    case 'S':
        return sleeps_for_time(current_call(pid)) ? Outcome::Caught::sleeping
                                                  : Outcome::Caught::waiting;
    case 'T':
        return Outcome::Caught::stopped;
    default:
        return Outcome::Caught::busy;
    }
}

namespace {

// A child is started on its parent's processor and waits there until the parent sleeps or the
// scheduler's next tick, up to 4 ms on the machine this was measured on, while the checker reads
// its case files without sleeping: the walls it waits for next would start that late. So the
// spawner is moved to another of the processors the checker may use, and takes them all back
// once it is there (its cells and runs may use every one). The checker writes `go` once it has
// moved it: taken back earlier, it would keep the narrower set. Where the set cannot be had or
// changed, the spawner starts where it would have, only later: no failure here is the check's.
// Taking back the set it was forked with fails only for a set changed meanwhile from outside
// (taskset, a cpuset), which then holds for it as for the checker.
struct Spread {
    cpu_set_t allowed;
    bool wide = false;
    int go[2] = {-1, -1};

    Spread()
    {
        wide = sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1 &&
               pipe2(go, O_CLOEXEC) == 0;
    }
    // In the child: waits for the word, then takes every processor back.
    void child()
    {
        if (!wide)
            return;
        char word = 0;
        while (read(go[0], &word, 1) < 0 && errno == EINTR) {
        }
        sched_setaffinity(0, sizeof allowed, &allowed);
        close(go[0]);
        close(go[1]);
    }
    // In the parent, `pid` the child, or -1.
    void parent(pid_t pid)
    {
        if (!wide)
            return;
        int here = sched_getcpu();
        auto cpu = static_cast<std::size_t>(here);
        cpu_set_t elsewhere = allowed;
        if (pid > 0 && here >= 0 && CPU_ISSET(cpu, &elsewhere)) {
            CPU_CLR(cpu, &elsewhere);
            sched_setaffinity(pid, sizeof elsewhere, &elsewhere);
        }
        (void)!write(go[1], "", 1);
        close(go[0]);
        close(go[1]);
    }
};

} // namespace

void start_spawning(Isolation isolation, unsigned at_once)
{
    if (spawner.control >= 0)
        return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    pid_t checker = getpid();
    Spread spread;
    pid_t pid = fork();
    if (pid == 0) {
        spread.child();
        close(ends[0]);
        cells::spawner_main(ends[1], checker, isolation != Isolation::off, at_once);
    }
    spread.parent(pid);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    spawner.control = ends[0];
    spawner.pid = pid;
    spawner_pid = pid;
}

std::string prepare_spawning(Isolation isolation)
{
    if (spawner.control < 0)
        return "the process that starts the runs could not be made";
    if (isolation == Isolation::off)
        return "";
    Cell cell;
    std::string why;
    if (!new_cell(true, cell, why))
        return "the runs are not walled off: " + why +
               "; each has its limits, a session and a scratch folder of its own, but sees the "
               "files, processes and network that provjeri's user does";
    {
        std::lock_guard<std::mutex> hold(spawner.lock);
        spawner.walls = true;
    }
    give_back(cell);
    if (!cells::nproc_per_namespace())
        return "the runs' processes are not limited: Linux before 5.14 counts all of a user's "
               "processes together";
    return "";
}

void stop_spawning()
{
    spawner.stopped = true;
    if (spawner_pid > 0)
        kill(static_cast<pid_t>(spawner_pid), SIGTERM);
}

void no_more_runs()
{
    std::scoped_lock hold(spawner.lock, spawner.control_lock);
    spawner.stopped = true;
    for (std::vector<Cell> &idle : spawner.idle)
        for (Cell &cell : idle)
            close_fd(cell.socket);
    close_fd(spawner.control);
}

void end_spawning()
{
    if (spawner.pid <= 0)
        return;
    no_more_runs();
    // It ends once every cell has: a hung one is killed, and its cells with it.
    int ended = static_cast<int>(syscall(SYS_pidfd_open, spawner.pid, 0));
    pollfd gone = {ended, POLLIN, 0};
    if (ended >= 0 && poll(&gone, 1, 10'000) != 1)
        kill(spawner.pid, SIGKILL);
    if (ended >= 0)
        close(ended);
    while (waitpid(spawner.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    spawner.pid = -1;
    spawner_pid = -1;
}

std::chrono::milliseconds processor_time_of_runs()
{
    return std::chrono::milliseconds(spawner.run_cpu_ms.load());
}

} // namespace provjeri
