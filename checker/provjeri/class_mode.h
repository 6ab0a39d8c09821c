#pragma once

// --class DIR: a class's work checked at once, each subfolder one learner's, and summed up as a
// table of learners by exercises.

#include "checker/cases.h"
#include "checker/provjeri/build.h"
#include "checker/provjeri/check.h"
#include "checker/provjeri/compare.h"
#include "checker/provjeri/report.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace provjeri {

struct ClassReport {
    Report report; // one result per learner and exercise, learners by name, exercises in order
    std::vector<std::string> learners;  // the rows of the table
    std::vector<std::string> exercises; // its columns: those that any learner has a file for
    // For a teacher deciding on -j, and for bench/: the processor time the compilers used, and
    // what the rest of the check used (the programs under test and provjeri itself).
    std::chrono::milliseconds compiling{0};
    std::chrono::milliseconds checking{0};
};

// Builds and checks every learner's solutions, up to `jobs` at a time, each solution's cases one
// after another, so that a slow or hostile one holds up only its own job, for no longer than
// its limits. A learner without a file for a column's exercise has it missing.
ClassReport check_class(const std::string &folder, const std::vector<cases::Exercise> &exercises,
                        const CheckOptions &check, const BuildSettings &building,
                        const std::vector<std::string> &launcher, unsigned jobs);

// The table: a row per learner, a column per exercise ("ok", "FAIL 3/5", "ERROR", "-", or
// "UNCHECKED" where the checker had a trouble of its own), then how many exercises each learner
// passed, failed, had in error, is missing and could not be checked.
void write_class_table(std::ostream &out, const ClassReport &report);

// The same table as CSV (RFC 4180), its cells "passed", "failed", "error", "missing" or
// "unchecked".
void write_class_csv(std::ostream &out, const ClassReport &report);

} // namespace provjeri
