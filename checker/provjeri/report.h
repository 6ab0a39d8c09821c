#pragma once

// What a check found, and the reports made of it: text for a person, TAP 13, JUnit XML, JSON,
// CSV and an HTML page. Every name in it (learners, files, exercises, cases) is bytes as they
// came, which each report writes as its format needs (utf8.h, writers.h).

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

// A terminal's screen as a screen case sees it: rows as cases::Step holds them (UTF-8, without
// the blanks at their ends and the blank rows below the last), the cursor from row 0, column 0.
struct ScreenState {
    std::vector<std::string> rows;
    int cursor_row = 0;
    int cursor_column = 0;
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
    // A screen case that did not pass: the screen its step should have shown, and the one it
    // showed, at the step that went wrong.
    ScreenState expected_screen;
    ScreenState got_screen;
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
    // What its cases at the level checked are worth, all of them: what a solution that is not
    // built, or is missing, could have won (see points()).
    int worth = 0;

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

// The points of the cases passed, of the points of the cases that ran: a case skipped, or not
// checked for the checker's own trouble, is neither won nor lost. An exercise not checked (not
// built, or missing) has its whole ExerciseResult::worth to lose.
struct Points {
    int won = 0;
    int possible = 0;
};
Points points(const ExerciseResult &exercise);
Points points(const std::vector<ExerciseResult> &exercises);
// What the exercise's cases at `level` are worth (full takes both levels).
int worth(const cases::Exercise &exercise, cases::Level level);

// A path given, or found in a folder given, that is not checked, and why.
struct LeftOut {
    std::string path;         // as given or found: "ana/notes.cpp", "ana/stari"
    std::string reason;       // "names no exercise (provjeri --list lists them; ...)"
    std::string learner = {}; // class mode: the learner whose folder holds it; empty: none

    // For a report's line: "ana/notes.cpp: names no exercise ...".
    std::string line() const { return path + ": " + reason; }
};

struct Report {
    cases::Level level = cases::Level::exercise;
    // One result per solution; in class mode one per learner and exercise (the table's cells,
    // missing where the learner has no file), learner by learner in the order of `learners`.
    std::vector<ExerciseResult> exercises;
    bool class_mode = false;           // --class: a table of learners by exercises
    std::vector<std::string> learners; // class mode: every learner's folder, with files or not
    std::vector<LeftOut> left_out;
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

enum class Format { text, tap, junit, json, csv, html };

// The report in `format`. Colour (text only) when asked: on a terminal without NO_COLOR.
// In class mode the text report ends with the table of learners by exercises, the CSV is that
// table for a spreadsheet, and the HTML page is the same table coloured, each cell opening the
// differences of its cases.
void write_report(std::ostream &out, const Report &report, Format format, bool colour);

// 0 all passed, 1 a case failed, 2 something could not be built or started and nothing failed,
// 3 the checker could not check a case for a trouble of its own (whatever else happened: the
// check is not whole), 5 nothing was checked.
int exit_status(const Report &report);

// Text as a case file writes it inside quotes (cases::escape), cut where its escaped form would
// pass `at_most` columns, with "...(N bytes)" when cut.
std::string shown(const std::string &bytes, std::size_t at_most);

} // namespace provjeri
