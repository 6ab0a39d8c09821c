// The process layer of spawn.h on Windows, in the manner of Ninja's subprocess-win32.cc. A run
// is a process started suspended into a job object of its own, which takes everything it starts
// (no breakaway: the job allows none), limits the committed memory of each of its processes and
// of all of them together, their processor time and how many run at once, and kills them all
// when the run ends. Its standard streams are pipes written and read by threads of their own
// (the default MinGW has no std::thread: Win32 threads). It runs in a scratch folder of its own
// that is its home and temporary folder. There are no walls: a run sees what the user sees.
//
// Wine 8 holds a job to none of its limits and keeps no account of a job's processor time, nor
// of another process's (only of threads). There the wait measures the job every tick_ms and ends
// it past a limit, with the code Windows gives a program that the system refused (out of memory,
// too many processes), or as timed out past its processor time; so a run under Wine can go past
// a limit by what it does in one tick.

#include "checker/provjeri/spawn_windows.h"
#include "checker/provjeri/tool.h"

#include <tlhelp32.h>

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>

namespace provjeri {

std::string error_text(DWORD code)
{
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        text[--length] = '\0';
    return length > 0 ? std::string(text) : "error " + std::to_string(code);
}

namespace {

// How often a running job is measured against the limits the system may not hold: its memory
// and processes each tick, its processor time (which Wine makes dear to measure) less often.
constexpr DWORD tick_ms = 50;
constexpr ULONGLONG cpu_tick_ms = 250;

ULONGLONG ticks(const FILETIME &time)
{
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// Windows counts processor time in 100-nanosecond ticks.
std::chrono::milliseconds from_ticks(ULONGLONG count)
{
    return std::chrono::milliseconds(count / 10'000);
}

// The handles a process started with it inherits, these and no others, whatever other threads
// have open.
class Inherited {
public:
    explicit Inherited(std::vector<HANDLE> handles) : handles_(std::move(handles))
    {
        std::sort(handles_.begin(), handles_.end());
        handles_.erase(std::unique(handles_.begin(), handles_.end()), handles_.end());
        if (handles_.empty())
            return;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        initialised_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) != 0;
        made_ = initialised_ && UpdateProcThreadAttribute(
                                    list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr);
    }
    ~Inherited()
    {
        if (initialised_)
            DeleteProcThreadAttributeList(list_);
    }
    Inherited(const Inherited &) = delete;
    Inherited &operator=(const Inherited &) = delete;
    bool made() const { return handles_.empty() || made_; }
    bool any() const { return !handles_.empty(); }
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::string storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool initialised_ = false;
    bool made_ = false;
};

DWORD console_flags(Spec::Console console)
{
    switch (console) {
    case Spec::Console::none:
        return DETACHED_PROCESS;
    case Spec::Console::hidden:
        return CREATE_NO_WINDOW;
    case Spec::Console::own:
        return CREATE_NEW_CONSOLE;
    case Spec::Console::shared:
        return 0;
    }
    return 0;
}

// Errors of CreateProcess that say the file given is no program this system can start: the
// program's fault, or its name's.
bool not_a_program(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_INVALID_NAME:
        return true;
    default:
        return false;
    }
}

// The processor time of every run that has ended, in milliseconds.
volatile LONGLONG runs_cpu_ms = 0;

// Every job of a run now going, for stop_spawning.
struct Registry {
    CRITICAL_SECTION lock;
    std::vector<HANDLE> jobs;
    bool stopping = false;
    Registry() { InitializeCriticalSection(&lock); }
};

Registry &registry()
{
    static Registry made;
    return made;
}

// Adds the job, unless every run is being ended.
bool enlist(HANDLE job)
{
    Registry &all = registry();
    EnterCriticalSection(&all.lock);
    bool open = !all.stopping;
    if (open)
        all.jobs.push_back(job);
    LeaveCriticalSection(&all.lock);
    if (!open)
        SetLastError(ERROR_OPERATION_ABORTED); // the check is being stopped
    return open;
}

void delist(HANDLE job)
{
    Registry &all = registry();
    EnterCriticalSection(&all.lock);
    all.jobs.erase(std::remove(all.jobs.begin(), all.jobs.end(), job), all.jobs.end());
    LeaveCriticalSection(&all.lock);
}

// The name of NAME=VALUE, in capitals: Windows reads names in any letter case.
std::string variable_name(const std::string &variable)
{
    std::string name = variable.substr(0, variable.find('='));
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The block CreateProcess takes: the run's environment, its scratch folder for its home and
// temporary folder, and its folders of commands first on its PATH.
std::string environment_block(const Spec &spec, const std::string &scratch)
{
    std::vector<std::string> variables;
    std::string path;
    for (const std::string &variable : spec.environment) {
        std::string name = variable_name(variable);
        if (name == "PATH")
            path = variable.substr(variable.find('=') + 1);
        else if (name != "HOME" && name != "TMPDIR" && name != "TEMP" && name != "TMP" &&
                 name != "USERPROFILE")
            variables.push_back(variable);
    }
    for (const std::string &folder : spec.commands)
        path = folder + (path.empty() ? "" : ";") + path;
    if (!path.empty())
        variables.push_back("PATH=" + path);
    for (const char *name : {"HOME", "TMPDIR", "TEMP", "TMP", "USERPROFILE"})
        variables.push_back(std::string(name) + "=" + scratch);
    std::string block;
    for (const std::string &variable : variables)
        block += variable + '\0';
    return block + '\0';
}

// A folder of its own for one run, in the system's temporary folder.
std::string make_scratch()
{
    std::error_code error;
    std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    if (error) {
        SetLastError(static_cast<DWORD>(error.value()));
        return "";
    }
    static volatile LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path made =
            parent / ("provjeri-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(InterlockedIncrement(&counter)));
        if (CreateDirectoryA(made.string().c_str(), nullptr))
            return made.string();
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return "";
    }
    return "";
}

// The processes in the job now (at most 64: past that many it is over its limit anyway). The
// list is read out of its buffer by copy: its array is declared with one element.
std::vector<DWORD> job_processes(HANDLE job)
{
    ULONG_PTR buffer[2 + 64] = {};
    std::vector<DWORD> found;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, buffer, sizeof buffer,
                                   nullptr))
        return found;
    JOBOBJECT_BASIC_PROCESS_ID_LIST head;
    std::memcpy(&head, buffer, offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList));
    const char *ids = reinterpret_cast<const char *>(buffer) +
                      offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList);
    for (DWORD i = 0; i < std::min<DWORD>(head.NumberOfProcessIdsInList, 64); ++i) {
        ULONG_PTR id = 0;
        std::memcpy(&id, ids + i * sizeof id, sizeof id);
        found.push_back(static_cast<DWORD>(id));
    }
    return found;
}

