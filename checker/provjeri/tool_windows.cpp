// Running a tool on Windows: CreateProcess, a job object that takes everything it starts, and a
// file for its output (a pipe would need a thread to read it while waiting).
#include "checker/provjeri/tool.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace provjeri {

namespace {

// A handle closed when it goes.
struct Handle {
    HANDLE h = nullptr;
    ~Handle()
    {
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

std::string last_error()
{
    return "error " + std::to_string(GetLastError());
}

// A count of 100-nanosecond ticks, as Windows measures processor time.
std::chrono::milliseconds milliseconds(long long ticks)
{
    return std::chrono::milliseconds(ticks / 10'000);
}

} // namespace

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
    ToolRun run;
    std::string program = find_on_path(command[0]);
    if (program.empty())
        program = command[0];
    std::string line;
    for (const std::string &word : command)
        line += (line.empty() ? "" : " ") + quoted(word);

    char folder[MAX_PATH];
    char name[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "prv", 0, name) == 0) {
        run.output = "no temporary file: " + last_error();
        return run;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    Handle output{CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr)};
    Handle input{CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr)};
    Handle job{CreateJobObjectA(nullptr, nullptr)};
    if (output.h == INVALID_HANDLE_VALUE || input.h == INVALID_HANDLE_VALUE || job.h == nullptr) {
        run.output = "cannot set up the compiler's run: " + last_error();
        return run;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION kill_on_close = {};
    kill_on_close.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &kill_on_close,
                            sizeof kill_on_close);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.h;
    startup.hStdOutput = output.h;
    startup.hStdError = output.h;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        run.output = command[0] + ": cannot be started (" + last_error() + ")";
        return run;
    }
    Handle thread{process.hThread};
    Handle child{process.hProcess};
    AssignProcessToJobObject(job.h, child.h);
    ResumeThread(thread.h);
    run.started = true;

    DWORD waited = WaitForSingleObject(child.h, static_cast<DWORD>(limit.count()) * 1000);
    if (waited != WAIT_OBJECT_0) {
        run.timed_out = true;
        TerminateJobObject(job.h, 1);
        WaitForSingleObject(child.h, INFINITE);
    } else {
        DWORD status = 0;
        GetExitCodeProcess(child.h, &status);
        run.status = static_cast<int>(status);
    }
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (QueryInformationJobObject(job.h, JobObjectBasicAccountingInformation, &accounting,
                                  sizeof accounting, nullptr))
        run.cpu =
            milliseconds(accounting.TotalUserTime.QuadPart + accounting.TotalKernelTime.QuadPart);

    SetFilePointer(output.h, 0, nullptr, FILE_BEGIN);
    run.output.resize(cap);
    DWORD got = 0;
    if (!ReadFile(output.h, run.output.data(), static_cast<DWORD>(cap), &got, nullptr))
        got = 0;
    run.output.resize(got);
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
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return std::chrono::milliseconds(0);
    auto ticks = [](const FILETIME &time) {
        return static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    };
    return milliseconds(ticks(kernel) + ticks(user));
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
