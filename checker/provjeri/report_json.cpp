// The JSON report, in the shape the README documents (its "version" says which).

#include "checker/provjeri/reporters.h"
#include "checker/provjeri/writers.h"

namespace provjeri::reporters {

namespace {

// Adds its keys to whatever object is open, so the caller must have opened one. The whole report
// and each exercise use it, which gives both the same keys with the same meaning.
void counts(JsonWriter &json, const Counts &counts, const Points &won)
{
    json.key("passed").number(counts.passed);
    json.key("failed").number(counts.failed);
    json.key("errors").number(counts.errors);
    json.key("skipped").number(counts.skipped);
    json.key("unchecked").number(counts.unchecked);
    json.key("points").number(won.won);
    json.key("points_possible").number(won.possible);
}

// Writes a complete object under the key and closes it again. The cursor is an array with the row
// first: row 3, column 10 becomes [3, 10].
void screen(JsonWriter &json, const char *key, const ScreenState &state)
{
    json.key(key).object();
    json.key("rows").array();
    for (const std::string &row : state.rows)
        json.string(row);
    json.end();
    json.key("cursor").array().number(state.cursor_row).number(state.cursor_column).end();
    json.end();
}

// Writes one element of the "cases" array. The keys up to "seconds" are there for every case; the
// rest depend on the verdict, so a consumer has to look at that first.
void write_case(JsonWriter &json, const CaseResult &result)
{
    json.object();
    json.key("name").string(result.name);
    json.key("level").string(level_name(result.level));
    json.key("screen").boolean(result.screen);
    json.key("line").number(result.line);
    json.key("points").number(result.points);
    json.key("verdict").string(verdict_name(result.verdict));
    json.key("seconds").decimal(seconds(result.took));
    // A passed case has no difference to explain, so its input and outputs are left out, which
    // keeps the report small.
    if (result.verdict != Verdict::passed) {
        json.key("input").string(result.input);
        json.key("expected").string(result.expected);
        json.key("got").string(result.got);
        // The two screens are present only for a case run at a terminal, and "screen" above tells
        // which those are.
        if (result.screen) {
            screen(json, "expected_screen", result.expected_screen);
            screen(json, "got_screen", result.got_screen);
        }
        json.key("difference").string(result.difference);
        json.key("reason").string(result.reason);
        json.key("saved").string(result.saved);
        json.key("hints").array();
        for (const std::string &hint : result.hints)
            json.string(hint);
        json.end();
    }
    json.end();
}

} // namespace

// Each object or array opened here must be closed by its own end, in reverse order; one too few or
// too many would put the keys after it at the wrong level.
void write_json(std::ostream &out, const Report &report)
{
    JsonWriter json(out);
    json.object();
    // The shape's version: a consumer can tell a later, different shape.
    json.key("version").number(2);
    json.key("level").string(level_name(report.level));
    counts(json, count(report.exercises), points(report.exercises));
    json.key("outputs").string(report.outputs_folder);
    json.key("class").boolean(report.class_mode);
    // Each learner's sums: a row of the class's table.
    Grid table = grid(report);
    // Written in either mode: outside class mode the loop's condition fails at once and the array
    // stays empty, so the key is always present.
    json.key("learners").array();
    for (std::size_t l = 0; report.class_mode && l < table.learners.size(); ++l) {
        RowTotals sums = totals(table.cells[l]);
        json.object();
        json.key("name").string(table.learners[l]);
        // Counts exercises, while "passed" written by counts is a number of cases.
        json.key("exercises_passed").number(sums.passed);
        json.key("points").number(sums.points.won);
        json.key("points_possible").number(sums.points.possible);
        json.end();
    }
    json.end();
    json.key("replaced").array();
    for (const Report::Replaced &replaced : report.replaced) {
        json.object();
        json.key("exercise").string(replaced.exercise);
        json.key("file").string(replaced.file);
        json.end();
    }
    json.end();
    json.key("notes").array();
    for (const std::string &note : report.notes)
        json.string(note);
    json.end();
    // One flat list straight from the report, with the learner as a field, rather than grouped by
    // row as in the table.
    json.key("left_out").array();
    for (const LeftOut &left : report.left_out) {
        json.object();
        json.key("learner").string(left.learner);
        json.key("path").string(left.path);
        json.key("reason").string(left.reason);
        json.key("line").string(left.line());
        json.end();
    }
    json.end();
    // Taken from the report and not from the table, so an exercise for which a learner has no
    // result at all has no entry here.
    json.key("exercises").array();
    for (const ExerciseResult &exercise : report.exercises) {
        json.object();
        json.key("exercise").string(exercise.exercise);
        json.key("learner").string(exercise.learner);
        json.key("source").string(exercise.source);
        json.key("state").string(state_name(exercise.state));
        json.key("cell").string(cell_name(cell_of(exercise)));
        json.key("error").string(exercise.error);
        counts(json, count(exercise), points(exercise));
        json.key("cases").array();
        for (const CaseResult &result : exercise.cases)
            write_case(json, result);
        json.end();
        json.end();
    }
    json.end();
    json.end();
}

} // namespace provjeri::reporters