DWORD active_processes(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION account = {};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &account,
                                   sizeof account, nullptr))
        return 0;
    return account.ActiveProcesses;
}

// Ends every process of the job with `code`, again while any is left: under Wine a process that
// one of them was starting joins the job after the first call has gone through it.
void kill_job(HANDLE job, DWORD code)
{
    for (int round = 0; round < 100; ++round) {
        TerminateJobObject(job, code);
        if (active_processes(job) == 0)
            return;
        Sleep(10);
    }
}

HANDLE inheritable_file(const char *path, DWORD access, DWORD flags)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                       flags, nullptr);
}

} // namespace

struct Run::State {
    Limits limits;
    std::string scratch;
    Handle job, port, process, thread;
    Handle given[3]; // what the program gets, closed here once it has them
    Handle ours[3];  // the other ends: of a feed (written) and of a capture (read)
    Handle capped;   // set by a capture past its cap
    Writer feed;
    Reader capture[2];
    Outcome outcome;
    bool started = false;
    bool ended = false;
    std::chrono::steady_clock::time_point started_at;
    ULONGLONG start_tick = 0;
    ULONGLONG next_check = 0; // when its limits are next measured
    ULONGLONG next_cpu_check = 0;

    ~State();
    bool fail(End end, const std::string &why);
    bool open_stream(const Spec &spec, int stream);
    bool make_job();
    bool create(const Spec &spec, const std::string &environment);
    bool start_pumps(const Spec &spec);
    std::optional<DWORD> over_limit();
    std::chrono::milliseconds cpu(bool threads_too = true) const;
    void finish(std::optional<End> stopped);
};

