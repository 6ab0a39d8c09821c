// Screen cases on Windows. Each runs in a console of its own, made by a second provjeri started
// with a new console (provjeri --console-host), a run of the process layer like any other. The
// host reads the case on its standard input, starts the program in its console (which the
// program shares, as when a person starts it there), types each step's keys into it
// (WriteConsoleInput), reads the screen back (ReadConsoleOutputCharacter) and the input mode
// (GetConsoleMode: line input on is a line wait, off a key wait), and writes what it saw on its
// standard output. The program runs in a job of its own with the case's limits, inside the
// host's, each in a scratch folder with the small environment a text case gets. Request and
// answer are lines of words, texts in hexadecimal: a pipe has no length limit, as a command
// line has.

#include "checker/provjeri/run.h"
#include "checker/provjeri/spawn_windows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

namespace provjeri {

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

// An enumerator of the request or the answer, sent as its number; out of range: `otherwise`.
template <typename Enum>
Enum enumerator(int number, Enum last, Enum otherwise)
{
    return number >= 0 && number <= static_cast<int>(last) ? static_cast<Enum>(number) : otherwise;
}

bool write_all(HANDLE to, const std::string &bytes)
{
    std::size_t put = 0;
    for (DWORD done = 0; put < bytes.size(); put += done)
        if (!WriteFile(to, bytes.data() + put, static_cast<DWORD>(bytes.size() - put), &done,
                       nullptr))
            return false;
    return true;
}

// Everything until the pipe ends.
std::string read_all(HANDLE from)
{
    std::string bytes;
    char buffer[65536];
    for (DWORD got = 0; ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0;)
        bytes.append(buffer, got);
    return bytes;
}

// What the host is asked: the program, its limits (the wall limit is the time each step may
// take), and the steps.
struct Request {
    std::string program;
    Limits limits;
    std::vector<cases::Step> steps;
};

std::string request_text(const std::string &program, const Settings &settings,
                         const cases::ScreenCase &screen)
{
    const Limits &limits = settings.limits;
    std::string request =
        "program " + to_hex(program) + "\nlimits " + std::to_string(limits.wall.count()) + " " +
        std::to_string(limits.cpu_limit().count()) + " " + std::to_string(limits.memory_bytes) +
        " " + std::to_string(limits.processes) + "\n";
    for (const cases::Step &step : screen.steps) {
        request +=
            "step " + to_hex(step.typed) + " " + std::to_string(static_cast<int>(step.then)) + " " +
            std::to_string(step.cursor_row) + " " + std::to_string(step.cursor_column) + "\n";
        for (const std::string &row : step.rows)
            request += "row " + to_hex(row) + "\n";
    }
    return request + "done\n";
}

// False when the request did not come whole.
bool parse_request(const std::string &text, Request &request)
{
    std::istringstream lines(text);
    for (std::string word, hex; lines >> word;) {
        if (word == "program") {
            lines >> hex;
            request.program = from_hex(hex);
        } else if (word == "limits") {
            long long wall = 0, cpu = 0;
            lines >> wall >> cpu >> request.limits.memory_bytes >> request.limits.processes;
            request.limits.wall = std::chrono::milliseconds(wall);
            request.limits.cpu = std::chrono::milliseconds(cpu);
        } else if (word == "step") {
            cases::Step step;
            int then = -1;
            lines >> hex >> then >> step.cursor_row >> step.cursor_column;
            step.typed = from_hex(hex);
            step.then = enumerator(then, cases::Then::ends, cases::Then::ends);
            request.steps.push_back(step);
        } else if (word == "row" && !request.steps.empty()) {
            lines >> hex;
            request.steps.back().rows.push_back(from_hex(hex));
        } else if (word == "done") {
            return !request.program.empty();
        }
    }
    return false;
}

// What the host saw, into `seen`. Returns whether the host's trouble was its console's.
bool parse_answer(const std::string &answer, ScreenOutcome &seen)
{
    bool console_trouble = false;
    std::istringstream lines(answer);
    for (std::string word, hex; lines >> word;) {
        if (word == "step") {
            StepSeen step;
            int doing = -1;
            int drawn_after = 0;
            lines >> doing >> drawn_after >> step.cursor_row >> step.cursor_column;
            step.doing = enumerator(doing, StepSeen::Doing::neither, StepSeen::Doing::neither);
            step.drawn_after = drawn_after != 0;
            seen.steps.push_back(step);
        } else if (word == "row" && !seen.steps.empty()) {
            lines >> hex;
            seen.steps.back().rows.push_back(from_hex(hex));
        } else if (word == "end") {
            char kind = 'n';
            unsigned long long value = 0; // a crash code does not fit Windows' long
            lines >> kind >> value;
            seen.end.end = kind == 'x'   ? End::exited
                           : kind == 's' ? End::signalled
                           : kind == 'c' ? End::cpu_exceeded
                                         : End::timed_out;
            seen.end.status = kind == 'x' ? static_cast<int>(value) : 0;
            seen.end.signal = kind == 's' ? static_cast<int>(value) : 0;
        } else if (word == "not_started" || word == "unchecked" || word == "console") {
            lines >> hex;
            seen.end.end = word == "not_started" ? End::not_started : End::trouble;
            seen.end.why = from_hex(hex);
            console_trouble = word == "console";
        }
    }
    return console_trouble;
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

struct Locked {
    Locked() { EnterCriticalSection(&console_lock()); }
    ~Locked() { LeaveCriticalSection(&console_lock()); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

// One run of the host for a screen case. Returns whether it failed for a trouble of its
// console, which a second run may get past.
bool run_host(const std::string &request, const Settings &settings, std::size_t steps,
              ScreenOutcome &seen)
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    Spec host;
    host.argv = {std::string(self, length), "--console-host"};
    host.environment = system_environment();
    host.in = Stream::feed;
    host.input = request;
    host.out = Stream::capture;
    host.err = Stream::capture;
    host.console = Spec::Console::own;
    // Each step may take the whole step limit, and the host a few seconds more for itself. Its
    // job holds the program's, and the host itself; the program's own job holds its processor
    // time.
    host.limits = settings.limits;
    host.limits.wall =
        step_limit(settings.limits) * static_cast<long>(steps + 1) + std::chrono::seconds(10);
    host.limits.cpu = host.limits.wall;
    host.limits.processes += 1;
    host.limits.memory_bytes += std::uint64_t{256} << 20;
    Outcome ran = run(host);
    if (ran.end == End::not_started || ran.end == End::trouble) {
        seen.end.end = End::trouble;
        seen.end.why = "cannot start a console for it: " + ran.why;
        return false;
    }
    bool console_trouble = parse_answer(ran.out, seen);
    if (seen.steps.empty() && seen.end.why.empty() && (ran.end != End::exited || ran.status != 0)) {
        seen.end.end = End::trouble;
        seen.end.why = ran.end == End::timed_out ? "its console did not answer in time"
                                                 : "its console host ended without an answer";
    }
    return console_trouble;
}

// The host's side: the console it was started with, 24 rows of 80.
class Console {
public:
    // False with the reason in `why`.
    bool open(std::string &why)
    {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        in_.reset(CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr));
        out_.reset(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr));
        if (!in_.valid() || !out_.valid()) {
            why = "no console: " + last_error();
            return false;
        }
        // The window shrunk first, so that the buffer may shrink; what counts is the size it
        // then has, whichever of the calls the console took.
        SMALL_RECT tiny = {0, 0, 0, 0};
        SMALL_RECT window = {0, 0, 79, 23};
        SetConsoleWindowInfo(out_.get(), TRUE, &tiny);
        SetConsoleScreenBufferSize(out_.get(), COORD{80, 24});
        SetConsoleWindowInfo(out_.get(), TRUE, &window);
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        if (!GetConsoleScreenBufferInfo(out_.get(), &info)) {
            why = "cannot read its console: " + last_error();
            return false;
        }
        if (info.dwSize.X != 80 || info.dwSize.Y != 24) {
            why = "its console is " + std::to_string(info.dwSize.X) + " by " +
                  std::to_string(info.dwSize.Y) + ", not 80 by 24";
            return false;
        }
        return true;
    }
    HANDLE in() const { return in_.get(); }
    HANDLE out() const { return out_.get(); }

    // Types the keys, as the console's keyboard would give them. False when the console would
    // not take them.
    bool type(const std::string &keys)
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
        return records.empty() ||
               (WriteConsoleInputA(in_.get(), records.data(), static_cast<DWORD>(records.size()),
                                   &written) &&
                written == records.size());
    }

