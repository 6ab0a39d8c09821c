// Running a tool on Linux (the compiler) over the process layer, walled off as a case's program
// is, and finding it.
#include "checker/provjeri/tool.h"

#include "checker/provjeri/spawn.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace provjeri {

namespace {

// What a compiler may use: a source can ask for much (#include </dev/zero> reads for ever, a
// 50 MB source takes 1.5 GiB of cc1), and a class's sources are not the teacher's own.
// Generous for any learner's program.
constexpr std::uint64_t compiler_memory = std::uint64_t{2} << 30;

// The compiles at once, bounded by the memory the system has for them as well as by -j: a class's
// thirty sources must not all take their limit at once.
class Slots {
public:
    Slots()
    {
        std::uint64_t available = std::uint64_t{4} << 30;
        std::FILE *meminfo = std::fopen("/proc/meminfo", "re");
        if (meminfo != nullptr) {
            char line[128];
            unsigned long long kib = 0;
            while (std::fgets(line, sizeof line, meminfo) != nullptr)
                if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
                    available = std::uint64_t{kib} << 10;
            std::fclose(meminfo);
        }
        free_ = std::max<std::uint64_t>(1, available / compiler_memory);
    }
    void take()
    {
        std::unique_lock<std::mutex> hold(lock_);
        freed_.wait(hold, [&] { return free_ > 0; });
        --free_;
    }
    void give()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++free_;
        }
        freed_.notify_one();
    }

private:
    std::mutex lock_;
    std::condition_variable freed_;
    std::uint64_t free_ = 1;
};

// The environment with LC_ALL=C in place of any locale setting of its own.
std::vector<std::string> c_locale_environment()
{
    std::vector<std::string> variables;
    for (char **variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "LC_ALL=", 7) != 0)
            variables.push_back(*variable);
    variables.push_back("LC_ALL=C");
    return variables;
}

std::chrono::milliseconds milliseconds(const timeval &time)
{
    return std::chrono::milliseconds(static_cast<long long>(time.tv_sec) * 1000 +
                                     time.tv_usec / 1000);
}

} // namespace

ToolRun run_tool(const std::vector<std::string> &command, std::chrono::seconds limit,
                 std::size_t cap, const std::vector<std::string> &read_only,
                 const std::vector<std::string> &writable)
{
    static Slots slots;
    Spec spec;
    spec.argv = command;
    spec.environment = c_locale_environment();
    spec.read_only = read_only;
    spec.writable = writable;
    spec.in = Stream::null;
    spec.out = Stream::capture;
    spec.err = Stream::same_as_out;
    spec.limits.wall = limit;
    spec.limits.cpu = limit + std::chrono::seconds(1);
    spec.limits.memory_bytes = compiler_memory;
    spec.limits.file_bytes = std::uint64_t{256} << 20;
    spec.limits.scratch_bytes = std::uint64_t{256} << 20;
    spec.limits.open_files = 1024;
    // Long warnings are no reason to stop a compiler: what is kept is cut below.
    spec.limits.output_bytes = std::max<std::size_t>(cap, std::size_t{1} << 20);
    slots.take();
    Outcome outcome = run(spec);
    slots.give();
    ToolRun tool;
    tool.cpu = outcome.cpu;
    tool.output = outcome.out.substr(0, cap);
    switch (outcome.end) {
    case End::exited:
        tool.started = true;
        tool.status = outcome.status;
        break;
    case End::signalled:
    case End::output_capped:
        tool.started = true;
        break;
    case End::timed_out:
    case End::cpu_exceeded:
        tool.started = true;
        tool.timed_out = true;
        break;
    case End::not_started:
        tool.output = outcome.why;
        break;
    case End::trouble:
        tool.output = outcome.why;
        tool.trouble = true;
        break;
    }
    return tool;
}

const bool windows_host = false;
const char *const program_suffix = "";

std::string find_on_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            return "";
        start = end + 1;
    }
}

std::chrono::milliseconds processor_time()
{
    std::chrono::milliseconds used = processor_time_of_runs();
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage = {};
        getrusage(who, &usage);
        used += milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    }
    return used;
}

std::string executable_folder()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

} // namespace provjeri