Run::State::~State()
{
    if (job.valid()) {
        kill_job(job.get(), 1);
        delist(job.get());
    }
    feed.finish();
    for (Reader &reader : capture)
        reader.finish();
    std::error_code ignored;
    if (!scratch.empty())
        std::filesystem::remove_all(scratch, ignored);
}

bool Run::State::fail(End end, const std::string &why)
{
    outcome.end = end;
    outcome.why = why;
    return false;
}

bool Run::State::open_stream(const Spec &spec, int stream)
{
    Stream kind = stream == 0 ? spec.in : stream == 1 ? spec.out : spec.err;
    Handle &mine = given[stream];
    switch (kind) {
    case Stream::none:
        return true;
    case Stream::null:
        mine.reset(inheritable_file("NUL", stream == 0 ? GENERIC_READ : GENERIC_WRITE, 0));
        return mine.valid();
    case Stream::feed:
        return make_pipe(mine, ours[stream], true);
    case Stream::capture:
        return make_pipe(ours[stream], mine, false);
    case Stream::same_as_out:
        return DuplicateHandle(GetCurrentProcess(), given[1].get(), GetCurrentProcess(), mine.out(),
                               0, TRUE, DUPLICATE_SAME_ACCESS) != 0;
    case Stream::folder:
        mine.reset(inheritable_file(scratch.c_str(), GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS));
        return mine.valid();
    case Stream::full_device:
    case Stream::reader_gone:
    case Stream::hung_up_terminal: {
        // Windows has no full device and no terminal to hang up: a pipe whose reader has gone
        // fails every write the same way.
        Handle reader;
        return make_pipe(reader, mine, false);
    }
    case Stream::terminal:
        SetLastError(ERROR_NOT_SUPPORTED); // a console stands for it (Spec::console)
        return false;
    case Stream::given:
        mine.reset();
        return true;
    }
    return true;
}

bool Run::State::make_job()
{
    job.reset(CreateJobObjectA(nullptr, nullptr));
    if (!job.valid())
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    // No breakaway flag: whatever it starts stays in the job, and dies with it.
    info.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
        JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_JOB_MEMORY |
        JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_JOB_TIME;
    info.ProcessMemoryLimit = static_cast<SIZE_T>(limits.memory_bytes);
    info.JobMemoryLimit = static_cast<SIZE_T>(limits.memory_bytes);
    info.BasicLimitInformation.ActiveProcessLimit = limits.processes;
    info.BasicLimitInformation.PerJobUserTimeLimit.QuadPart =
        static_cast<LONGLONG>(limits.cpu_limit().count()) * 10'000; // 100 ns ticks
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &info, sizeof info))
        return false;
    // Its messages (the end of its processor time) come to a port of its own.
    port.reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job.get(), port.get()};
    return port.valid() &&
           SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation,
                                   &association, sizeof association) &&
           enlist(job.get());
}

bool Run::State::create(const Spec &spec, const std::string &environment)
{
    HANDLE standard[3];
    std::vector<HANDLE> handles;
    for (int i = 0; i < 3; ++i) {
        Stream kind = i == 0 ? spec.in : i == 1 ? spec.out : spec.err;
        standard[i] = kind == Stream::given ? spec.given[i] : given[i].get();
        if (standard[i] != nullptr && standard[i] != INVALID_HANDLE_VALUE)
            handles.push_back(standard[i]);
    }
    Inherited inherited(handles);
    if (!inherited.made())
        return fail(End::trouble, "cannot limit the handles it inherits: " + last_error());
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE; // the window of a console of its own
    startup.StartupInfo.hStdInput = standard[0];
    startup.StartupInfo.hStdOutput = standard[1];
    startup.StartupInfo.hStdError = standard[2];
    startup.lpAttributeList = inherited.list();
    DWORD flags = CREATE_SUSPENDED | console_flags(spec.console) |
                  (inherited.any() ? EXTENDED_STARTUPINFO_PRESENT : 0);
    std::string line = command_line(spec.argv);
    std::string block = environment;
    std::string folder = spec.folder.empty() ? scratch : spec.folder;
    PROCESS_INFORMATION made = {};
    DWORD error = 0;
    // Under Wine a start now and then fails in Wine itself, with "Internal error": the second
    // passes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        error = CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherited.any(), flags,
                               block.data(), folder.c_str(), &startup.StartupInfo, &made)
                    ? 0
                    : GetLastError();
        if (error != ERROR_INTERNAL_ERROR)
            break;
    }
    if (error != 0)
        return fail(not_a_program(error) ? End::not_started : End::trouble,
                    "cannot run " + spec.argv.front() + ": " + error_text(error));
    process.reset(made.hProcess);
    thread.reset(made.hThread);
    // The tests' switch: a job that cannot be joined, as where provjeri itself runs in a job that
    // allows no other, without such a job.
    bool refused = GetEnvironmentVariableA("PROVJERI_TEST_REFUSE_JOBS", nullptr, 0) > 0;
    if (refused)
        SetLastError(ERROR_ACCESS_DENIED);
    if (refused || !AssignProcessToJobObject(job.get(), process.get())) {
        std::string why = "cannot put it in a job object: " + last_error();
        TerminateProcess(process.get(), 1);
        return fail(End::trouble, why);
    }
    return true;
}

