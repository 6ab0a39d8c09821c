#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// How a program ended.
struct Exit {
    int status = -1;        // the exit status, when it exited
    int signal = 0;         // the signal that killed it, when one did
    bool timed_out = false; // it ran past its limit and was killed
};

struct Finished {
    std::string out;
    std::string err;
    Exit exit;
    // With measure_memory: the most resident memory it had by the time it had taken all its
    // input and waited for more, just before that input ended. Its own high-water mark: rusage
    // would count the copy of the test runner that fork made. 0 when unknown.
    long peak_memory_kib = 0;
};

struct RunOptions {
    std::string input;                       // fed to standard input, which then ends
    std::chrono::milliseconds limit{20'000}; // killed after this long
    std::string stdin_path;                  // standard input from this file instead of a pipe
    bool close_stdin = false;                // or no standard input at all
    std::string stdout_path;                 // standard output to this file instead of a pipe
    bool hang_up_stdout = false;             // close our end of its output pipe at once
    std::vector<int> ignored_signals;        // started with these ignored, as a shell can
    bool measure_memory = false;             // fill in peak_memory_kib
};

// Runs command (argv[0] found on PATH) in a session of its own with no controlling terminal, so
// that a key wait cannot reach the terminal the tests run in.
Finished run_process(const std::vector<std::string> &command, const RunOptions &options = {});

// How to start a program: in a new session, with these as its standard descriptors (-1: closed),
// and optionally a controlling terminal and job control.
struct Spawn {
    std::vector<std::string> command; // argv[0] is found on PATH
    int in = -1;
    int out = -1;
    int err = -1;
    int terminal = -1; // made its controlling terminal
    // Run as a shell's job, so that a stop signal can stop it: in the foreground, or in the
    // background until its parent gets SIGUSR1, the "fg" of this shell.
    enum class Job { none, foreground, background } job = Job::none;
    std::vector<int> ignored_signals;
};

struct Spawned {
    pid_t program = -1;
    pid_t child = -1; // what to wait for: the program, or the job's parent
};

Spawned spawn(const Spawn &how);

// The state letter of /proc/PID/stat: 'S' while asleep, blocked in a call, 'T' stopped, 'Z' ended
// but not yet waited for; '?' when it has gone.
char process_state(pid_t pid);

// Moves bytes between the test and its programs: reads what they write into strings, and feeds
// input as they take it. A pipe at its end is closed and its descriptor set to -1; an input is
// closed only if its reader has gone, since the caller decides when the input ends.
class Drain {
public:
    void collect(int &fd, std::string &into);
    void feed(int &fd, const std::string &data);
    // Whether all the input has been written (or its reader has gone).
    bool fed() const;
    // Waits until `until` for something to move, then moves what it can without waiting. True
    // when anything moved.
    bool pump(std::chrono::steady_clock::time_point until);
    // Whether anything is left to collect or to feed.
    bool open() const;

private:
    struct Source {
        int *fd;
        std::string *into;
    };
    std::vector<Source> sources_;
    int *input_ = nullptr;
    const std::string *data_ = nullptr;
    std::size_t fed_ = 0;
};

// A pipe whose ends are closed on exec; the creator closes them.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe();
};

// Closes fd if it is open and marks it closed.
void close_fd(int &fd);

// How a status from waitpid ended.
Exit decode_status(int status);

// Makes sure descriptors 0, 1 and 2 are open, so that new pipes never land on them.
void open_standard_fds();

// Text with control characters, and bytes outside printable ASCII, spelled out: "\n", "\x1b".
std::string visible(const std::string &text);
// The same, cut after the first at_most bytes of a longer text, with its length said.
std::string visible(const std::string &text, std::size_t at_most);

// "exit status 1", "killed by signal 15", "timed out".
std::string describe(const Exit &exit);
