/*
 * Loads the case files once, turns their cases into rows for parameterised tests, and runs a text
 * row against its program. The row functions filter the loaded exercises by the programs built and
 * by the caller's predicate; a text row then becomes a child process whose result is compared with
 * what the case expects. A load failure is kept as a message and yields no rows, so a test must
 * look at that message to notice it.
 */
#include "case_files.h"
#include "process.h"
#include "programs.h"
#include "run_report.h"

#include <algorithm>
#include <csignal>
#include <utility>

namespace {

struct Loaded {
    std::vector<cases::Exercise> exercises;
    std::string error;
};

const Loaded &loaded()
{
    // The lambda runs on the first call only; the references that case_files() and
    // case_files_error() hand out point into this one object, which lasts until the program exits.
    static const Loaded files = [] {
        try {
            // Whole, as each case runs: the tests read every input.
            std::vector<cases::Exercise> exercises = cases::load_folder(CASES_DIR).exercises;
            // Only text cases are made whole; screen cases stay as loaded. Being inside the try, a
            // cases::Error thrown here also ends up in the error text.
            for (cases::Exercise &exercise : exercises)
                for (cases::TextCase &text : exercise.text)
                    text = cases::made_whole(std::move(text));
            return Loaded{exercises, ""};
        } catch (const cases::Error &error) {
            return Loaded{{}, error.what()};
        }
    }();
    return files;
}

} // namespace

const std::vector<cases::Exercise> &case_files()
{
    return loaded().exercises;
}

const std::string &case_files_error()
{
    return loaded().error;
}

namespace {

// The rows of the programs the build makes: a case file of another program fails one test of
// its own, not each of its rows.
template <typename Case>
std::vector<CaseRow<Case>> rows_of(std::vector<Case> cases::Exercise::*cases,
                                   const std::function<bool(const Case &)> &which)
{
    std::vector<std::string> built = built_programs();
    std::vector<CaseRow<Case>> rows;
    for (const cases::Exercise &e : case_files())
        if (std::find(built.begin(), built.end(), e.program) != built.end())
            for (const Case &c : e.*cases)
                if (which(c))
                    rows.push_back({e.program, c});
    return rows;
}

// The child as the case starts it: its standard streams, and the signals it starts with ignored.
Child child_for(const TextRow &row)
{
    Child child = program(row.program);
    switch (row.c.in) {
    case cases::Input::text:
        break;
    case cases::Input::folder:
        child.in = Stream::file("/");
        break;
    case cases::Input::closed:
        child.in = Stream::closed();
        break;
    }
    switch (row.c.out) {
    case cases::Output::pipe:
        break;
    case cases::Output::full_device:
        child.out = Stream::file("/dev/full");
        break;
    // Shares the next case's stream and differs only in SIGPIPE: with it ignored, a write to a
    // pipe without a reader fails with EPIPE instead of killing the program.
    case cases::Output::reader_gone_ignored:
        child.ignored_signals = {SIGPIPE};
        [[fallthrough]];
    case cases::Output::reader_gone:
        child.out = Stream::hung_up();
        break;
    case cases::Output::hung_up_terminal:
        child.out = Stream::terminal_hung_up();
        break;
    }
    return child;
}

} // namespace

std::vector<TextRow> text_rows(const std::function<bool(const cases::TextCase &)> &which)
{
    return rows_of(&cases::Exercise::text, which);
}

std::vector<ScreenRow> screen_rows()
{
    // Case is named outright because it cannot be deduced from a lambda, which is not yet a
    // std::function.
    return rows_of<cases::ScreenCase>(&cases::Exercise::screen, [](const auto &) { return true; });
}

testing::AssertionResult runs_as_written(const TextRow &row)
{
    const cases::TextCase &c = row.c;
    Finished run = run_process(child_for(row), {.input = c.input});
    testing::AssertionResult result = gave(
        row.program, c.input, run, {as_written(c.output), as_written(c.error), c.status, c.signal});
    if (!result)
        result << "\ncase:    " << where(row.program, c.line);
    return result;
}

void PrintTo(const TextRow &row, std::ostream *os)
{
    *os << row.program << " <<< \"" << visible(row.c.input, 40) << "\"";
}

void PrintTo(const ScreenRow &row, std::ostream *os)
{
    *os << row.program << " (" << row.c.name << ")";
}

std::string where(const std::string &program, int line)
{
    return std::string(CASES_DIR) + "/" + program + ".txt:" + std::to_string(line);
}

std::string why_not_here(const std::string &native_only)
{
    if (native_only.empty())
        return "";
    // Any launcher rules the case out, even one that does not run Windows programs.
    if (windows_programs() || !setting("PROGRAMS_LAUNCHER").empty())
        return "native programs only: " + native_only;
    return "";
}