bool Run::State::start_pumps(const Spec &spec)
{
    capped.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!capped.valid())
        return false;
    // The writer takes its end, and closes it once all is in.
    HANDLE in = ours[0].get();
    *ours[0].out() = nullptr;
    if (in != nullptr && !feed.start(in, spec.input))
        return false;
    for (int i = 1; i <= 2; ++i)
        if (ours[i].valid() &&
            !capture[i - 1].start(ours[i].get(), limits.output_bytes, capped.get()))
            return false;
    return true;
}

Run::Run(const Spec &spec) : state_(std::make_unique<State>())
{
    State &s = *state_;
    s.limits = spec.limits;
    s.outcome.end = End::trouble;
    if (spec.argv.empty()) {
        s.fail(End::trouble, "nothing to run");
        return;
    }
    s.scratch = make_scratch();
    if (s.scratch.empty()) {
        s.fail(End::trouble, "cannot make a scratch folder: " + last_error());
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (!s.open_stream(spec, i)) {
            s.fail(End::trouble, "cannot make its standard streams: " + last_error());
            return;
        }
    if (!s.make_job()) {
        s.fail(End::trouble, "cannot make a job object: " + last_error());
        return;
    }
    if (!s.create(spec, environment_block(spec, s.scratch)))
        return;
    if (!s.start_pumps(spec)) {
        s.fail(End::trouble, "cannot start a thread for its streams: " + last_error());
        return;
    }
    if (ResumeThread(s.thread.get()) == static_cast<DWORD>(-1)) {
        s.fail(End::trouble, "cannot let it run: " + last_error());
        return;
    }
    s.started = true;
    s.started_at = std::chrono::steady_clock::now();
    s.start_tick = GetTickCount64();
    s.next_check = s.start_tick + tick_ms;
    s.next_cpu_check = s.start_tick + cpu_tick_ms;
    for (Handle &given : s.given)
        given.close();
}

Run::~Run()
{
    if (state_->started && !state_->ended)
        stop();
}

bool Run::started() const
{
    return state_->started;
}

ProcessId Run::pid() const
{
    return state_->process.valid() ? GetProcessId(state_->process.get()) : 0;
}

std::chrono::steady_clock::time_point Run::started_at() const
{
    return state_->started_at;
}

Descriptor Run::pipe(int) const
{
    // Feeds and captures are pumped by threads of the layer's own on Windows.
    return no_descriptor;
}

void Run::close_pipe(int)
{
    // The caller has no end of them to close (pipe() gives none): the layer's threads pump them.
}

Descriptor Run::events() const
{
    return state_->process.get();
}

std::chrono::milliseconds Run::State::cpu(bool threads_too) const
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION account = {};
    if (QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &account,
                                  sizeof account, nullptr) &&
        (account.TotalUserTime.QuadPart + account.TotalKernelTime.QuadPart > 0 || !threads_too))
        return from_ticks(static_cast<ULONGLONG>(account.TotalUserTime.QuadPart +
                                                 account.TotalKernelTime.QuadPart));
    // Wine keeps no account of a job's times, nor of another process's, but it does of threads:
    // those of the job's processes still running.
    std::vector<DWORD> processes = job_processes(job.get());
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    ULONGLONG used = 0;
    for (BOOL more = snapshot.valid() && Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (std::find(processes.begin(), processes.end(), entry.th32OwnerProcessID) ==
            processes.end())
            continue;
        Handle one(OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
        FILETIME created, exited, kernel, user;
        if (one.valid() && GetThreadTimes(one.get(), &created, &exited, &kernel, &user))
            used += ticks(kernel) + ticks(user);
    }
    return from_ticks(used);
}

