#pragma once

// provjeri --record: the cases of a teacher's case file that say only what is typed, filled in
// with what a reference solution does, built and run as a learner's solution is.

#include "checker/cases.h"
#include "checker/provjeri/check.h"
#include "checker/provjeri/compare.h"
#include "checker/provjeri/run.h"

#include <string>
#include <vector>

namespace provjeri {

// What one case's expectation becomes in its case file. Each part is a few lines without their
// indentation: a key line (`output "4\n"`), and for a value of several lines the lines that
// continue it, which begin with a string.
struct Expectation {
    int line = 0; // where the case begins in the file
    bool screen = false;
    // A text case: its output, its error and its ending (status or signal), each empty when it
    // is not written. A screen case: each step's rows, cursor and then, and last its bytes.
    std::vector<std::vector<std::string>> parts;
};

struct Rewritten {
    std::string text; // the case file with the expectations written in
    std::string diff; // what changed, as a unified diff for a person; empty: nothing
};

// The case file `text`, parsed as `exercise` and named `name` in the diff, with each
// expectation in place of what its case said before, and every other line as it was: comments
// and order kept, a comment at the end of a replaced key line carried to the key's new line.
Rewritten rewrite(const std::string &name, const std::string &text, const cases::Exercise &exercise,
                  const std::vector<Expectation> &expectations);

struct Recording {
    std::string diff;              // what changed in the case file; empty: nothing
    std::vector<std::string> said; // for a person, a line each: what was not recorded, and why
    bool failed = false;           // a case could not be recorded, or the file not written
};

// Runs `reference`, a solution of the exercise of the case file `file`, on each of the file's
// cases that has nothing expected written (on every case, with `force`), and writes what it did
// into the file. Screen cases are recorded for a native program only, where they can run at
// all. Throws cases::Error when the file cannot be read as a case file.
Recording record(const std::string &file, const Program &reference, const CheckOptions &check,
                 bool force);

} // namespace provjeri
