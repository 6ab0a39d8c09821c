#pragma once

#include <chrono>
#include <string>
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
    // The most resident memory it had once all its input was written into the pipe, just before
    // that input ended (its own high-water mark, not counting the test runner's copy of itself
    // that fork made); 0 when unknown.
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
};

// Runs command (argv[0] a path) in a session of its own with no controlling terminal, so that
// a key wait cannot reach the terminal the tests run in.
Finished run_process(const std::vector<std::string> &command, const RunOptions &options = {});

// A pipe whose ends are closed on exec; the creator closes them.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe();
};

// Closes fd if it is open and marks it closed.
void close_fd(int &fd);

// In a child after fork: resets what the test runner changed, ignores the given signals and runs
// command. Does not return.
[[noreturn]] void exec_program(const std::vector<std::string> &command,
                               const std::vector<int> &ignored_signals = {});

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
