#pragma once

// What a check found, and the reports made of it: text for a person, TAP 13, JUnit XML, JSON.

#include "checker/cases.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace provjeri {

enum class Verdict {
    passed,
    failed,  // it ran and did something else than the case says
    error,   // it could not be run: not built, or not started
    skipped, // not run here: `reason` says why
    // The checker could not check it for a trouble of its own (a pipe, a folder, a full disk, a
    // launcher that would not start): never the learner's, and `reason` says what it was.
    unchecked,
};

// One case, judged.
struct CaseResult {
    std::string name;
    bool screen = false;
    cases::Level level = cases::Level::exercise;
    int line = 0;   // where the case begins in its file
    int points = 1; // what passing it is worth, from its case
    Verdict verdict = Verdict::passed;
    // Raw bytes, for the machine formats (which escape them as they need). Standard output after
    // the one mapping of a Windows program's "\r\n"; for a screen case the keys of every step,
    // and the screens as rows joined by "\n".
    std::string input;
    std::string expected;
    std::string got;
    // For a person, plain ASCII, lines ending in "\n": what differs (escaped texts, the caret
    // under the first column that differs, a diff of the lines around it), bounded in length.
    std::string difference;
    std::vector<std::string> hints; // one line each, plain ASCII
    std::string reason;             // error or skipped: why, one line
    std::string saved;              // the folder holding the full outputs, when saved
    std::chrono::milliseconds took{0};
};

// One exercise of one solution (of one learner, in class mode).
struct ExerciseResult {
    std::string learner;  // the learner's folder name in class mode; empty otherwise
    std::string exercise; // "circle"
    std::string source;   // the file given: a source or a program
    enum class State {
        checked, // its cases ran (each with its verdict)
        error,   // not built, or cannot be started at all: `error` says why
        missing, // class mode: the learner has no file for it
    } state = State::checked;
    std::string error; // the compiler's first lines, or why it cannot start
    std::vector<CaseResult> cases;

    // "circle", or "ana/circle" in class mode.
    std::string suite() const { return learner.empty() ? exercise : learner + "/" + exercise; }
};

struct Counts {
    int passed = 0;
    int failed = 0;    // cases
    int errors = 0;    // exercises in error, and cases that could not start
    int skipped = 0;   // cases
    int unchecked = 0; // cases the checker could not check (Verdict::unchecked)
};
Counts count(const ExerciseResult &exercise);
Counts count(const std::vector<ExerciseResult> &exercises);

struct Report {
    cases::Level level = cases::Level::exercise;
    std::vector<ExerciseResult> exercises;
    // Files given that name no exercise: "notes.txt: names no exercise", reported and left out.
    std::vector<std::string> left_out;
    // What a person should know of how the files were taken, a line each, said once.
    std::vector<std::string> notes;
    // Built-in exercises whose cases a teacher's own case file replaced (--cases DIR): what was
    // checked is then not what the package says, and every format should say so.
    struct Replaced {
        std::string exercise; // "circle"
        std::string file;     // the case file that replaced its cases: "moje/circle.txt"
    };
    std::vector<Replaced> replaced;
    std::string outputs_folder; // where full outputs of the failed cases are; empty: none saved
};

enum class Format { text, tap, junit, json };

// The report in `format`. Colour (text only) when asked: on a terminal without NO_COLOR.
void write_report(std::ostream &out, const Report &report, Format format, bool colour);

// 0 all passed, 1 a case failed, 2 something could not be built or started and nothing failed,
// 3 the checker could not check a case for a trouble of its own (whatever else happened: the
// check is not whole), 5 nothing was checked.
int exit_status(const Report &report);

// Text as a case file writes it inside quotes (cases::escape), cut after about `at_most` bytes
// of the original with "...(N bytes)" when longer.
std::string shown(const std::string &bytes, std::size_t at_most);

} // namespace provjeri
