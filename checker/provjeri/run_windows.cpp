// Running cases on Windows: CreateProcess with pipes, a job object that holds everything the
// program starts (and kills it all when the run ends) and limits its memory, and a wall-time
// and a processor-time limit. Each pipe is read by a thread of its own while the process runs. The
// default MinGW has no std::thread: Win32 threads throughout.

#include "checker/provjeri/run.h"
#include "checker/provjeri/tool.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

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

// A job that kills everything in it when it goes, each process limited to `limits`'s memory.
bool make_job(Handle &job, const Limits &limits)
{
    job.reset(CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    info.ProcessMemoryLimit = static_cast<SIZE_T>(limits.memory_bytes);
    return job.valid() && SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation,
                                                  &info, sizeof info);
}

// The processor time `process` has used, all its threads, in milliseconds.
ULONGLONG processor_ms(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (ULARGE_INTEGER{{kernel.dwLowDateTime, kernel.dwHighDateTime}}.QuadPart +
            ULARGE_INTEGER{{user.dwLowDateTime, user.dwHighDateTime}}.QuadPart) /
           10000;
}

enum class Waited { ended, capped, wall, cpu };

// Waits for `waited` (the process, then the output cap's event) within the wall-time limit, and
// within the processor-time limit of the process: that is looked at first when it could have
// reached it on one processor, then again when it could have reached it since.
Waited wait_within(const HANDLE (&waited)[2], ULONGLONG start, const Limits &limits)
{
    const auto wall = static_cast<ULONGLONG>(limits.wall.count());
    const auto cpu = static_cast<ULONGLONG>(limits.cpu_limit().count());
    ULONGLONG due = cpu;
    for (;;) {
        ULONGLONG now = GetTickCount64() - start;
        ULONGLONG until = std::min(due, wall);
        DWORD wait = WaitForMultipleObjects(2, waited, FALSE,
                                            static_cast<DWORD>(until > now ? until - now : 0));
        if (wait == WAIT_OBJECT_0)
            return Waited::ended;
        if (wait != WAIT_TIMEOUT)
            return Waited::capped;
        now = GetTickCount64() - start;
        if (now >= wall)
            return Waited::wall;
        ULONGLONG used = processor_ms(waited[0]);
        if (used >= cpu)
            return Waited::cpu;
        due = now + std::max<ULONGLONG>(cpu - used, 10);
    }
}

