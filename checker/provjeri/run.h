#pragma once

// Running one case of an exercise against one program: a fresh process of its own, limits, its
// output captured, and everything it started killed at the end. One implementation per platform
// (run_linux.cpp, run_windows.cpp), each over the platform's process layer (spawn.h); what is
// the same everywhere is in run.cpp.

#include "checker/cases.h"
#include "checker/provjeri/spawn.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace provjeri {

// A program ready to run: what build.h makes of a source, or a program given directly.
struct Program {
    std::string exercise; // "circle"
    std::string path;     // the program file
    // Words put in front of it ("wine", "qemu-aarch64 -L /usr/aarch64-linux-gnu"), from
    // --launcher split at spaces.
    std::vector<std::string> launcher;
    // A Windows program (".exe", or run by Wine): its line ends may be "\r\n", and it has no
    // full device to write to.
    bool windows = false;
};

// The processor time a case's program may use before it is stopped as a loop that does not end
// (on Windows held by the job, and under Wine by provjeri.exe's own measure). The benchmark of the
// literal solutions (bench/variants) measures them against it.
inline std::chrono::milliseconds cpu_limit(const Limits &limits)
{
    return limits.cpu_limit();
}

// How cases are run, the same for every case of a check.
struct Settings {
    Limits limits;
    // Put first on the PATH the program gets (the POSIX compatibility commands cls and pause);
    // empty: none.
    std::string compat_bin;
    // Its standard output unbuffered (see unbuffered_rerun), for a run again of a program that
    // was stopped with its output still in its buffer.
    bool unbuffered = false;
};

// A case's limit is the processor time its program may use: 5 s by default, and six times as
// long under a launcher (Wine starts slowly, qemu emulates).
std::chrono::milliseconds default_cpu_limit(bool launcher);

// The limits of a case whose program may use `cpu` of processor time: that, and a wall-time
// limit (wall_limit_for) that only a program that waits or sleeps reaches.
void limit_case(Limits &limits, std::chrono::milliseconds cpu);
std::chrono::milliseconds wall_limit_for(std::chrono::milliseconds cpu);

// How long a screen case's step may take to be drawn and to settle: the case's processor-time
// limit, as the programs of the screen cases do little but wait for keys.
std::chrono::milliseconds step_limit(const Limits &limits);

// Runs one text case: standard input and output as the case says, standard error a pipe.
Outcome run_text(const Program &program, const cases::TextCase &text, const Settings &settings);

// Whether a run of `program` can have its standard output unbuffered, as stdbuf -o0 makes it:
// for a native program on Linux, with coreutils' libstdbuf preloaded, where it is installed. A
// statically linked program, or one whose C++ streams are not synced with stdio, keeps its
// buffer all the same.
bool unbuffered_rerun(const Program &program);

// Whether screen cases can run here; when not, why (shown for each screen case skipped).
std::string screen_unavailable(const Program &program);

// One step of a screen case as it was seen.
struct StepSeen {
    std::vector<std::string> rows; // as cases::Step has them
    int cursor_row = 0;
    int cursor_column = 0;
    // What it was doing once the screen had settled: waiting for a key, reading a line, ended
    // (with `outcome`), or none of these by the deadline: asleep for a time with nothing read
    // (sleep()), stopped by itself (raise(SIGSTOP)), or neither.
    enum class Doing {
        key_wait,
        line_wait,
        ended,
        asleep,
        stopped,
        neither
    } doing = Doing::neither;
    bool drawn_after = false; // the screen changed after it settled (an echo, a second menu)
};

// What a screen case gave: each step up to the first that went wrong, everything written to
// the terminal, standard error, and the end.
struct ScreenOutcome {
    std::vector<StepSeen> steps;
    std::string bytes;
    std::string err;
    Outcome end; // end, status, signal, why, took; out stays empty
    // Why the terminal emulator could not follow what the program wrote, or empty: then the
    // steps say nothing of the program.
    std::string emulator;
};

// Whether a step went as its case says: the screen and cursor right, nothing drawn after, and
// then waiting or ended as the case says.
bool step_as_said(const cases::Step &step, const StepSeen &seen);

// Runs one screen case at a 24 by 80 pseudo-terminal that is its controlling terminal, as a
// person would: types each step's keys once the screen shows the step before, and stops at the
// first step whose screen, cursor or wait differs from the case's. A case that waits for
// provjeri --record (not `recorded`) has each step seen once the program has read the keys
// typed and waits again, or has ended; it stops at the first step after which it does neither
// (POSIX only: the Windows checker records no screen case).
ScreenOutcome run_screen(const Program &program, const cases::ScreenCase &screen,
                         const Settings &settings);

// Calls `work` for each index below `count`, on up to `jobs` threads at once (serially where the
// platform's threads are not used), and returns when all are done.
void for_each_index(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &work);

// The number of processors, for the default of -j.
unsigned processors();

// What ended a run that a signal ended (End::signalled): "SIGSEGV (Segmentation fault)"; on
// Windows the crash code: "0xC0000005 (access violation)".
std::string signal_name(int signal);
// What a person might look for when that ended it, or empty.
std::string signal_hint(int signal);
// Whether that is a crash on a memory access (SIGSEGV or SIGBUS; on Windows an access violation).
bool memory_access_crash(int signal);

// Windows: the other side of run_screen, in the console made for one screen case: provjeri
// --console-host, which reads the case on its standard input and writes what it saw on its
// standard output. Returns its exit status. Elsewhere it does nothing and returns 4.
int console_host();

// POSIX: the other side of run_screen's terminal emulator, in a process of its own (provjeri
// --screen-host, screen_host.h), until its input ends. Returns its exit status: 0 at the end of
// its input, 1 for a frame cut short or too long; 4 without libvterm, and on Windows, where it
// does nothing.
int screen_host();

// Whether standard output is a terminal that shows colour (on Windows: never, as a console
// shows escape sequences only when asked to).
bool colour_terminal();

// Called once by main before anything runs: ignores SIGPIPE, and makes sure that no pipe or file
// lands on a standard descriptor the checker was started without.
void prepare_runs();

// Whether `launcher` is Wine's, whose server lives outside the runs.
bool runs_under_wine(const std::vector<std::string> &launcher);

// A case's run that did not start under a launcher: what would not start was the launcher, which
// is the checker's to start (End::trouble), never the learner's program.
void launcher_is_the_checkers(const Program &program, Outcome &outcome);

} // namespace provjeri
