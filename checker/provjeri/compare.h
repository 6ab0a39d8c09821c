#pragma once

// Judging what a run gave against its case: byte-exact after one mapping ("\r\n" to "\n" for a
// Windows program), the difference shown and a hint where one fits.

#include "checker/cases.h"
#include "checker/provjeri/report.h"
#include "checker/provjeri/run.h"

#include <chrono>
#include <string>
#include <vector>

namespace provjeri {

// A time limit for a person: "1 s", "0.5 s".
std::string seconds(std::chrono::milliseconds limit);

// What a program wrote, as a case file's texts compare with it: a Windows program's "\r\n" as
// "\n", and where the exercise clears the screen, without the form feeds of a Windows cls.
std::string mapped(const std::string &text, bool windows, bool clears);

// The judgement of one text case of `exercise`; `windows` maps "\r\n" first, and a form feed
// where the exercise clears the screen (a Windows cls may write one to a pipe). The exercise's
// facts (whether it waits for a key, its prompt) make the hints fit it.
CaseResult judge_text(const cases::Exercise &exercise, const cases::TextCase &text,
                      const Outcome &outcome, bool windows, const Limits &limits);
// Whether a run was stopped at its wall-time or processor-time limit, its output perhaps still
// in its buffer.
bool stopped_at_limit(const Outcome &outcome);
// What a program stopped at a limit printed when it ran again with standard output unbuffered
// (`again`), said in `result` where it shows more than the first run's `first`.
void show_unbuffered(const std::string &first, const std::string &again, bool windows, bool clears,
                     CaseResult &result);
// `native`: neither a Windows program nor under a launcher, whose terminals draw with escape
// sequences of their own; only then are the bytes written to the terminal compared.
CaseResult judge_screen(const cases::Exercise &exercise, const cases::ScreenCase &screen,
                        const ScreenOutcome &outcome, const Limits &limits, bool native);

// Hints for standard output of `exercise` that should have been `expected` and was `got`
// (already mapped).
std::vector<std::string> output_hints(const cases::Exercise &exercise, const std::string &expected,
                                      const std::string &got);

// The difference between two texts for a person: both escaped, a caret under the first column
// that differs, and for long texts a unified diff of the lines around it.
std::string difference(const std::string &expected, const std::string &got);

} // namespace provjeri
