#pragma once

// Under `--launcher wine`: the Wine that a whole check shares, and Wine's own failures to start a
// program, which are the checker's trouble, never the learner's.

#include "checker/provjeri/run.h"

#include <functional>
#include <string>
#include <vector>

namespace provjeri {

// One Wine server for the whole check, in the launcher's prefix (WINEPREFIX, or ~/.wine, which
// it then names in provjeri's own environment for every run to find). Without one every run
// would start Wine from cold, and the server that one run started would be stopped with that
// run while others still used it. It starts a persistent server when none runs, makes the
// prefix ready (a new one takes Wine some seconds), and for screen cases brings up Wine's
// desktop where there is no display, as the tests do; when it goes (after every run has ended) it
// stops the server again, and so everything Wine runs in that prefix, but only a server it
// started. A server already running is left as it is. A Windows provjeri runs no Wine: there it
// does nothing.
class WineSession {
public:
    // `desktop`: screen cases will run. Call before any thread runs: it sets WINEPREFIX.
    WineSession(const std::vector<std::string> &launcher, bool desktop);
    ~WineSession();
    WineSession(const WineSession &) = delete;
    WineSession &operator=(const WineSession &) = delete;

    // What went wrong, or what a person should do, in one line to be said once; empty if nothing.
    const std::string &note() const { return note_; }

private:
    std::string prefix_;
    std::string server_; // the wineserver of the launcher's Wine
    bool own_ = false;   // the server is this check's
    std::string note_;
};

// Whether a run ended before its program ran, because the launcher could not start it: under
// load Wine now and then fails a start in itself ("ShellExecuteEx failed: Internal error"), and
// writes only its report of that. `written` is what reached standard output or the terminal.
inline bool launcher_failed_to_start(const std::string &written, const Outcome &end)
{
    const std::string report = "Application could not be started, or no application associated "
                               "with the specified file.\nShellExecuteEx failed: Internal error.";
    std::string out;
    for (char c : written)
        if (c != '\r')
            out += c;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out == report && end.end == End::exited && end.status != 0;
}

// Whether Wine reported an unhandled exception ("wine: Unhandled page fault on read access to
// ..., starting debugger...") in a run that ended by itself. It may be the program's crash, or,
// now and then under load, one of Wine's own processes that shares the run's standard error
// beside a program that did all it should. A run held until its wall-time limit is not counted:
// running it again would only double the wait.
inline bool wine_reported_a_crash(const std::string &err, const Outcome &end)
{
    const std::string report = "wine: Unhandled ";
    bool said = err.starts_with(report) || err.find("\n" + report) != std::string::npos;
    return said && end.end != End::timed_out;
}

// What a run wrote where Wine reports a failure to start, and its end.
inline const std::string &written(const Outcome &outcome)
{
    return outcome.out;
}
inline const std::string &written(const ScreenOutcome &outcome)
{
    return outcome.bytes;
}
inline Outcome &end_of(Outcome &outcome)
{
    return outcome;
}
inline Outcome &end_of(ScreenOutcome &outcome)
{
    return outcome.end;
}

// Runs a case with `once` (a text case's Outcome, or a screen case's ScreenOutcome), and once
// more when Wine failed to start its program: the second start passes. A second such failure is
// the checker's trouble. A run in which Wine reported a crash runs once more too, and the second
// run counts, whatever it shows: a program that crashes crashes again, and is charged with it.
template <typename Ran>
Ran run_retried(const std::function<Ran()> &once)
{
    Ran outcome = once();
    if (wine_reported_a_crash(outcome.err, end_of(outcome)))
        return once();
    if (!launcher_failed_to_start(written(outcome), end_of(outcome)))
        return outcome;
    outcome = once();
    if (launcher_failed_to_start(written(outcome), end_of(outcome))) {
        end_of(outcome).end = End::trouble;
        end_of(outcome).why = "Wine could not start the program, twice: ShellExecuteEx failed: "
                              "Internal error";
    }
    return outcome;
}

} // namespace provjeri