    // Its rows as cases::Step has them, and its cursor. False when the console cannot be read.
    bool read(std::vector<std::string> &rows, int &row, int &column) const
    {
        rows.clear();
        for (SHORT r = 0; r < 24; ++r) {
            char text[80];
            DWORD got = 0;
            if (!ReadConsoleOutputCharacterA(out_.get(), text, sizeof text, COORD{0, r}, &got))
                return false;
            std::string line(text, got);
            line.erase(line.find_last_not_of(' ') + 1);
            rows.push_back(line);
        }
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        if (!GetConsoleScreenBufferInfo(out_.get(), &info))
            return false;
        row = info.dwCursorPosition.Y;
        column = info.dwCursorPosition.X;
        return true;
    }

    // Whether it reads a line (line input on) rather than keys; false too when the mode cannot
    // be read, which the next read of the screen then says.
    bool line_input() const
    {
        DWORD mode = 0;
        return GetConsoleMode(in_.get(), &mode) && (mode & ENABLE_LINE_INPUT) != 0;
    }

private:
    // One key of a step's keys: a character, Enter, or an arrow (sent as "\x1b[A" by a
    // terminal). Returns how many bytes of `keys` it took.
    static std::size_t key_event(const std::string &keys, std::size_t at, WORD &key,
                                 char &character)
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