// What the system let the job past: the code to end it with, or 0 past its processor time;
// nothing while it keeps within its limits.
std::optional<DWORD> Run::State::over_limit()
{
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED detail = nullptr;
    while (GetQueuedCompletionStatus(port.get(), &message, &key, &detail, 0))
        if (message == JOB_OBJECT_MSG_END_OF_JOB_TIME)
            return 0;
    ULONGLONG now = GetTickCount64();
    if (now < next_check)
        return std::nullopt;
    next_check = now + tick_ms;
    if (active_processes(job.get()) > limits.processes)
        return code_too_many_processes;
    std::uint64_t memory = 0;
    for (DWORD id : job_processes(job.get())) {
        Handle one(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        if (one.valid() && K32GetProcessMemoryInfo(one.get(), &counters, sizeof counters))
            memory += counters.PagefileUsage;
    }
    if (memory > limits.memory_bytes)
        return code_out_of_memory;
    if (now >= next_cpu_check) {
        next_cpu_check = now + cpu_tick_ms;
        if (cpu() > limits.cpu_limit())
            return 0;
    }
    return std::nullopt;
}

// Once it has ended, or is to be stopped (`stopped`: the end to give it), kills what is left of
// the job, waits for the ends of its pipes and says how it ended.
void Run::State::finish(std::optional<End> stopped)
{
    outcome.took = std::chrono::milliseconds(GetTickCount64() - start_tick);
    // Where the system keeps no account of the job (Wine) the threads of an ended job say
    // nothing: measured only for a run stopped while it still runs.
    outcome.cpu = cpu(stopped.has_value());
    InterlockedExchangeAdd64(&runs_cpu_ms, outcome.cpu.count());
    if (stopped == End::timed_out)
        outcome.caught =
            outcome.cpu * 10 < outcome.took ? Outcome::Caught::waiting : Outcome::Caught::busy;
    kill_job(job.get(), 1);
    WaitForSingleObject(process.get(), 5000);
    feed.finish();
    for (Reader &reader : capture)
        reader.finish();
    outcome.out = std::move(capture[0].bytes());
    outcome.err = std::move(capture[1].bytes());
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    if (capture[0].capped() || capture[1].capped())
        outcome.end = End::output_capped;
    else if (stopped)
        outcome.end = *stopped;
    else if (is_crash(code))
        outcome.end = End::signalled;
    else
        outcome.end = End::exited;
    outcome.status = outcome.end == End::exited ? static_cast<int>(code) : 0;
    outcome.signal = outcome.end == End::signalled ? static_cast<int>(code) : 0;
    ended = true;
}

bool Run::update()
{
    State &s = *state_;
    if (!s.started || s.ended)
        return s.ended;
    if (WaitForSingleObject(s.capped.get(), 0) == WAIT_OBJECT_0) {
        s.finish(End::output_capped);
    } else if (std::optional<DWORD> over = s.over_limit()) {
        if (*over == 0) {
            s.finish(End::cpu_exceeded);
        } else {
            kill_job(s.job.get(), *over);
            WaitForSingleObject(s.process.get(), 5000);
            s.finish(std::nullopt);
        }
    } else if (WaitForSingleObject(s.process.get(), 0) == WAIT_OBJECT_0) {
        s.finish(std::nullopt);
    }
    return s.ended;
}

bool Run::ended() const
{
    return state_->ended;
}

void Run::stop()
{
    if (state_->started && !state_->ended)
        state_->finish(End::timed_out);
}

bool Run::wait(std::chrono::steady_clock::time_point until)
{
    State &s = *state_;
    HANDLE waited[] = {s.process.get(), s.capped.get()};
    while (!update()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        WaitForMultipleObjects(2, waited, FALSE,
                               static_cast<DWORD>(std::min<long long>(left.count(), tick_ms)));
    }
    return true;
}

const Outcome &Run::outcome() const
{
    return state_->outcome;
}

Outcome run(const Spec &spec)
{
    Run started(spec);
    if (started.started() && !started.wait(started.started_at() + spec.limits.wall))
        started.stop();
    return started.outcome();
}

// Runs start from the checker itself: there is nothing to start or end around them.
void start_spawning(Isolation, unsigned) {}

void no_more_runs() {}

void end_spawning() {}

std::chrono::milliseconds processor_time_of_runs()
{
    return std::chrono::milliseconds(InterlockedCompareExchange64(&runs_cpu_ms, 0, 0));
}

std::string prepare_spawning(Isolation isolation)
{
    if (isolation == Isolation::off)
        return "";
    return "Windows walls off no run: each has its job's limits, but sees the files and the "
           "network that you do";
}

void stop_spawning()
{
    Registry &all = registry();
    EnterCriticalSection(&all.lock);
    all.stopping = true;
    for (HANDLE job : all.jobs)
        TerminateJobObject(job, 1);
    LeaveCriticalSection(&all.lock);
}

bool make_pipe(Handle &read_end, Handle &write_end, bool child_reads)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0))
        return false;
    return SetHandleInformation(child_reads ? write_end.get() : read_end.get(), HANDLE_FLAG_INHERIT,
                                0) != 0;
}

