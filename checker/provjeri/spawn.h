#pragma once

// Starting processes: one description of a run (what it runs, what it sees, what it may use, its
// standard streams) and one outcome, with one implementation per platform behind them
// (spawn_linux.cpp; spawn_windows.cpp), in the manner of Ninja's subprocess files. The case
// runner, the screen runner and the compiler runner start their processes here and nowhere else.
//
// On Linux every run is walled off where the kernel allows it: it sees only the system's folders
// read-only, its own scratch folder and what its description names, no other process, no
// network; see docs/checker.md. A run either ends (everything it started has gone) or the layer
// says why it could not be run, and whose trouble that was.

#include "checker/provjeri/port.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace provjeri {

// What one run may use. Where a platform cannot hold a limit, its implementation says so.
struct Limits {
    std::chrono::milliseconds wall{5000}; // stopped after this long, whatever it was doing
    // Processor time of each of its processes (all its threads together); zero: the wall
    // limit's and 2 s more. Held to the millisecond for the program's own process while run()
    // drives it; its other processes, and a run its caller drives, are stopped only at twice
    // the limit's whole seconds (RLIMIT_CPU).
    std::chrono::milliseconds cpu{0};
    // Memory of each process: its address space, or with `data_only` the data it allocates (for
    // a launcher: Wine and qemu reserve much address space they never use).
    std::uint64_t memory_bytes = std::uint64_t{256} << 20;
    bool data_only = false;
    std::uint64_t file_bytes = std::uint64_t{16} << 20;    // any one file it writes
    std::uint64_t scratch_bytes = std::uint64_t{64} << 20; // its scratch folder and /tmp together
    unsigned processes = 16;                               // processes and threads at once
    unsigned open_files = 256;                             // descriptors of each process
    std::size_t output_bytes = std::size_t{1} << 20;       // each captured stream

    std::chrono::milliseconds cpu_limit() const
    {
        return cpu.count() > 0 ? cpu : wall + std::chrono::seconds(2);
    }
};

// How a run ended.
enum class End {
    exited,        // with `status`
    signalled,     // killed by `signal` (on Windows: ended by the crash code `signal`)
    timed_out,     // still running at the wall-time limit: stopped
    cpu_exceeded,  // past its processor-time limit: stopped
    output_capped, // wrote more than the cap; reading stopped there and it was stopped
    not_started,   // the program could not be started (`why`): the program's fault, or its name's
    trouble,       // the checker could not run it for a trouble of its own (`why`): never the
                   // program's
};

// What one run gave: its output exactly as written (no mapping), how it ended.
struct Outcome {
    End end = End::trouble;
    int status = 0;
    int signal = 0;
    std::string out;
    std::string err;
    // For not_started and trouble: the reason, one line. A screen case recorded: the checker's
    // own trouble that stopped it, if any.
    std::string why;
    // For timed_out (at the wall-time limit): what it was doing when it was stopped.
    enum class Caught {
        busy,     // running: a loop that does not end
        waiting,  // asleep in a call: for input that will not come, or for a key
        sleeping, // asleep for a time (sleep()), reading nothing
        stopped,  // stopped by itself (raise(SIGSTOP)), waiting to be continued
    } caught = Caught::busy;
    std::chrono::milliseconds took{0};
    std::chrono::milliseconds cpu{0}; // the processor time of all its processes
};

// How one standard stream of a run is made.
enum class Stream {
    none,             // no descriptor at all: closed
    null,             // the null device
    feed,             // a pipe that Spec::input is written into, then closed (standard input)
    capture,          // a pipe read into the outcome, up to the output cap
    same_as_out,      // standard error: the same as standard output (a compiler's messages)
    folder,           // a folder opened for reading, where every read fails (standard input)
    full_device,      // every write fails for want of room
    reader_gone,      // a pipe whose reader has gone: every write fails (and raises SIGPIPE)
    hung_up_terminal, // a terminal that has hung up: every write fails
    terminal,         // Spec::terminal, which becomes its controlling terminal
    given,            // the caller's own descriptor, Spec::given (the caller keeps it)
};

