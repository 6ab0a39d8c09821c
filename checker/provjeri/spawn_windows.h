#pragma once

// What the Windows files of the checker share besides spawn.h: a handle closed when it goes, the
// text of a system error, pipes and the threads that read and write them, and the environment
// a case's program gets.

#include "checker/provjeri/spawn.h"

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace provjeri {

// A handle closed when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    void reset(HANDLE h = nullptr)
    {
        close();
        h_ = h;
    }
    void close()
    {
        if (valid())
            CloseHandle(h_);
        h_ = nullptr;
    }
    HANDLE get() const { return h_; }
    HANDLE *out() { return &h_; }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_ = nullptr;
};

// What the system says of an error code, in one line ("error 5" when it has no text for it).
std::string error_text(DWORD code);

// The text of the last failed call of this thread.
inline std::string last_error()
{
    return error_text(GetLastError());
}

// A pipe whose end for a child is inheritable and whose own end is not. False on a failure,
// which last_error() then says.
bool make_pipe(Handle &read_end, Handle &write_end, bool child_reads);

// A thread that reads a pipe to its end, keeping the first `cap` bytes. Past them it sets
// `capped_event` and stops reading, or without an event reads on and drops the rest, so that
// the writer never waits on a full pipe.
class Reader {
public:
    Reader() = default;
    ~Reader() { finish(); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    // False when the thread cannot be made. The pipe stays the caller's.
    bool start(HANDLE pipe, std::size_t cap, HANDLE capped_event);
    // Waits for the end of the pipe; a read still blocked after `grace` (a process outside the
    // job holds its other end) is cancelled.
    void finish(std::chrono::milliseconds grace = std::chrono::seconds(2));
    std::string &bytes() { return bytes_; }
    bool capped() const { return capped_; }

private:
    static DWORD WINAPI run(void *self);
    HANDLE pipe_ = nullptr;
    Handle thread_;
    std::size_t cap_ = 0;
    HANDLE capped_event_ = nullptr;
    std::string bytes_;
    bool capped_ = false;
};

// A thread that writes bytes into a pipe, then closes it; a reader that has gone stops it.
class Writer {
public:
    Writer() = default;
    ~Writer() { finish(); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    // Takes the pipe, which it closes. False when the thread cannot be made.
    bool start(HANDLE pipe, std::string bytes);
    void finish(std::chrono::milliseconds grace = std::chrono::seconds(2));

private:
    static DWORD WINAPI run(void *self);
    Handle pipe_;
    Handle thread_;
    std::string bytes_;
};

// The part of this process's environment that a program needs to run on Windows at all
// (SystemRoot, PATH, ...): the environment of a case's program, to which the process layer adds
// its scratch folder as its home and temporary folder.
std::vector<std::string> system_environment();

// The command line of `argv`, each word quoted as the C runtime splits it again.
std::string command_line(const std::vector<std::string> &argv);

// The crash codes that end a process as a signal ends one on POSIX.
bool is_crash(DWORD code);

// The codes a run is ended with where Wine lets it past its job's limits, so that it reads as a
// program does that the system refused: out of memory, and more processes than it may have.
constexpr DWORD code_out_of_memory = 0xC0000017;      // STATUS_NO_MEMORY
constexpr DWORD code_too_many_processes = 0xC0000044; // STATUS_QUOTA_EXCEEDED

} // namespace provjeri