bool Reader::start(HANDLE pipe, std::size_t cap, HANDLE capped_event)
{
    pipe_ = pipe;
    cap_ = cap;
    capped_event_ = capped_event;
    thread_.reset(CreateThread(nullptr, 0, run, this, 0, nullptr));
    return thread_.valid();
}

DWORD WINAPI Reader::run(void *self)
{
    auto *reader = static_cast<Reader *>(self);
    char buffer[65536];
    for (DWORD got = 0; ReadFile(reader->pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0;) {
        std::size_t room = reader->cap_ - std::min(reader->cap_, reader->bytes_.size());
        reader->bytes_.append(buffer, std::min<std::size_t>(room, got));
        if (got > room) {
            reader->capped_ = true;
            if (reader->capped_event_ != nullptr) {
                SetEvent(reader->capped_event_);
                break;
            }
        }
    }
    return 0;
}

namespace {

// Waits for a pump's thread to end; a call still blocked after `grace` is cancelled.
void join(Handle &thread, std::chrono::milliseconds grace)
{
    if (!thread.valid())
        return;
    if (WaitForSingleObject(thread.get(), static_cast<DWORD>(grace.count())) == WAIT_TIMEOUT)
        CancelSynchronousIo(thread.get());
    WaitForSingleObject(thread.get(), INFINITE);
    thread.close();
}

} // namespace

void Reader::finish(std::chrono::milliseconds grace)
{
    join(thread_, grace);
}

bool Writer::start(HANDLE pipe, std::string bytes)
{
    pipe_.reset(pipe);
    bytes_ = std::move(bytes);
    thread_.reset(CreateThread(nullptr, 0, run, this, 0, nullptr));
    return thread_.valid();
}

DWORD WINAPI Writer::run(void *self)
{
    auto *writer = static_cast<Writer *>(self);
    const std::string &bytes = writer->bytes_;
    for (std::size_t fed = 0; fed < bytes.size();) {
        DWORD put = 0;
        auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - fed, 65536));
        if (!WriteFile(writer->pipe_.get(), bytes.data() + fed, chunk, &put, nullptr))
            break; // its reader has closed it
        fed += put;
    }
    writer->pipe_.close();
    return 0;
}

void Writer::finish(std::chrono::milliseconds grace)
{
    join(thread_, grace);
}

std::vector<std::string> system_environment()
{
    std::vector<std::string> variables;
    for (const char *name : {"SystemRoot", "SystemDrive", "windir", "PATH", "PATHEXT", "COMSPEC"}) {
        char value[32768];
        DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
        if (length > 0 && length < sizeof value)
            variables.push_back(std::string(name) + "=" + value);
    }
    return variables;
}

std::string command_line(const std::vector<std::string> &argv)
{
    std::string line;
    for (const std::string &word : argv)
        line += (line.empty() ? "" : " ") + quoted(word);
    return line;
}

bool is_crash(DWORD code)
{
    return code >= 0xC0000000 && code != 0xC000013A; // not the console's Ctrl-C
}

} // namespace provjeri
