#pragma once

// The reporters behind write_report(), one per format, and what they share: the names of
// verdicts, the details of a case for a person, and the table of learners by exercises.

#include "checker/provjeri/report.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace provjeri::reporters {

void write_text(std::ostream &out, const Report &report, bool colour);
void write_tap(std::ostream &out, const Report &report);
void write_junit(std::ostream &out, const Report &report);
void write_json(std::ostream &out, const Report &report);
void write_csv(std::ostream &out, const Report &report);
void write_html(std::ostream &out, const Report &report);

const char *verdict_name(Verdict verdict);
const char *state_name(ExerciseResult::State state);
const char *level_name(cases::Level level);
std::string seconds(std::chrono::milliseconds took); // "0.002"

// Everything a person needs to see about a case that did not pass, lines ending in "\n".
std::string details(const CaseResult &result);

// What one cell of the table says of a learner's exercise.
enum class Cell {
    passed,    // every case that ran passed
    failed,    // a case failed
    error,     // not built, or a case could not start
    unchecked, // the checker could not check a case, for a trouble of its own
    skipped,   // no case ran: each was skipped, or it has none at the level
    missing,   // no file for it
};
Cell cell_of(const ExerciseResult &result);
const char *cell_name(Cell cell); // "passed", ... "missing"

// Cases that ran: passed, failed, could not start or could not be checked.
int cases_run(const Counts &counts);

// The report as a table: a row per learner (one row, named "", outside class mode), a column per
// exercise in the order they first come.
struct Grid {
    std::vector<std::string> learners;
    std::vector<std::string> exercises;
    // [row][column]: the result, or nullptr where the row has none for that exercise.
    std::vector<std::vector<const ExerciseResult *>> cells;
    std::vector<std::vector<const LeftOut *>> left_out; // each row's
    std::vector<const LeftOut *> left_out_of_none;      // class mode: outside every learner's
};
Grid grid(const Report &report);

// A row's sums.
struct RowTotals {
    int passed = 0; // exercises whose cell is passed
    Points points;
};
RowTotals totals(const std::vector<const ExerciseResult *> &row);

} // namespace provjeri::reporters
