#pragma once

// --class DIR: a class's work checked at once, each subfolder one learner's, and summed up as a
// table of learners by exercises.

#include "checker/cases.h"
#include "checker/provjeri/build.h"
#include "checker/provjeri/check.h"
#include "checker/provjeri/compare.h"
#include "checker/provjeri/report.h"

#include <chrono>
#include <string>
#include <vector>

namespace provjeri {

struct ClassReport {
    // Report::class_mode set: one result per learner and exercise, learners by name, exercises
    // in the order of the case files; the columns are those that any learner has a file for.
    Report report;
    // For a teacher deciding on -j, and for bench/: the processor time the compilers used, and
    // what the rest of the check used (the programs under test and provjeri itself).
    std::chrono::milliseconds compiling{0};
    std::chrono::milliseconds checking{0};
};

// Builds and checks every learner's solutions, up to `jobs` at a time, each solution's cases one
// after another, so that a slow or hostile one holds up only its own job, for no longer than
// its limits. A learner without a file for a column's exercise has it missing. The report is
// the same whatever `jobs` is.
ClassReport check_class(const std::string &folder, const std::vector<cases::Exercise> &exercises,
                        const CheckOptions &check, const BuildSettings &building,
                        const std::vector<std::string> &launcher, unsigned jobs);

} // namespace provjeri
