#pragma once

// One exercise of one solution checked: its cases chosen by level, run (several at once), judged,
// the outputs of the failed ones saved, and the whole rolled up.

#include "checker/cases.h"
#include "checker/provjeri/build.h"
#include "checker/provjeri/report.h"
#include "checker/provjeri/run.h"

#include <chrono>
#include <string>

namespace provjeri {

struct CheckOptions {
    cases::Level level = cases::Level::exercise; // full runs both levels
    Settings run;
    // The full outputs of each failed case go into a folder of their own under this one
    // (EXERCISE/CASE/ or LEARNER/EXERCISE/CASE/); empty: not saved.
    std::string outputs_folder;
    std::string learner; // class mode: put into the result and into the outputs' path
    unsigned jobs = 1;   // cases of the exercise run at once
    // What a case's own timeout is multiplied by, as --timeout is: a launcher's programs start
    // slowly.
    double timeout_scale = 1;
};

// The settings of one case's run: the check's, with the case's own timeout (scaled) when it
// gives one.
Settings case_settings(const CheckOptions &options, std::chrono::milliseconds timeout);

// Runs every case of `exercise` at `options.level` against `program` and judges each.
ExerciseResult check_exercise(const cases::Exercise &exercise, const Program &program,
                              const CheckOptions &options);

// The result of a solution that was not built: in error (the learner's), or, for the checker's own
// trouble, one case that could not be checked.
ExerciseResult not_built(const Built &built);

} // namespace provjeri