// The handles a process started with it inherits, these and no others, whatever other threads
// have open.
class Inherited {
public:
    explicit Inherited(const std::vector<HANDLE> &handles) : handles_(handles)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        made_ =
            InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
            UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr);
    }
    ~Inherited()
    {
        if (made_)
            DeleteProcThreadAttributeList(list_);
    }
    Inherited(const Inherited &) = delete;
    Inherited &operator=(const Inherited &) = delete;
    bool made() const { return made_; }
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::string storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool made_ = false;
};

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
    // Each failure below is said as not started, as it was before spawn.h's outcome said whose
    // trouble it is; spawn_windows.cpp will tell them apart.
    outcome.end = End::not_started;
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

    Handle job;
    if (!make_job(job, settings.limits)) {
        outcome.why = "cannot make a job object: " + last_error();
        return outcome;
    }

    std::vector<std::string> words = program.launcher;
    words.push_back(std::filesystem::absolute(program.path).string());
    std::string line;
    for (const std::string &word : words)
        line += (line.empty() ? "" : " ") + quoted(word);

    std::vector<HANDLE> handles;
    for (HANDLE h : {in_given.get(), out_given.get(), err_given.get()})
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            handles.push_back(h);
    Inherited inherited(handles);
    if (!inherited.made()) {
        outcome.why = "cannot limit the handles it inherits: " + last_error();
        return outcome;
    }
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in_given.get();
    startup.StartupInfo.hStdOutput = out_given.get();
    startup.StartupInfo.hStdError = err_given.get();
    startup.lpAttributeList = inherited.list();
    std::string env = environment_block(scratch);
    PROCESS_INFORMATION started = {};
    // No console: a text case has none to wait for a key on, as under a pipe on POSIX.
    BOOL ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                             CREATE_SUSPENDED | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT,
                             env.data(), scratch.c_str(), &startup.StartupInfo, &started);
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
    Waited wait = wait_within(waited, start, settings.limits);
    outcome.took = std::chrono::milliseconds(GetTickCount64() - start);
    // Asleep: it used little of the processor in all that time.
    if (wait == Waited::wall &&
        processor_ms(process.get()) * 10 < static_cast<ULONGLONG>(outcome.took.count()))
        outcome.caught = Outcome::Caught::waiting;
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
    } else if (wait == Waited::cpu) {
        outcome.end = End::cpu_exceeded;
    } else if (wait != Waited::ended) {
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

// Screen cases: each runs in a console of its own, made by a second provjeri process started
// with a new console (--console-host). That host starts the program in its console, types the
// keys into it (WriteConsoleInput), reads the screen back (ReadConsoleOutputCharacter) and the
// input mode (GetConsoleMode: line input on is a line wait, off a key wait), and writes what it
// saw to a pipe. The request and the answer are lines of words, texts in hexadecimal.

namespace {

std::string to_hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex = "x"; // never an empty word
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string from_hex(const std::string &hex)
{
    std::string bytes;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 1; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    return bytes;
}

char then_letter(cases::Then then)
{
    return then == cases::Then::waits_for_key ? 'k' : then == cases::Then::reads_line ? 'l' : 'e';
}

void write_all(HANDLE to, const std::string &bytes)
{
    std::size_t put = 0;
    for (DWORD done = 0; put < bytes.size(); put += done)
        if (!WriteFile(to, bytes.data() + put, static_cast<DWORD>(bytes.size() - put), &done,
                       nullptr))
            return;
}

// One key of a step's keys, as the console's keyboard would give it: a character, Enter, or an
// arrow (sent as "\x1b[A" by a terminal). Returns how many bytes of `keys` it took.
std::size_t key_event(const std::string &keys, std::size_t at, WORD &key, char &character)
{
    static const struct {
        const char *sequence;
        WORD key;
    } arrows[] = {
        {"\x1b[A", VK_UP}, {"\x1b[B", VK_DOWN}, {"\x1b[C", VK_RIGHT}, {"\x1b[D", VK_LEFT}};
    for (const auto &arrow : arrows)
        if (keys.compare(at, std::strlen(arrow.sequence), arrow.sequence) == 0) {
            key = arrow.key;
            character = 0;
            return std::strlen(arrow.sequence);
        }
    character = keys[at];
    SHORT scan = VkKeyScanA(character);
    key = character == '\r'     ? VK_RETURN
          : character == '\x1b' ? VK_ESCAPE
                                : static_cast<WORD>(scan == -1 ? 0 : scan & 0xff);
    return 1;
}

void type_keys(HANDLE in, const std::string &keys)
{
    std::vector<INPUT_RECORD> records;
    for (std::size_t at = 0; at < keys.size();) {
        WORD key = 0;
        char character = 0;
        at += key_event(keys, at, key, character);
        for (BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD record = {};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = down;
            record.Event.KeyEvent.wRepeatCount = 1;
            record.Event.KeyEvent.wVirtualKeyCode = key;
            record.Event.KeyEvent.wVirtualScanCode =
                static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
            record.Event.KeyEvent.uChar.AsciiChar = character;
            records.push_back(record);
        }
    }
    DWORD written = 0;
    if (!records.empty())
        WriteConsoleInputA(in, records.data(), static_cast<DWORD>(records.size()), &written);
}

// The console's rows as cases::Step has them, and its cursor.
std::vector<std::string> console_rows(HANDLE out, int &row, int &column)
{
    std::vector<std::string> rows;
    for (SHORT r = 0; r < 24; ++r) {
        char text[80];
        DWORD got = 0;
        ReadConsoleOutputCharacterA(out, text, sizeof text, COORD{0, r}, &got);
        std::string line(text, got);
        line.erase(line.find_last_not_of(' ') + 1);
        rows.push_back(line);
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(out, &info);
    row = info.dwCursorPosition.Y;
    column = info.dwCursorPosition.X;
    return rows;
}

// One console run at a time: under Wine every console shares the one desktop.
CRITICAL_SECTION &console_lock()
{
    static CRITICAL_SECTION lock = [] {
        CRITICAL_SECTION made;
        InitializeCriticalSection(&made);
        return made;
    }();
    return lock;
}

} // namespace

bool colour_terminal()
{
    return false;
}

bool unbuffered_rerun(const Program &)
{
    return false;
}

std::string screen_unavailable(const Program &program)
{
    if (!program.launcher.empty())
        return "screen cases need the program in a console of this Windows provjeri's own, "
               "which a launcher would stand between";
    return "";
}

ScreenOutcome run_screen(const Program &program, const cases::ScreenCase &screen,
                         const Settings &settings)
{
    ScreenOutcome seen;
    // As not started, as before spawn.h's outcome said whose trouble a failure is.
    seen.end.end = End::not_started;
    std::string request = "command " +
                          to_hex(quoted(std::filesystem::absolute(program.path).string())) +
                          "\nlimit " + std::to_string(step_limit(settings.limits).count()) + "\n";
    for (const cases::Step &step : screen.steps) {
        request += "step " + to_hex(step.typed) + " " + then_letter(step.then) + " " +
                   std::to_string(step.cursor_row) + " " + std::to_string(step.cursor_column) +
                   "\n";
        for (const std::string &row : step.rows)
            request += "row " + to_hex(row) + "\n";
    }
    Handle from_host, host_out;
    if (!make_pipe(from_host, host_out, false)) {
        seen.end.why = "cannot make a pipe: " + last_error();
        return seen;
    }
    // The request on its command line, and the pipe for the answer by its number: the host's
    // standard handles are its console's, which the program then shares.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = quoted(self) + " --console-host " +
                       std::to_string(reinterpret_cast<std::uintptr_t>(host_out.get())) + " " +
                       to_hex(request);
    Handle job;
    Inherited inherited({host_out.get()});
    if (!make_job(job, settings.limits) || !inherited.made()) {
        seen.end.why = "cannot make a job object: " + last_error();
        return seen;
    }
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.lpAttributeList = inherited.list();
    PROCESS_INFORMATION started = {};
    EnterCriticalSection(&console_lock());
    BOOL ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                             CREATE_SUSPENDED | CREATE_NEW_CONSOLE | EXTENDED_STARTUPINFO_PRESENT,
                             nullptr, nullptr, &startup.StartupInfo, &started);
    if (!ok) {
        LeaveCriticalSection(&console_lock());
        seen.end.why = "cannot start a console for it: " + last_error();
        return seen;
    }
    Handle host(started.hProcess);
    Handle thread(started.hThread);
    AssignProcessToJobObject(job.get(), host.get());
    ResumeThread(thread.get());
    host_out.close();
    Reader answer{from_host.get(), settings.limits.output_bytes, {}, false, nullptr};
    Handle capped(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    answer.capped_event = capped.get();
    Handle reader(CreateThread(nullptr, 0, read_pipe, &answer, 0, nullptr));
    // Each step may take the whole limit, and the host a few seconds more for itself.
    auto total = step_limit(settings.limits) * static_cast<long>(screen.steps.size() + 1) +
                 std::chrono::seconds(10);
    bool ended =
        WaitForSingleObject(host.get(), static_cast<DWORD>(total.count())) == WAIT_OBJECT_0;
    TerminateJobObject(job.get(), 1);
    if (WaitForSingleObject(reader.get(), 2000) == WAIT_TIMEOUT)
        CancelSynchronousIo(reader.get());
    WaitForSingleObject(reader.get(), INFINITE);
    LeaveCriticalSection(&console_lock());

    std::istringstream lines(answer.bytes);
    for (std::string word; lines >> word;) {
        if (word == "step") {
            StepSeen step;
            char doing = 'n';
            int drawn_after = 0;
            lines >> doing >> drawn_after >> step.cursor_row >> step.cursor_column;
            step.doing = doing == 'k'   ? StepSeen::Doing::key_wait
                         : doing == 'l' ? StepSeen::Doing::line_wait
                         : doing == 'e' ? StepSeen::Doing::ended
                                        : StepSeen::Doing::neither;
            step.drawn_after = drawn_after != 0;
            seen.steps.push_back(step);
        } else if (word == "row" && !seen.steps.empty()) {
            std::string hex;
            lines >> hex;
            seen.steps.back().rows.push_back(from_hex(hex));
        } else if (word == "end") {
            char kind = 'n';
            unsigned long long value = 0; // a crash code does not fit Windows' long
            lines >> kind >> value;
            seen.end.end = kind == 'x'   ? End::exited
                           : kind == 's' ? End::signalled
                           : kind == 't' ? End::timed_out
                                         : End::not_started;
            seen.end.status = kind == 'x' ? static_cast<int>(value) : 0;
            seen.end.signal = kind == 's' ? static_cast<int>(value) : 0;
        } else if (word == "error") {
            std::string hex;
            lines >> hex;
            seen.end.why = from_hex(hex);
        }
    }
    if (!ended && seen.end.end == End::not_started && seen.end.why.empty()) {
        seen.end.end = End::timed_out;
        seen.end.why = "its console did not answer in time";
    }
    return seen;
}

int screen_host()
{
    return 4;
}

int console_host(const std::string &pipe, const std::string &hex_request)
{
    std::istringstream request(from_hex(hex_request));
    auto answer = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(pipe)));
    std::string command;
    long limit_ms = 5000;
    std::vector<cases::Step> steps;
    for (std::string word; request >> word;) {
        std::string hex;
        if (word == "command") {
            request >> hex;
            command = from_hex(hex);
        } else if (word == "limit") {
            request >> limit_ms;
        } else if (word == "step") {
            cases::Step step;
            char then = 'e';
            request >> hex >> then >> step.cursor_row >> step.cursor_column;
            step.typed = from_hex(hex);
            step.then = then == 'k'   ? cases::Then::waits_for_key
                        : then == 'l' ? cases::Then::reads_line
                                      : cases::Then::ends;
            steps.push_back(step);
        } else if (word == "row" && !steps.empty()) {
            request >> hex;
            steps.back().rows.push_back(from_hex(hex));
        }
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    Handle in(CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    Handle out(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr));
    if (!in.valid() || !out.valid()) {
        write_all(answer, "error " + to_hex("no console: " + last_error()) + "\n");
        return 0;
    }
    // A screen of 24 rows of 80: the window shrunk first, so that the buffer may shrink.
    SMALL_RECT tiny = {0, 0, 0, 0};
    SetConsoleWindowInfo(out.get(), TRUE, &tiny);
    SetConsoleScreenBufferSize(out.get(), COORD{80, 24});
    SMALL_RECT window = {0, 0, 79, 23};
    SetConsoleWindowInfo(out.get(), TRUE, &window);

    // The program shares this console and its standard handles, as when a person starts it
    // there; the answer's pipe is not handed on.
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    SetHandleInformation(answer, HANDLE_FLAG_INHERIT, 0);
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
        write_all(answer, "error " + to_hex("cannot run " + command + ": " + last_error()) + "\n");
        return 0;
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    const DWORD limit = static_cast<DWORD>(limit_ms);
    auto running = [&](DWORD wait) {
        return WaitForSingleObject(process.get(), wait) == WAIT_TIMEOUT;
    };
    // Waits until `reached` holds, looking every few milliseconds, for at most `within`.
    auto wait_until = [&](const std::function<bool()> &reached, DWORD within) {
        ULONGLONG until = GetTickCount64() + within;
        while (!reached()) {
            if (GetTickCount64() >= until)
                return false;
            Sleep(5);
        }
        return true;
    };
    std::string said;
    for (const cases::Step &step : steps) {
        type_keys(in.get(), step.typed);
        int row = 0, column = 0;
        std::vector<std::string> rows;
        bool drawn = wait_until(
            [&] {
                rows = console_rows(out.get(), row, column);
                return rows == step.rows && row == step.cursor_row && column == step.cursor_column;
            },
            limit);
        char doing = 'n';
        if (drawn && step.then == cases::Then::ends) {
            if (!running(limit))
                doing = 'e';
        } else if (drawn) {
            // Settled: still running a while after its screen was drawn, in the mode it then has.
            if (running(1500)) {
                DWORD mode = 0;
                GetConsoleMode(in.get(), &mode);
                doing = (mode & ENABLE_LINE_INPUT) != 0 ? 'l' : 'k';
            } else {
                doing = 'e';
            }
        } else if (!running(0)) {
            doing = 'e';
        }
        std::vector<std::string> after = console_rows(out.get(), row, column);
        bool drawn_after = drawn && after != step.rows;
        if (!drawn || drawn_after)
            rows = after;
        said += "step " + std::string(1, doing) + " " + (drawn_after ? "1" : "0") + " " +
                std::to_string(row) + " " + std::to_string(column) + "\n";
        for (const std::string &text : rows)
            said += "row " + to_hex(text) + "\n";
        bool as_said = drawn && !drawn_after && doing == then_letter(step.then);
        if (!as_said)
            break;
    }
    DWORD code = 0;
    if (running(0)) {
        said += "end t 0\n";
    } else {
        GetExitCodeProcess(process.get(), &code);
        said += is_crash(code) ? "end s " + std::to_string(code) + "\n"
                               : "end x " + std::to_string(code) + "\n";
    }
    write_all(answer, said);
    TerminateProcess(process.get(), 1);
    return 0;
}

// spawn.h's calls around a check, until spawn_windows.cpp implements the layer: runs start from
// the checker itself, walled off by their job objects alone, as before.
void start_spawning(Isolation) {}

std::string prepare_spawning(Isolation)
{
    return "";
}

void stop_spawning() {}

void end_spawning() {}

} // namespace provjeri
