#pragma once

// The terminal emulator of a screen case in a process of its own (POSIX). What a program wrote to
// its terminal is bytes nobody has vetted, and libvterm 0.1.4 spins for good on some ("\x1b[b")
// and crashes on others ("\x1b[4h" and U+0085): so provjeri starts itself again as
// `provjeri --screen-host` for each screen case, which limits itself before it reads a byte, and
// asks it, with a deadline for every answer, what the screen shows.
//
// The protocol, on one stream socket that is the host's standard input and output; every number
// is 32 bits, unsigned, in the machine's own byte order (both ends are the same program):
//   to the host:   a frame: its length (at most max_frame), then that many bytes the program
//                  wrote to its terminal;
//   to the checker, once for each frame: the answer's length (at most max_answer), then the
//                  cursor's row and column, then fields (a length, then that many bytes): what
//                  the terminal answers the program (to a cursor position query, say), then the
//                  rows of Screen::text(), each without the blanks at its end.
// The checker reads nothing in an answer but these lengths and the two numbers. The host's side
// is screen_host() (run.h).

#include "checker/provjeri/spawn.h"
#include "checker/screen.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace provjeri {

constexpr std::size_t max_frame = 64 * 1024;
constexpr std::size_t max_answer = 1024 * 1024;

// The Screen that run_screen draws on, whose emulator runs in a screen host: the same calls.
// Once the host has failed (it ended, gave no answer by the deadline, or an answer no terminal
// gives), it is killed, failure() says why, and the screen stays as it was last seen.
class HostedScreen {
public:
    // `host`: the command that starts the host (its first word a path); by default this
    // provjeri with --screen-host. `walled`: started through the process layer (spawn.h), walled
    // off as the program is (what it parses is the program's); otherwise by posix_spawn, as a
    // process of the checker's own.
    explicit HostedScreen(std::vector<std::string> host = {},
                          std::chrono::milliseconds deadline = std::chrono::seconds(3),
                          bool walled = false);
    ~HostedScreen();
    HostedScreen(const HostedScreen &) = delete;
    HostedScreen &operator=(const HostedScreen &) = delete;

    void write(const std::string &bytes);
    std::string answers();
    std::vector<std::string> text() const { return rows_; }
    Screen::Position cursor() const { return cursor_; }

    bool failed() const { return !failure_.empty(); }
    // Empty while the host follows; else "the terminal emulator could not follow what the
    // program wrote: " and why, one line.
    const std::string &failure() const { return failure_; }

private:
    // One frame sent and its answer taken; false, with `why`, when that failed.
    bool exchange(const char *bytes, std::size_t length, std::string &why);
    bool take_answer(const std::string &answer, std::string &why);
    void fail(const std::string &why);
    // Waits a little for a host whose socket has ended to end too, then kills it; its wait
    // status.
    int end_host(bool already_ending);

    std::chrono::milliseconds deadline_;
    pid_t pid_ = -1;
    std::unique_ptr<Run> run_; // when walled
    int socket_ = -1;
    std::vector<std::string> rows_;
    Screen::Position cursor_{0, 0};
    std::string answers_;
    std::string failure_;
};

} // namespace provjeri
