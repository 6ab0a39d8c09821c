// Running cases on Windows: CreateProcess with pipes, a job object that holds everything the
// program starts (and kills it all when the run ends) and limits its memory, and a wall-time
// limit. Each pipe is read by a thread of its own while the process runs. The default MinGW
// has no std::thread: Win32 threads throughout.

#include "checker/provjeri/run.h"
#include "checker/provjeri/tool.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace provjeri {

namespace {

// A handle closed when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    void reset(HANDLE h)
    {
        close();
        h_ = h;
    }
    void close()
    {
        if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
        h_ = nullptr;
    }
    HANDLE get() const { return h_; }
    HANDLE *out() { return &h_; }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_ = nullptr;
};

std::string last_error()
{
    DWORD code = GetLastError();
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        text[--length] = '\0';
    return length > 0 ? std::string(text) : "error " + std::to_string(code);
}

// A pipe whose child end is inherited and whose own end is not.
bool make_pipe(Handle &read_end, Handle &write_end, bool child_reads)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0))
        return false;
    SetHandleInformation(child_reads ? write_end.get() : read_end.get(), HANDLE_FLAG_INHERIT, 0);
    return true;
}

// What a reader thread collects from one pipe.
struct Reader {
    HANDLE pipe = nullptr;
    std::size_t cap = 0;
    std::string bytes;
    bool capped = false;
    HANDLE capped_event = nullptr;
};

DWORD WINAPI read_pipe(void *argument)
{
    auto *reader = static_cast<Reader *>(argument);
    char buffer[65536];
    for (DWORD got = 0; ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0;) {
        std::size_t room = reader->cap - std::min(reader->cap, reader->bytes.size());
        reader->bytes.append(buffer, std::min<std::size_t>(room, got));
        if (got > room) {
            reader->capped = true;
            SetEvent(reader->capped_event);
            break;
        }
    }
    return 0;
}

struct Writer {
    HANDLE pipe = nullptr;
    const std::string *bytes = nullptr;
};

DWORD WINAPI write_pipe(void *argument)
{
    auto *writer = static_cast<Writer *>(argument);
    std::size_t fed = 0;
    while (fed < writer->bytes->size()) {
        DWORD put = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(writer->bytes->size() - fed, 65536));
        if (!WriteFile(writer->pipe, writer->bytes->data() + fed, chunk, &put, nullptr))
            break; // it has closed its standard input
        fed += put;
    }
    CloseHandle(writer->pipe);
    writer->pipe = nullptr;
    return 0;
}

std::string environment_block(const std::string &scratch)
{
    std::string block;
    for (const char *name : {"SystemRoot", "SystemDrive", "windir", "PATH", "PATHEXT", "COMSPEC"}) {
        char value[32768];
        DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
        if (length > 0 && length < sizeof value)
            block += std::string(name) + "=" + value + '\0';
    }
    for (const char *name : {"TEMP", "TMP", "USERPROFILE", "HOME"})
        block += std::string(name) + "=" + scratch + '\0';
    return block + '\0';
}

std::string scratch_folder(const Settings &settings)
{
    std::filesystem::path parent = settings.scratch_parent.empty()
                                       ? std::filesystem::temp_directory_path()
                                       : std::filesystem::path(settings.scratch_parent);
    static volatile LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path folder =
            parent / ("provjeri-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(InterlockedIncrement(&counter)));
        if (CreateDirectoryA(folder.string().c_str(), nullptr))
            return folder.string();
    }
    return "";
}

// The crash codes that end a process the way a signal ends one on POSIX.
bool is_crash(DWORD code)
{
    return code >= 0xC0000000 && code != 0xC000013A; // not the console's Ctrl-C
}

} // namespace

std::chrono::milliseconds default_wall_limit(bool launcher)
{
    return launcher ? std::chrono::milliseconds(30'000) : std::chrono::milliseconds(5'000);
}

