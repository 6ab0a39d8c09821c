#pragma once

#include "checker/screen.h"
#include "process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// A program running with a pseudo-terminal as its controlling terminal, the way it runs when a
// person starts it, and the screen that terminal shows. Its streams are the child's: unless they
// say otherwise, standard input and standard output are the terminal and standard error is a
// pipe of its own. Every wait has a deadline of ten seconds.
class TerminalSession {
public:
    // `program`: one of the build's programs, as program_command runs it; a test's own program
    // runs instead when `child.command` names it.
    explicit TerminalSession(const std::string &program, Child child = {});
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Keys typed on the keyboard, in one write.
    void type(const std::string &keys);
    // Bytes for the standard-input pipe; close_input ends that input.
    void feed(const std::string &bytes);
    void close_input();

    // Waits until the program's output (screen or pipe) holds `text` after everything an earlier
    // expect matched.
    bool expect(const std::string &text);
    // Waits until the screen shows these rows and nothing below them.
    bool shows(const std::vector<std::string> &rows);
    // Waits until the program has the terminal in key mode (no echo, single keys) and is asleep
    // with no signal still to come to it, that is, blocked in a key wait. False when it ends
    // first.
    bool waiting_for_key();
    // Waits until the program is asleep with the terminal in line mode: reading a line.
    bool waiting_for_line();
    // Waits until the terminal is in key mode, whatever the program is doing.
    bool in_key_mode();
    // Waits until the program is stopped (by SIGTSTP, say).
    bool stopped();
    // Waits until the program has read everything typed on the terminal.
    bool typed_keys_taken();
    // Waits until `reached` holds while the program runs.
    bool running_until(const std::function<bool()> &reached);
    // Whether the program is still running after this long, its output read meanwhile.
    bool still_running_after(std::chrono::milliseconds wait);
    // Waits for the program to end, killing it once `within` has passed.
    Exit finish(std::chrono::milliseconds within = deadline);
    bool running() { return process_.running(); }
    // A shell's "fg" for a background job: gives it the terminal and continues it.
    void bring_to_foreground() { process_.bring_to_foreground(); }
    // A shell's "bg" for a stopped job: continues it in the background.
    bool continue_in_background() { return process_.continue_in_background(); }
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
    pid_t pid() const { return process_.pid(); }

private:
    static constexpr std::chrono::milliseconds deadline = std::chrono::seconds(10);
    bool wait_until(const std::function<bool()> &reached,
                    std::chrono::milliseconds limit = deadline);
    // Brings what reached the terminal onto the screen, and types back what the screen answers
    // (to a cursor position query, say), as a person's terminal would.
    void draw();
    void take_what_is_there();

    Process process_;
    termios initial_ = {};
    bool output_piped_;
    Screen screen_;
    std::size_t drawn_ = 0; // how much of the terminal's bytes the screen has seen
    std::size_t matched_ = 0;
};

// Whether two sets of terminal modes are the same in every field; if not, the fields that differ.
testing::AssertionResult same_modes(const termios &a, const termios &b);
