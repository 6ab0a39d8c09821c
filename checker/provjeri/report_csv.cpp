// The table of learners by exercises for a spreadsheet: a row per learner (one row outside class
// mode), their sums first, then for each exercise its cell, its counts, its points and the file
// it came from. Counts are cells of their own: "6/18" in one cell would be read as a date.

#include "checker/provjeri/reporters.h"
#include "checker/provjeri/writers.h"

namespace provjeri::reporters {

namespace {

// In the order of Cell.
constexpr Cell sums[] = {Cell::passed,    Cell::failed,  Cell::error,
                         Cell::unchecked, Cell::skipped, Cell::missing};

} // namespace

void write_csv(std::ostream &out, const Report &report)
{
    Grid table = grid(report);
    CsvWriter csv(out);
    csv.cell("learner").cell("points").cell("points possible");
    for (Cell sum : sums)
        csv.cell(cell_name(sum));
    csv.cell("left out");
    for (const std::string &exercise : table.exercises)
        for (const char *what : {"", " passed", " cases", " points", " points possible", " file"})
            csv.cell(exercise + what);
    csv.end_row();
    for (std::size_t l = 0; l < table.learners.size(); ++l) {
        const std::vector<const ExerciseResult *> &row = table.cells[l];
        RowTotals sum = totals(row);
        csv.cell(table.learners[l]).cell(sum.points.won).cell(sum.points.possible);
        for (Cell which : sums) {
            int number = 0;
            for (const ExerciseResult *result : row)
                number += (result == nullptr ? Cell::missing : cell_of(*result)) == which;
            csv.cell(number);
        }
        std::string left;
        for (const LeftOut *one : table.left_out[l])
            left += (left.empty() ? "" : "\n") + one->line();
        csv.cell(left);
        for (const ExerciseResult *result : row) {
            if (result == nullptr) {
                csv.cell(cell_name(Cell::missing)).cell("").cell("").cell("").cell("").cell("");
                continue;
            }
            Counts counts = count(*result);
            Points won = points(*result);
            csv.cell(cell_name(cell_of(*result)))
                .cell(counts.passed)
                .cell(cases_run(counts))
                .cell(won.won)
                .cell(won.possible)
                .cell(result->source);
        }
        csv.end_row();
    }
}

} // namespace provjeri::reporters
