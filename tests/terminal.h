#pragma once

#include "process.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// A program running with a pseudo-terminal of Screen's size as its controlling terminal, the way
// it runs when a person starts it. Standard input and standard output are that terminal unless
// the test asks for a pipe; standard error goes to a pipe of its own unless asked otherwise.
class TerminalSession {
public:
    struct Setup {
        bool stdin_pipe = false;      // numbers come from a pipe, keys from the terminal
        bool stdout_pipe = false;     // the program's output goes to a pipe, not to the screen
        std::string stdout_path;      // or to this file
        bool stderr_terminal = false; // standard error to the terminal too, not to a pipe
        Spawn::Job job = Spawn::Job::none;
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
    // Waits until the screen shows these rows and nothing below them. False when the deadline
    // passes first.
    bool shows(const std::vector<std::string> &rows);
    // Waits until the program has the terminal in key mode (no echo, single keys) and is asleep,
    // that is, blocked in a key wait. False when it ends or the deadline passes first.
    bool waiting_for_key();
    // Waits until the program is asleep with the terminal in line mode: reading a line.
    bool waiting_for_line();
    // Waits until the terminal is in key mode, whatever the program is doing.
    bool in_key_mode();
    // Whether the program is still running after this long, its output read meanwhile.
    bool still_running_after(std::chrono::milliseconds wait);
    // Waits until the program is stopped (by SIGTSTP, say). False when it ends or the deadline
    // passes first.
    bool stopped();
    // Waits for the program to end.
    Exit finish();
    // Whether it has not ended yet.
    bool running();
    // A shell's "fg" for a background job: gives it the terminal and continues it.
    void bring_to_foreground();
    // Puts these modes on the terminal, as a shell does while a job is stopped.
    void set_modes(const termios &modes);

    // All the program's output so far: what reached the terminal, or the pipe.
    const std::string &output();
    const std::string &errors();
    // The bytes that reached the terminal, whatever standard output was.
    const std::string &terminal_bytes();
    // The screen they drew.
    const Screen &screen();
    // The terminal's modes as they are now, and as they were before the program started.
    termios modes() const;
    const termios &initial_modes() const { return initial_; }
    // After the program has ended: what was typed on the terminal and never read.
    std::string unread_keys();
    pid_t pid() const { return spawned_.program; }

private:
    // Takes in what the program writes until `until`, returning early once something came.
    bool pump(std::chrono::steady_clock::time_point until);
    void read_what_is_there();
    bool running_until(const std::function<bool()> &reached);
    void kill_now();

    int master_ = -1;
    int slave_ = -1;
    int input_ = -1;  // our end of the stdin pipe
    int output_ = -1; // our end of the stdout pipe
    int errors_ = -1;
    Spawned spawned_;
    bool ended_ = false;
    int status_ = 0;
    std::string terminal_;
    std::string piped_;
    std::string stderr_;
    Drain drain_;
    Screen screen_;
    std::size_t drawn_ = 0; // how much of terminal_ the screen has seen
    std::size_t matched_ = 0;
    termios initial_ = {};
    bool stdout_pipe_;
};

// Whether two sets of terminal modes are the same in every field; if not, the fields that differ.
testing::AssertionResult same_modes(const termios &a, const termios &b);