    Handle in_, out_;
};

// Whether the program still runs `wait` milliseconds from now.
bool running(Run &program, DWORD wait)
{
    return !program.wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(wait));
}

// Waits until `reached` holds, looking every few milliseconds, for at most `within`.
bool wait_until(const std::function<bool()> &reached, DWORD within)
{
    ULONGLONG until = GetTickCount64() + within;
    while (!reached()) {
        if (GetTickCount64() >= until)
            return false;
        Sleep(5);
    }
    return true;
}

// What the program did in one step, once its screen was drawn as the step says (`drawn`).
StepSeen::Doing doing_in_step(const Console &console, Run &program, const cases::Step &step,
                              bool drawn, DWORD limit)
{
    using Doing = StepSeen::Doing;
    if (drawn && step.then == cases::Then::ends)
        return running(program, limit) ? Doing::neither : Doing::ended;
    // Settled: still running a while after its screen was drawn, in the mode it then has.
    if (drawn)
        return running(program, 1500) ? (console.line_input() ? Doing::line_wait : Doing::key_wait)
                                      : Doing::ended;
    return running(program, 0) ? Doing::neither : Doing::ended;
}

// Watches the steps, up to the first that is not as the case says; the answer's lines.
std::string watch_steps(Console &console, Run &program, const Request &request,
                        std::string &trouble)
{
    std::string said;
    const auto limit = static_cast<DWORD>(step_limit(request.limits).count());
    for (const cases::Step &step : request.steps) {
        if (!console.type(step.typed)) {
            trouble = "its console would not take the keys: " + last_error();
            break;
        }
        StepSeen seen;
        std::vector<std::string> after;
        bool readable = true;
        bool drawn = wait_until(
            [&] {
                readable = console.read(seen.rows, seen.cursor_row, seen.cursor_column);
                return !readable || (seen.rows == step.rows && seen.cursor_row == step.cursor_row &&
                                     seen.cursor_column == step.cursor_column);
            },
            limit);
        if (readable)
            seen.doing = doing_in_step(console, program, step, drawn, limit);
        if (!readable || !console.read(after, seen.cursor_row, seen.cursor_column)) {
            trouble = "cannot read its console: " + last_error();
            break;
        }
        seen.drawn_after = drawn && after != step.rows;
        if (!drawn || seen.drawn_after)
            seen.rows = after;
        said += "step " + std::to_string(static_cast<int>(seen.doing)) + " " +
                (seen.drawn_after ? "1" : "0") + " " + std::to_string(seen.cursor_row) + " " +
                std::to_string(seen.cursor_column) + "\n";
        for (const std::string &text : seen.rows)
            said += "row " + to_hex(text) + "\n";
        // The rule every platform judges a step by (run.cpp).
        if (!step_as_said(step, seen))
            break;
    }
    return said;
}

} // namespace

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
    std::string path = std::filesystem::absolute(program.path).string();
    ScreenOutcome seen;
    // A program that is not there is not started, whatever its console would have done: a
    // console that fails under load must not make a missing program the checker's trouble.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) &&
        !std::filesystem::is_regular_file(path + ".exe", error)) {
        seen.end.end = End::not_started;
        seen.end.why = "cannot run " + path + ": " + error_text(ERROR_FILE_NOT_FOUND);
        return seen;
    }
    std::string request = request_text(path, settings, screen);
    Locked one_at_a_time;
    // A console that would not take its keys is tried once more: under Wine the first console
    // may come before the desktop that takes its keys.
    if (run_host(request, settings, screen.steps.size(), seen)) {
        seen = ScreenOutcome();
        Sleep(1000);
        run_host(request, settings, screen.steps.size(), seen);
    }
    return seen;
}

