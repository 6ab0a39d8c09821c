#pragma once

#include "checker/process_state.h" // process_state(pid)

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// What one of a child's standard streams is.
struct Stream {
    enum class Kind {
        pipe,     // a pipe to or from the test
        terminal, // the child's pseudo-terminal
        file,     // the file at `path`
        closed,   // no descriptor at all
        hung_up,  // a pipe whose other end the test has already closed
        // A pseudo-terminal of its own whose master side the test has already closed: hung up, so
        // that every write fails. It is not the child's controlling terminal.
        terminal_hung_up,
    } kind;
    std::string path;

    static Stream pipe() { return {Kind::pipe, ""}; }
    static Stream terminal() { return {Kind::terminal, ""}; }
    static Stream file(const std::string &path) { return {Kind::file, path}; }
    static Stream closed() { return {Kind::closed, ""}; }
    static Stream hung_up() { return {Kind::hung_up, ""}; }
    static Stream terminal_hung_up() { return {Kind::terminal_hung_up, ""}; }
};

// A program to start, and everything about how it starts. It always runs in a session of its
// own, so that it can never reach the terminal the tests run in; with `terminal` that session
// has a pseudo-terminal of the test's own as its controlling terminal.
struct Child {
    std::vector<std::string> command; // argv[0] is found on PATH
    // Unset: what the use makes of it. A plain run gives pipes; a terminal session gives the
    // terminal to standard input and output and a pipe to standard error.
    std::optional<Stream> in, out, err;
    bool terminal = false;
    // Run as a shell's job, so that a stop signal can stop it: in the foreground, or in the
    // background until the test asks for the "fg" of its parent.
    enum class Job { none, foreground, background } job = Job::none;
    std::vector<int> ignored_signals;     // started with these ignored, as a shell can
    std::vector<std::string> environment; // NAME=VALUE, added to the test's own
    int descriptors_open_below = 0;       // descriptors 3 up to this left open, as a parent can
    unsigned long data_limit_bytes = 0;   // RLIMIT_DATA, when not 0
};

// How a program ended.
struct Exit {
    int status = -1;        // the exit status, when it exited
    int signal = 0;         // the signal that killed it, when one did
    bool timed_out = false; // it ran past its limit and was killed
};

// A started child, and the bytes that move between it and the test: what it writes to its pipes
// and its terminal is collected, what the test feeds its standard input goes in as it takes it.
// Killed, if it still runs, when this goes.
class Process {
public:
    explicit Process(const Child &child);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // Bytes for the standard-input pipe, written as the program takes them; close_input ends
    // that input once they are all in (or the program has stopped reading).
    void feed(const std::string &bytes);
    void close_input();
    // Keys typed on the terminal, in one write.
    void type(const std::string &keys);

    // The one waiting loop: moves bytes and watches for the end of the program until `reached`
    // holds, the deadline passes, or the program has ended and nothing more can come. Returns
    // whether `reached` held.
    bool wait_until(const std::function<bool()> &reached,
                    std::chrono::steady_clock::time_point deadline);
    bool wait_for(const std::function<bool()> &reached, std::chrono::milliseconds limit);
    // Moves what is there to move now, without waiting.
    void take_what_is_there();
    // Waits for the end, killing it at the deadline.
    Exit finish(std::chrono::steady_clock::time_point deadline);

    bool running();
    pid_t pid() const { return program_; }
    // A shell's "fg" for a background job: gives it the terminal and continues it.
    void bring_to_foreground();
    // A shell's "bg" for a stopped job: the job's parent takes the terminal back (as a shell does
    // when a job stops), then the job continues in the background. Returns once it has been
    // continued, so that the next stop seen is a new one; false if the parent never took it.
    bool continue_in_background();

    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }
    const std::string &terminal_output() const { return terminal_; }
    // The terminal's other side, to read and set its modes, or -1.
    int terminal() const { return slave_; }
    // Its modes as they were before the program started.
    const termios &modes_at_start() const { return modes_at_start_; }

private:
    // Waits until `until` for something to happen, then moves what it can without waiting.
    // True when anything moved or the program ended.
    bool pump(std::chrono::steady_clock::time_point until);
    bool reap();
    void kill_now();

    pid_t program_ = -1;
    pid_t child_ = -1;    // what to wait for: the program, or its job's parent
    int exit_watch_ = -1; // a pidfd of the child, where the kernel has them
    bool ended_ = false;
    int status_ = 0;
    int master_ = -1;
    int slave_ = -1;
    int in_ = -1;
    int out_pipe_ = -1;
    int err_pipe_ = -1;
    std::string input_;
    std::size_t fed_ = 0;
    bool close_when_fed_ = false;
    std::string out_;
    std::string err_;
    std::string terminal_;
    termios modes_at_start_ = {};
};

struct Finished {
    std::string out;
    std::string err;
    Exit exit;
};

struct RunOptions {
    std::string input;                       // fed to a standard-input pipe, which then ends
    std::chrono::milliseconds limit{20'000}; // killed after this long
};

// Runs the child to its end, its streams pipes unless it says otherwise. A start that the launcher
// failed (launcher_failed_to_start) is made once more, and the test's standard error says so.
Finished run_process(Child child, const RunOptions &options = {});

// Whether the run ended before its program ran, because the launcher could not start it: under
// heavy load Wine now and then fails a start in itself, and writes only its report of that.
bool launcher_failed_to_start(const Finished &run);

// Whether a signal sent to the process waits to be delivered to it (blocked, or not yet acted on).
bool signal_pending(pid_t pid);

// The processor time the process has used so far, in its user and system parts together.
std::chrono::milliseconds cpu_time(pid_t pid);

// Text with control characters, and bytes outside printable ASCII, spelled out: "\n", "\x1b".
std::string visible(const std::string &text);
// The same, cut after the first at_most bytes of a longer text, with its length said.
std::string visible(const std::string &text, std::size_t at_most);

// "exit status 1", "killed by signal 15 (Terminated)", "timed out".
std::string describe(const Exit &exit);