// One run, described.
struct Spec {
    // argv[0] is a path, or a name looked up on the checker's own PATH (a compiler, a launcher).
    std::vector<std::string> argv;
    // Its whole environment, NAME=VALUE. The layer adds HOME and TMPDIR, both its scratch folder,
    // and puts `commands` first on its PATH.
    std::vector<std::string> environment;
    std::vector<std::string> commands;  // folders of commands, seen read-only, first on the PATH
    std::vector<std::string> read_only; // files and folders it sees at their own paths, read-only
    std::vector<std::string> writable;  // folders it sees at their own paths and may write into
    std::string folder;                 // its working folder; empty: its scratch folder
    Stream in = Stream::none;
    Stream out = Stream::capture;
    Stream err = Stream::capture;
    std::string input;                                                   // for Stream::feed
    Descriptor given[3] = {no_descriptor, no_descriptor, no_descriptor}; // for Stream::given
    Descriptor terminal = no_descriptor;                                 // for Stream::terminal
    bool sigpipe_ignored = false; // it starts with SIGPIPE ignored, as a shell may start it
    // Walled off from the rest of the system. Off for a program whose launcher needs what lives
    // outside (Wine's server signals the run's threads by their process ids).
    bool walled = true;
    // Windows: the console it gets (Linux makes nothing of it: its terminal is `terminal`).
    // none: no console at all, so that a key wait returns at once, as without a terminal;
    // hidden: one without a window, for children that want one (a compiler's); own: a console of
    // its own, its window hidden (a screen case's console host); shared: the console of the
    // process that starts it (the program in that host's console).
    enum class Console { none, hidden, own, shared } console = Console::none;
    Limits limits;
};

// A started run that its caller drives (the screen runner pumps a terminal). Whatever it started
// is stopped, and waited for, when it goes.
class Run {
public:
    explicit Run(const Spec &spec);
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Whether it started; when not, outcome() says why and whose trouble it was.
    bool started() const;
    ProcessId pid() const; // the program's, to ask the system about it
    std::chrono::steady_clock::time_point started_at() const;
    // The caller's end of the stream made as Stream::feed or Stream::capture (0, 1, 2), to read
    // or write itself; no_descriptor for any other.
    Descriptor pipe(int stream) const;
    // Closes that end: the run's input ends, or its output is read no more.
    void close_pipe(int stream);
    // Readable when the run has news for update().
    Descriptor events() const;
    // Takes the news without waiting; true once it has ended.
    bool update();
    // It has ended, and everything it started has gone: what it wrote is all in its pipes.
    bool ended() const;
    // Stops it and everything it started; ended() follows (update() tells when).
    void stop();
    // Waits until it has ended or `until` has passed; true if it ended.
    bool wait(std::chrono::steady_clock::time_point until);
    // How it ended (end, status, signal, took, cpu), once ended(); why it did not start, when not
    // started.
    const Outcome &outcome() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Runs `spec` to its end: feeds its input, captures its output up to the cap, stops it at the
// wall-time limit, the processor-time limit or the cap. Safe to call from several threads.
Outcome run(const Spec &spec);

// What a check asks of the walls.
enum class Isolation {
    automatic, // every wall the system allows; those it refuses are said once
    required,  // a wall the system refuses is an error before anything runs
    off,       // no walls: runs only with their limits
};

// Called first in main, before any thread is started and before anything big is read: starts
// what runs are started from (on Linux a small process of its own), and begins to make the
// walls unless `isolation` is off. `at_once`: how many runs the check goes on with at once (its
// jobs), so that no more is made ahead for them; 0 when it is not known.
void start_spawning(Isolation isolation, unsigned at_once = 0);

// Called once before the first run, on one thread: how runs are walled off. Returns what is
// missing, one line naming each wall the system refused and why, or empty when every wall
// holds (or isolation is off).
std::string prepare_spawning(Isolation isolation);

// Ends every run now and lets no other start. Safe to call from a signal handler.
void stop_spawning();

// Called once no run will start any more: the cells end now, and are torn down while the
// reports are written. A run started after it is the checker's trouble.
void no_more_runs();

// Called last in main: ends whatever runs are started from, and waits until all of it has gone.
void end_spawning();

// Linux: what a run's process `pid` is doing now, as a run stopped at its limit was caught.
Outcome::Caught caught_doing(ProcessId pid);

// The processor time that all runs so far have used, all their processes together.
std::chrono::milliseconds processor_time_of_runs();

} // namespace provjeri
