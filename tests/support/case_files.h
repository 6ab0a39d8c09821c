#pragma once

#include "cases.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// The case files of cases/ (CASES_DIR), read once. A file that cannot be read leaves them all
// out, and case_files_error() says why.
const std::vector<cases::Exercise> &case_files();
const std::string &case_files_error();

// One case and the program it belongs to, as a row of a parameterised test.
template <typename Case>
struct CaseRow {
    std::string program;
    Case c;
    // For the test's name, made fit by named_by: "circle_radius_2".
    std::string name() const { return program + "_" + c.name; }
};
using TextRow = CaseRow<cases::TextCase>;
using ScreenRow = CaseRow<cases::ScreenCase>;
// The text cases that `which` picks.
std::vector<TextRow> text_rows(const std::function<bool(const cases::TextCase &)> &which);
// How GoogleTest shows a row: "circle <<< \"1.5\"", "greeting (letter)".
void PrintTo(const TextRow &row, std::ostream *os);
void PrintTo(const ScreenRow &row, std::ostream *os);
std::vector<ScreenRow> screen_rows();

// Where the case is written, for a failure message: "cases/circle.txt:12".
std::string where(const std::string &program, int line);

// Runs a text case against the program under test: its streams as the case says, and exactly
// its output, error line and ending; when not, the whole run and where the case is written.
testing::AssertionResult runs_as_written(const TextRow &row);

// Why a case marked native only does not run against the programs under test (with the case's
// own reason), or empty when it does.
std::string why_not_here(const std::string &native_only);