int console_host()
{
    HANDLE answer = GetStdHandle(STD_OUTPUT_HANDLE);
    Request request;
    if (!parse_request(read_all(GetStdHandle(STD_INPUT_HANDLE)), request)) {
        write_all(answer, "unchecked " + to_hex("its console host got no whole case") + "\n");
        return 0;
    }
    Console console;
    std::string why;
    if (!console.open(why)) {
        write_all(answer, "console " + to_hex(why) + "\n");
        return 0;
    }
    // In this console, with this folder's small environment, in a job of its own in this one's.
    Spec spec;
    spec.argv = {request.program};
    spec.environment = system_environment();
    spec.in = spec.out = spec.err = Stream::given;
    spec.given[0] = console.in();
    spec.given[1] = spec.given[2] = console.out();
    spec.console = Spec::Console::shared;
    spec.limits = request.limits;
    Run program(spec);
    if (!program.started()) {
        const Outcome &failed = program.outcome();
        write_all(answer, (failed.end == End::not_started ? "not_started " : "unchecked ") +
                              to_hex(failed.why) + "\n");
        return 0;
    }
    std::string trouble;
    std::string said = watch_steps(console, program, request, trouble);
    if (!trouble.empty()) {
        said += "console " + to_hex(trouble) + "\n";
    } else if (running(program, 0)) {
        said += "end t 0\n";
    } else {
        const Outcome &ended = program.outcome();
        said += ended.end == End::signalled
                    ? "end s " + std::to_string(static_cast<DWORD>(ended.signal)) + "\n"
                : ended.end == End::exited       ? "end x " + std::to_string(ended.status) + "\n"
                : ended.end == End::cpu_exceeded ? "end c 0\n"
                                                 : "end t 0\n";
    }
    write_all(answer, said);
    program.stop();
    return 0;
}

} // namespace provjeri
