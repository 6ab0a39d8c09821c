#pragma once

// Judging what a run gave against its case: byte-exact after one mapping ("\r\n" to "\n" for a
// Windows program), the difference shown and a hint where one fits.

#include "checker/cases.h"
#include "checker/provjeri/report.h"
#include "checker/provjeri/run.h"

#include <string>
#include <vector>

namespace provjeri {

// The judgement of one text case's run; `windows` maps "\r\n" first.
// `clears`: the exercise clears the screen, and a Windows cls may write a form feed to a pipe.
CaseResult judge_text(const cases::TextCase &text, const Outcome &outcome, bool windows,
                      bool clears, const Limits &limits);
// `native`: neither a Windows program nor under a launcher, whose terminals draw with escape
// sequences of their own; only then are the bytes written to the terminal compared.
CaseResult judge_screen(const cases::ScreenCase &screen, const ScreenOutcome &outcome,
                        const Limits &limits, bool native);

// Hints for standard output that should have been `expected` and was `got` (already mapped).
std::vector<std::string> output_hints(const std::string &expected, const std::string &got);

// The difference between two texts for a person: both escaped, a caret under the first column
// that differs, and for long texts a unified diff of the lines around it.
std::string difference(const std::string &expected, const std::string &got);

} // namespace provjeri
