// TAP version 13, which prove reads: a result line per case (one for a solution that is missing
// or cannot be built), and the details of each that did not pass in its YAML block.

#include "checker/provjeri/reporters.h"
#include "checker/provjeri/writers.h"

namespace provjeri::reporters {

namespace {

// Writes one case as one result line. Passed and skipped cases return early, so only a case that
// did not pass gets fields, and end_block() is called once after the last of them. The title joins
// the suite and the case name, since names alone could repeat between exercises.
void write_case(TapWriter &tap, const ExerciseResult &exercise, const CaseResult &result)
{
    std::string title = exercise.suite() + ": " + result.name;
    if (result.verdict == Verdict::passed) {
        tap.result(true, title);
        return;
    }
    // A skipped case is reported as ok with the skip directive, so it does not fail the run, and
    // its reason goes on the result line instead of into a block.
    if (result.verdict == Verdict::skipped) {
        tap.result(true, title, TapWriter::Directive::skip, result.reason);
        return;
    }
    tap.result(false, title);
    tap.field("message", details(result));
    // Verdict::failed is written as "fail"; the other verdicts that get this far keep their
    // verdict_name().
    tap.field("severity",
              result.verdict == Verdict::failed ? "fail" : verdict_name(result.verdict));
    tap.field("level", level_name(result.level));
    tap.field("learner", exercise.learner);
    tap.field("source", exercise.source);
    tap.field("line", result.line);
    tap.field("points", result.points);
    tap.field("input", result.input);
    tap.field("expected", result.expected);
    tap.field("got", result.got);
    if (!result.hints.empty())
        tap.field("hints", result.hints);
    tap.end_block();
}

} // namespace

void write_tap(std::ostream &out, const Report &report)
{
    TapWriter tap(out);
    int planned = 0;
    // The plan must equal the number of result() calls made below, so this choice has to match the
    // branches of the later loop. A checked exercise with 18 cases, a missing one and one in error
    // give 18 + 1 + 1 = 20; a checked exercise without cases adds 0.
    for (const ExerciseResult &exercise : report.exercises)
        planned += exercise.state == ExerciseResult::State::checked
                       ? static_cast<int>(exercise.cases.size())
                       : 1;
    tap.plan(planned);
    for (const LeftOut &left : report.left_out)
        tap.comment("left out: " + left.line());
    for (const std::string &note : report.notes)
        tap.comment("note: " + note);
    for (const Report::Replaced &replaced : report.replaced)
        tap.comment(replaced.exercise + ": the cases of " + replaced.file +
                    ", in place of the built-in ones");
    for (const ExerciseResult &exercise : report.exercises) {
        if (exercise.state == ExerciseResult::State::missing) {
            tap.result(true, exercise.suite(), TapWriter::Directive::skip, "no file for it");
        } else if (exercise.state == ExerciseResult::State::error) {
            tap.result(false, exercise.suite());
            tap.field("message", "could not be built or started");
            tap.field("learner", exercise.learner);
            tap.field("source", exercise.source);
            tap.field("error", exercise.error);
            tap.end_block();
        } else {
            for (const CaseResult &result : exercise.cases)
                write_case(tap, exercise, result);
        }
        // Reached for every state, so missing and unbuilt exercises get a points line too.
        // Comments do not count towards the plan.
        Points won = points(exercise);
        tap.comment(exercise.suite() + ": " + std::to_string(won.won) + "/" +
                    std::to_string(won.possible) + " points");
    }
    Counts all = count(report.exercises);
    Points won = points(report.exercises);
    // Every kind the stream holds, as the text report's closing lines count them: a line that
    // left out what could not start or be checked would make a broken check look whole.
    auto some = [](int number, const char *what) {
        // The comma belongs to the piece, so a zero count leaves no trace: 5 passed, 1 failed and
        // 2 skipped end as "5 passed, 1 failed, 2 skipped".
        return number > 0 ? ", " + std::to_string(number) + " " + what : std::string();
    };
    tap.comment(std::to_string(all.passed) + " passed, " + std::to_string(all.failed) + " failed" +
                some(all.errors, "could not be built or started") +
                some(all.unchecked, "could not be checked") + some(all.skipped, "skipped"));
    tap.comment("points: " + std::to_string(won.won) + "/" + std::to_string(won.possible));
    Grid table = grid(report);
    // Outside class mode the grid has a single row named "", so the condition stops the loop
    // before its first pass.
    for (std::size_t l = 0; report.class_mode && l < table.learners.size(); ++l) {
        Points sum = totals(table.cells[l]).points;
        tap.comment(table.learners[l] + ": " + std::to_string(sum.won) + "/" +
                    std::to_string(sum.possible) + " points");
    }
}

} // namespace provjeri::reporters
