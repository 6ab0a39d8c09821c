#pragma once

// Running the tools provjeri needs besides the programs under test (the compiler), and finding
// them, one implementation per platform (tool_posix.cpp, tool_windows.cpp).

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace provjeri {

struct ToolRun {
    bool started = false; // false: `output` says why
    bool trouble = false; // not started for the checker's own trouble, not the tool's
    int status = -1;      // its exit status; -1 when a signal ended it
    bool timed_out = false;
    std::string output;               // standard output and error together, the first `cap` bytes
    std::chrono::milliseconds cpu{0}; // the processor time it and what it started used
};

// Runs `command` (its first word found on the PATH) with standard input empty and the C locale
// (plain ASCII messages), and waits for it: at most `limit`, then it and everything it started
// are stopped. Where runs are walled off it sees the system's folders, `read_only` and
// `writable` (at their own paths) and a scratch folder of its own. Safe to call from several
// threads.
ToolRun run_tool(const std::vector<std::string> &command, std::chrono::seconds limit,
                 std::size_t cap, const std::vector<std::string> &read_only = {},
                 const std::vector<std::string> &writable = {});

// Windows: one word of a command line as the C runtime splits it again, quoted when it holds
// blanks or quotes, backslashes doubled before a quote.
std::string quoted(const std::string &word);

// The full path of the program `name` found on the PATH (on Windows `name`.exe for a name without
// an extension), or empty.
std::string find_on_path(const std::string &name);

// The processor time this process, the children it has waited for and the runs it started have
// used so far (under Wine, which keeps no account of a job, a run that ended by itself counts
// for nothing).
std::chrono::milliseconds processor_time();

// The folder holding the running provjeri, or empty when the system does not say.
std::string executable_folder();

// What the programs of this system are like: on Windows they end in ".exe", and their line
// ends may reach a pipe as "\r\n".
extern const bool windows_host;
extern const char *const program_suffix;

} // namespace provjeri
