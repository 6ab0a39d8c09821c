// Running a tool on Windows through the process layer (spawn.h): the compiler in a job of its own
// with limits of its memory, processor time and processes, its output read from a pipe of which
// the first bytes are kept.
#include "checker/provjeri/spawn_windows.h"
#include "checker/provjeri/tool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace provjeri {

std::string quoted(const std::string &word)
{
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos)
        return word;
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, '\\');
    return text + "\"";
}

ToolRun run_tool(const std::vector<std::string> &command, std::chrono::seconds limit,
                 std::size_t cap, const std::vector<std::string> &,
                 const std::vector<std::string> &)
{
    Spec spec;
    spec.argv = command;
    // Its whole environment, as on POSIX: a compiler finds its own parts by it.
    if (char *block = GetEnvironmentStringsA()) {
        for (const char *variable = block; *variable != '\0'; variable += std::strlen(variable) + 1)
            spec.environment.emplace_back(variable);
        FreeEnvironmentStringsA(block);
    }
    spec.in = Stream::null;
    spec.out = Stream::capture;
    spec.err = Stream::same_as_out;
    // Its own children (cc1plus, as, ld) want a console, which no window should show.
    spec.console = Spec::Console::hidden;
    // Generous for any learner's program, as on POSIX: a source can ask for much.
    spec.limits.wall = limit;
    spec.limits.memory_bytes = std::uint64_t{2} << 30;
    // Past what is kept it reads on, so that a compile that warns much is not stopped for it;
    // only a flood is.
    spec.limits.output_bytes = std::max<std::size_t>(cap, std::size_t{16} << 20);
    Outcome outcome = run(spec);
    ToolRun run;
    run.started = outcome.end != End::not_started && outcome.end != End::trouble;
    run.trouble = outcome.end == End::trouble;
    run.cpu = outcome.cpu;
    run.timed_out = outcome.end == End::timed_out || outcome.end == End::cpu_exceeded;
    if (outcome.end == End::exited)
        run.status = outcome.status;
    run.output = run.started ? outcome.out.substr(0, cap)
                             : command[0] + ": cannot be started (" + outcome.why + ")";
    return run;
}

std::string find_on_path(const std::string &name)
{
    // ".exe" for a name without an extension, as cmd finds `cl` or `g++`: CreateProcess takes
    // the name it is given as the file's whole name.
    char found[MAX_PATH];
    DWORD length = SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, found, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(found, length) : "";
}

std::chrono::milliseconds processor_time()
{
    std::chrono::milliseconds used = processor_time_of_runs();
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return used;
    auto ticks = [](const FILETIME &time) {
        return static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    };
    return used + std::chrono::milliseconds((ticks(kernel) + ticks(user)) / 10'000);
}

std::string executable_folder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return "";
    std::string self(path, length);
    return self.substr(0, self.find_last_of("\\/"));
}

const bool windows_host = true;
const char *const program_suffix = ".exe";

} // namespace provjeri
