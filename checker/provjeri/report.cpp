/*
 * Turns the results of a check into the numbers, words and tables that the report writers and the
 * process's exit status need. The verdicts of an exercise's cases are tallied by count() and
 * weighed by points(), and both can be summed over a list of exercises. On top of these, cell_of()
 * reduces an exercise to one word, and grid() arranges the results by learner and exercise.
 * write_report() hands the report to the writer of the chosen format. The functions keep no state
 * between calls.
 */
#include "checker/provjeri/report.h"

#include "checker/provjeri/reporters.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace provjeri {

namespace reporters {

const char *verdict_name(Verdict verdict)
{
    // No default label, so a compiler that warns about switches over enums can point out an
    // enumerator added without a name here. The empty string is reached only by a value outside
    // the enum.
    switch (verdict) {
    case Verdict::passed:
        return "passed";
    case Verdict::failed:
        return "failed";
    case Verdict::error:
        return "error";
    case Verdict::skipped:
        return "skipped";
    case Verdict::unchecked:
        return "unchecked";
    }
    return "";
}

const char *state_name(ExerciseResult::State state)
{
    switch (state) {
    case ExerciseResult::State::checked:
        return "checked";
    case ExerciseResult::State::error:
        return "error";
    case ExerciseResult::State::missing:
        return "missing";
    }
    return "";
}

const char *level_name(cases::Level level)
{
    return level == cases::Level::exercise ? "exercise" : "full";
}

// Milliseconds as seconds with three decimals: 1234 gives "1.234" and 5 gives "0.005".
std::string seconds(std::chrono::milliseconds took)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(took.count()) / 1000.0);
    return text;
}

std::string details(const CaseResult &result)
{
    // The difference already ends its own lines in "\n"; the reason, hints and folder do not, so
    // each gets its indentation and line end here.
    std::string text = result.difference;
    if (!result.reason.empty())
        text += "    " + result.reason + "\n";
    for (const std::string &hint : result.hints)
        text += "    hint: " + hint + "\n";
    if (!result.saved.empty())
        text += "    full output: " + result.saved + "/\n";
    return text;
}

int cases_run(const Counts &counts)
{
    // Skipped cases are left out. An exercise in error adds one, since count() gives it a single
    // error.
    return counts.passed + counts.failed + counts.errors + counts.unchecked;
}

// The order of the tests decides which trouble a mixed exercise shows: unchecked, then error, then
// failed. With 3 cases passed, 1 failed and 1 in error the cell is error. Missing comes first
// because an exercise without cases counts as zeros and would end up as skipped.
Cell cell_of(const ExerciseResult &result)
{
    if (result.state == ExerciseResult::State::missing)
        return Cell::missing;
    Counts counts = count(result);
    // The checker's own trouble is not the learner's error.
    if (counts.unchecked > 0)
        return Cell::unchecked;
    if (result.state == ExerciseResult::State::error || counts.errors > 0)
        return Cell::error;
    if (counts.failed > 0)
        return Cell::failed;
    // Nothing ran is nothing passed.
    return counts.passed > 0 ? Cell::passed : Cell::skipped;
}

const char *cell_name(Cell cell)
{
    switch (cell) {
    case Cell::passed:
        return "passed";
    case Cell::failed:
        return "failed";
    case Cell::error:
        return "error";
    case Cell::unchecked:
        return "unchecked";
    case Cell::skipped:
        return "skipped";
    case Cell::missing:
        return "missing";
    }
    return "";
}

// The cells and left-out lists point into `report`, so it must outlive the table and its vectors
// must not change meanwhile.
Grid grid(const Report &report)
{
    Grid table;
    // Outside class mode the table is a single row with an empty name, and the lookups below use
    // "" to land on it.
    table.learners = report.class_mode ? report.learners : std::vector<std::string>{""};
    std::map<std::string, std::size_t> row;
    for (std::size_t r = 0; r < table.learners.size(); ++r)
        row.emplace(table.learners[r], r);
    std::map<std::string, std::size_t> column;
    // Columns follow the first appearance of each exercise. The size before the push is the new
    // column's index, and a name seen again leaves both containers as they were.
    for (const ExerciseResult &result : report.exercises)
        if (column.emplace(result.exercise, table.exercises.size()).second)
            table.exercises.push_back(result.exercise);
    table.cells.assign(table.learners.size(),
                       std::vector<const ExerciseResult *>(table.exercises.size(), nullptr));
    table.left_out.resize(table.learners.size());
    for (const ExerciseResult &result : report.exercises) {
        auto at = row.find(report.class_mode ? result.learner : "");
        // The pass above gave every exercise a column, so this lookup inserts nothing. A second
        // result for the same learner and exercise replaces the first.
        if (at != row.end())
            table.cells[at->second][column[result.exercise]] = &result;
    }
    for (const LeftOut &left : report.left_out) {
        auto at = row.find(report.class_mode ? left.learner : "");
        // In class mode a path with no learner, or with one who has no row, goes to the separate
        // list; otherwise the single row takes it.
        if (at != row.end() && (!report.class_mode || !left.learner.empty()))
            table.left_out[at->second].push_back(&left);
        else
            table.left_out_of_none.push_back(&left);
    }
    return table;
}

