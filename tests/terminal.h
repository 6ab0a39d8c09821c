#pragma once

#include "process.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// A program running with a pseudo-terminal as its controlling terminal, the way it runs when a
// person starts it. Standard input and standard output are that terminal unless the test asks
// for a pipe; standard error always goes to a pipe of its own.
class TerminalSession {
public:
    struct Setup {
        bool stdin_pipe = false;  // numbers come from a pipe, keys from the terminal
        bool stdout_pipe = false; // the program's output goes to a pipe, not to the screen
        std::string stdout_path;  // or to this file
        // Run as a shell's job, so that Ctrl-Z can stop it: in the foreground, or in the
        // background until bring_to_foreground().
        enum class Job { none, foreground, background } job = Job::none;
        std::vector<int> ignored_signals; // started with these ignored
    };

    TerminalSession(const std::string &program, const Setup &setup);
    explicit TerminalSession(const std::string &program) : TerminalSession(program, Setup{}) {}
    ~TerminalSession();
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Keys typed on the keyboard, in one write.
    void type(const std::string &keys);
    // Bytes for the standard-input pipe; close_input ends that input.
    void feed(const std::string &bytes);
    void close_input();

    // Waits until the program's output (screen or pipe) holds `text` after everything an earlier
    // expect matched. False when the deadline passes first.
    bool expect(const std::string &text);
    // Waits until the program has the terminal in key mode (no echo, single keys) and is asleep,
    // that is, blocked in a key wait. False when it ends or the deadline passes first.
    bool waiting_for_key();
    // Waits until the program is stopped (by SIGTSTP, say). False when it ends or the deadline
    // passes first.
    bool stopped();
    // Waits for the program to end.
    Exit finish();
    // A shell's "fg" for a background job: gives it the terminal and continues it.
    void bring_to_foreground();
    // Puts these modes on the terminal, as a shell does while a job is stopped.
    void set_modes(const termios &modes);

    // All the program's output so far: what reached the screen, or the pipe.
    const std::string &output();
    const std::string &errors();
    // What reached the terminal, whatever standard output was.
    const std::string &screen();
    // The terminal's modes as they are now, and as they were before the program started.
    termios modes() const;
    const termios &initial_modes() const { return initial_; }
    // After the program has ended: what was typed on the terminal and never read.
    std::string unread_keys();
    pid_t pid() const { return pid_; }

private:
    bool pump(std::chrono::steady_clock::time_point until);
    // Takes in everything the program has written so far, without waiting.
    void read_what_is_there();
    bool running_until(const std::function<bool()> &reached);
    bool running();

    int master_ = -1;
    int slave_ = -1;
    int input_ = -1;  // our end of the stdin pipe
    int output_ = -1; // our end of the stdout pipe
    int errors_ = -1;
    pid_t pid_ = -1;   // the program
    pid_t child_ = -1; // what we wait for: the program, or the job's parent
    bool ended_ = false;
    int status_ = 0;
    std::string screen_;
    std::string piped_;
    std::string stderr_;
    std::size_t matched_ = 0;
    termios initial_ = {};
    bool stdout_pipe_;
};

// True when two sets of terminal modes are the same in every field.
bool same_modes(const termios &a, const termios &b);
// The fields in which they differ, for a failure message.
std::string mode_differences(const termios &a, const termios &b);
