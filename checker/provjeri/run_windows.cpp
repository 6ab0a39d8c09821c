// Running text cases on Windows through the process layer (spawn.h, spawn_windows.cpp): the
// program in a job of its own, in a scratch folder with a small environment, its standard
// streams pipes. Screen cases are in console_windows.cpp.

#include "checker/provjeri/run.h"
#include "checker/provjeri/spawn_windows.h"
#include "checker/provjeri/wine.h"

#include <cstdio>
#include <filesystem>

namespace provjeri {

namespace {

// What the case's standard output is, as the layer makes it.
Stream output_stream(cases::Output output, bool &sigpipe_ignored)
{
    switch (output) {
    case cases::Output::pipe:
        return Stream::capture;
    case cases::Output::full_device:
        return Stream::full_device;
    case cases::Output::reader_gone:
        return Stream::reader_gone;
    case cases::Output::reader_gone_ignored:
        sigpipe_ignored = true;
        return Stream::reader_gone;
    case cases::Output::hung_up_terminal:
        return Stream::hung_up_terminal;
    }
    return Stream::capture;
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
    const char *meaning = code == 0xC0000005                ? "access violation"
                          : code == 0xC00000FD              ? "stack overflow"
                          : code == 0xC0000094              ? "integer division by zero"
                          : code == 0xC0000409              ? "stack buffer overrun"
                          : code == code_out_of_memory      ? "out of memory"
                          : code == code_too_many_processes ? "more processes than a run may have"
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
    if (code == code_out_of_memory)
        return "more memory than a run may take: an array far too big, or memory taken in a "
               "loop that does not end?";
    if (code == code_too_many_processes)
        return "it starts programs (itself, or system() in a loop) faster than they end?";
    return "";
}

Outcome run_text(const Program &program, const cases::TextCase &text, const Settings &settings)
{
    Spec spec;
    spec.argv = program.launcher;
    spec.argv.push_back(std::filesystem::absolute(program.path).string());
    spec.environment = system_environment();
    if (!settings.compat_bin.empty())
        spec.commands.push_back(settings.compat_bin);
    spec.in = text.in == cases::Input::text     ? Stream::feed
              : text.in == cases::Input::folder ? Stream::folder
                                                : Stream::none;
    spec.input = text.input;
    spec.out = output_stream(text.out, spec.sigpipe_ignored);
    spec.err = Stream::capture;
    spec.limits = settings.limits;
    Outcome outcome = run(spec);
    launcher_is_the_checkers(program, outcome);
    return outcome;
}

bool memory_access_crash(int signal)
{
    return static_cast<DWORD>(signal) == 0xC0000005; // STATUS_ACCESS_VIOLATION
}

bool colour_terminal()
{
    return false;
}

// Windows has no stdbuf: a program stopped at a limit shows what reached its pipe alone.
bool unbuffered_rerun(const Program &)
{
    return false;
}

// A Windows provjeri runs no Wine, and its screens are its consoles' own: no terminal emulator.
WineSession::WineSession(const std::vector<std::string> &, bool) {}
WineSession::~WineSession() = default;

int screen_host()
{
    return 4;
}

} // namespace provjeri