void prepare_runs()
{
    // No error boxes for a crashing program: it ends with its code.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

std::string signal_name(int signal)
{
    auto code = static_cast<DWORD>(signal);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    const char *meaning = code == 0xC0000005   ? "access violation"
                          : code == 0xC00000FD ? "stack overflow"
                          : code == 0xC0000094 ? "integer division by zero"
                          : code == 0xC0000409 ? "stack buffer overrun"
                          : code == 0xC0000017 ? "out of memory"
                                               : "a crash";
    return std::string(hex) + " (" + meaning + ")";
}

std::string signal_hint(int signal)
{
    auto code = static_cast<DWORD>(signal);
    if (code == 0xC0000005)
        return "a memory access outside what it owns: an array index, an uninitialised pointer, "
               "scanf given a value instead of &value?";
    if (code == 0xC0000094)
        return "a whole-number division by zero?";
    return "";
}

Outcome run_text(const Program &program, const cases::TextCase &text, const Settings &settings)
{
    Outcome outcome;
    std::string scratch = scratch_folder(settings);
    if (scratch.empty()) {
        outcome.why = "cannot make a scratch folder: " + last_error();
        return outcome;
    }
    struct Cleanup {
        std::string folder;
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{scratch};

    Handle in_ours, in_given, out_ours, out_given, err_ours, err_given;
    bool pipes = make_pipe(err_ours, err_given, false);
    switch (text.in) {
    case cases::Input::text:
        pipes = pipes && make_pipe(in_given, in_ours, true);
        break;
    case cases::Input::folder: {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        in_given.reset(CreateFileA(scratch.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        break;
    }
    case cases::Input::closed:
        break;
    }
    pipes = pipes && make_pipe(out_ours, out_given, false);
    // Windows has no full device, and no terminal to hang up: a pipe whose reader has gone fails
    // every write the same way.
    if (text.out != cases::Output::pipe)
        out_ours.close();
    if (!pipes) {
        outcome.why = "cannot make a pipe: " + last_error();
        return outcome;
    }

    Handle job(CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                              JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                              JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(settings.limits.data_bytes);
    if (!job.valid() || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation,
                                                 &limits, sizeof limits)) {
        outcome.why = "cannot make a job object: " + last_error();
        return outcome;
    }

    std::vector<std::string> words = program.launcher;
    words.push_back(std::filesystem::absolute(program.path).string());
    std::string line;
    for (const std::string &word : words)
        line += (line.empty() ? "" : " ") + quoted(word);

    // Only this run's three handles are inherited, whatever other threads have open.
    HANDLE inherited[3];
    DWORD count = 0;
    for (HANDLE h : {in_given.get(), out_given.get(), err_given.get()})
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            inherited[count++] = h;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
        outcome.why = "cannot limit the handles it inherits: " + last_error();
        return outcome;
    }
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in_given.get();
    startup.StartupInfo.hStdOutput = out_given.get();
    startup.StartupInfo.hStdError = err_given.get();
    startup.lpAttributeList = attributes;
    std::string env = environment_block(scratch);
    PROCESS_INFORMATION started = {};
    // No console: a text case has none to wait for a key on, as under a pipe on POSIX.
    BOOL ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                             CREATE_SUSPENDED | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT,
                             env.data(), scratch.c_str(), &startup.StartupInfo, &started);
    DeleteProcThreadAttributeList(attributes);
    if (!ok) {
        outcome.why = "cannot run " + words.front() + ": " + last_error();
        return outcome;
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    AssignProcessToJobObject(job.get(), process.get());
    ULONGLONG start = GetTickCount64();
    ResumeThread(thread.get());
    in_given.close();
    out_given.close();
    err_given.close();

    Handle capped_event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Reader out{out_ours.get(), settings.limits.output_bytes, {}, false, capped_event.get()};
    Reader err{err_ours.get(), settings.limits.output_bytes, {}, false, capped_event.get()};
    Writer in{in_ours.get(), &text.input};
    Handle out_thread, err_thread, in_thread;
    if (out_ours.valid())
        out_thread.reset(CreateThread(nullptr, 0, read_pipe, &out, 0, nullptr));
    err_thread.reset(CreateThread(nullptr, 0, read_pipe, &err, 0, nullptr));
    if (in_ours.valid()) {
        // The writer closes it when all is in.
        HANDLE ours = in_ours.get();
        *in_ours.out() = nullptr;
        in.pipe = ours;
        in_thread.reset(CreateThread(nullptr, 0, write_pipe, &in, 0, nullptr));
    }
    HANDLE waited[] = {process.get(), capped_event.get()};
    DWORD wait =
        WaitForMultipleObjects(2, waited, FALSE, static_cast<DWORD>(settings.limits.wall.count()));
    outcome.took = std::chrono::milliseconds(GetTickCount64() - start);
    if (wait != WAIT_OBJECT_0) {
        // Asleep: it used little of the processor in all that time.
        FILETIME created, exited, kernel, user;
        if (GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
            ULONGLONG busy =
                (ULARGE_INTEGER{{kernel.dwLowDateTime, kernel.dwHighDateTime}}.QuadPart +
                 ULARGE_INTEGER{{user.dwLowDateTime, user.dwHighDateTime}}.QuadPart) /
                10000;
            outcome.asleep = busy * 10 < static_cast<ULONGLONG>(outcome.took.count());
        }
    }
    // Everything it started ends with it.
    TerminateJobObject(job.get(), 1);
    WaitForSingleObject(process.get(), 5000);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    // With every process of the job gone, the pipes end.
    for (HANDLE h : {out_thread.get(), err_thread.get()})
        if (h != nullptr && WaitForSingleObject(h, 2000) == WAIT_TIMEOUT)
            CancelSynchronousIo(h);
    for (HANDLE h : {out_thread.get(), err_thread.get()})
        if (h != nullptr)
            WaitForSingleObject(h, INFINITE);
    if (in_thread.valid()) {
        if (WaitForSingleObject(in_thread.get(), 2000) == WAIT_TIMEOUT)
            CancelSynchronousIo(in_thread.get());
        WaitForSingleObject(in_thread.get(), INFINITE);
    }
    outcome.out = std::move(out.bytes);
    outcome.err = std::move(err.bytes);
    if (out.capped || err.capped) {
        outcome.end = End::output_capped;
    } else if (wait != WAIT_OBJECT_0) {
        outcome.end = End::timed_out;
    } else if (is_crash(code)) {
        outcome.end = End::signalled;
        outcome.signal = static_cast<int>(code);
    } else {
        outcome.end = End::exited;
        outcome.status = static_cast<int>(code);
    }
    return outcome;
}

std::string screen_unavailable(const Program &)
{
    return "screen cases need a console of their own per case, which this Windows provjeri does "
           "not make yet: they are checked by the POSIX provjeri, natively or with "
           "--launcher wine";
}

ScreenOutcome run_screen(const Program &program, const cases::ScreenCase &, const Settings &)
{
    ScreenOutcome seen;
    seen.end.why = screen_unavailable(program);
    return seen;
}

namespace {

struct Pool {
    std::size_t count;
    const std::function<void(std::size_t)> *work;
    volatile LONG next;
};

DWORD WINAPI pool_worker(void *argument)
{
    auto *pool = static_cast<Pool *>(argument);
    for (LONG i; (i = InterlockedIncrement(&pool->next) - 1) < static_cast<LONG>(pool->count);)
        (*pool->work)(static_cast<std::size_t>(i));
    return 0;
}

} // namespace

void for_each_index(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &work)
{
    Pool pool{count, &work, 0};
    std::vector<HANDLE> threads;
    std::size_t wanted = std::min<std::size_t>(std::max(jobs, 1U), count);
    for (std::size_t t = 1; t < wanted; ++t)
        if (HANDLE h = CreateThread(nullptr, 0, pool_worker, &pool, 0, nullptr))
            threads.push_back(h);
    pool_worker(&pool);
    for (HANDLE h : threads) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
}

unsigned processors()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

} // namespace provjeri