RowTotals totals(const std::vector<const ExerciseResult *> &row)
{
    RowTotals sums;
    for (const ExerciseResult *result : row) {
        if (result == nullptr)
            continue;
        // Counts whole exercises, not cases: the comparison adds 1 only when the exercise's cell
        // is passed.
        sums.passed += cell_of(*result) == Cell::passed;
        Points one = points(*result);
        sums.points.won += one.won;
        sums.points.possible += one.possible;
    }
    return sums;
}

} // namespace reporters

Counts count(const ExerciseResult &exercise)
{
    Counts counts;
    // An exercise in error is one error whatever its case list holds.
    if (exercise.state == ExerciseResult::State::error) {
        counts.errors = 1;
        return counts;
    }
    for (const CaseResult &result : exercise.cases) {
        switch (result.verdict) {
        case Verdict::passed:
            ++counts.passed;
            break;
        case Verdict::failed:
            ++counts.failed;
            break;
        case Verdict::error:
            ++counts.errors;
            break;
        case Verdict::skipped:
            ++counts.skipped;
            break;
        case Verdict::unchecked:
            ++counts.unchecked;
            break;
        }
    }
    return counts;
}

Counts count(const std::vector<ExerciseResult> &exercises)
{
    Counts all;
    for (const ExerciseResult &exercise : exercises) {
        Counts counts = count(exercise);
        all.passed += counts.passed;
        all.failed += counts.failed;
        all.errors += counts.errors;
        all.skipped += counts.skipped;
        all.unchecked += counts.unchecked;
    }
    return all;
}

Points points(const ExerciseResult &exercise)
{
    Points sum;
    if (exercise.state != ExerciseResult::State::checked) {
        sum.possible = exercise.worth;
        return sum;
    }
    // Cases worth 2 passed, 3 failed and 5 skipped give 2 won of 5 possible.
    for (const CaseResult &result : exercise.cases) {
        if (result.verdict == Verdict::skipped || result.verdict == Verdict::unchecked)
            continue;
        sum.possible += result.points;
        if (result.verdict == Verdict::passed)
            sum.won += result.points;
    }
    return sum;
}

Points points(const std::vector<ExerciseResult> &exercises)
{
    Points all;
    for (const ExerciseResult &exercise : exercises) {
        Points one = points(exercise);
        all.won += one.won;
        all.possible += one.possible;
    }
    return all;
}

int worth(const cases::Exercise &exercise, cases::Level level)
{
    // The full level takes every case; the exercise level only those marked exercise.
    auto wanted = [&](cases::Level at) {
        return level == cases::Level::full || at == cases::Level::exercise;
    };
    int sum = 0;
    for (const cases::TextCase &text : exercise.text)
        sum += wanted(text.level) ? text.points : 0;
    for (const cases::ScreenCase &screen : exercise.screen)
        sum += wanted(screen.level) ? screen.points : 0;
    return sum;
}

void write_report(std::ostream &out, const Report &report, Format format, bool colour)
{
    // Only the text writer takes `colour`; the other formats ignore it.
    switch (format) {
    case Format::text:
        reporters::write_text(out, report, colour);
        break;
    case Format::tap:
        reporters::write_tap(out, report);
        break;
    case Format::junit:
        reporters::write_junit(out, report);
        break;
    case Format::json:
        reporters::write_json(out, report);
        break;
    case Format::csv:
        reporters::write_csv(out, report);
        break;
    case Format::html:
        reporters::write_html(out, report);
        break;
    }
}

// The first match wins, so a failed case gives 1 even beside errors, unlike cell_of(), where error
// comes first. Skipped cases alone give 5, but do not spoil a 0 when something passed.
int exit_status(const Report &report)
{
    Counts all = count(report.exercises);
    if (all.unchecked > 0)
        return 3;
    if (all.failed > 0)
        return 1;
    if (all.errors > 0)
        return 2;
    if (all.passed == 0)
        return 5;
    return 0;
}

// Escapes byte by byte, so a cut never falls inside an escape sequence. `at_most` bounds the
// escaped text alone: the quotes and the "...(N bytes)" ending come on top, and N is the unescaped
// size. With `at_most` 3, "abcde" becomes "abc"...(5 bytes).
std::string shown(const std::string &bytes, std::size_t at_most)
{
    std::string escaped;
    std::size_t used = 0;
    for (; used < bytes.size(); ++used) {
        std::string one = cases::escape(bytes.substr(used, 1));
        if (escaped.size() + one.size() > at_most)
            break;
        escaped += one;
    }
    if (used == bytes.size())
        return "\"" + escaped + "\"";
    return "\"" + escaped + "\"...(" + std::to_string(bytes.size()) + " bytes)";
}

} // namespace provjeri
