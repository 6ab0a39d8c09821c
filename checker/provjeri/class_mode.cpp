/*
 * Turns a folder of learners' subfolders into one table of results. The learners' names are sorted
 * first, because each job then refers to its learner by index; the solutions found become one flat
 * list of jobs, and the exercises with at least one solution become the columns. Every cell starts
 * as missing, then the jobs, several at once, each build a solution, check it and overwrite a
 * cell. Files left out and notes go into the same report.
 */
#include "checker/provjeri/class_mode.h"

#include "checker/provjeri/tool.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace provjeri {

ClassReport check_class(const std::string &folder, const std::vector<cases::Exercise> &exercises,
                        const CheckOptions &check, const BuildSettings &building,
                        const std::vector<std::string> &launcher, unsigned jobs)
{
    ClassReport out;
    Report &report = out.report;
    report.class_mode = true;
    report.level = check.level;
    std::vector<std::string> names;
    for (const cases::Exercise &exercise : exercises)
        names.push_back(exercise.program);

    std::error_code error;
    // With an error code passed, a folder that cannot be opened gives an empty range, not an
    // exception; the reason is reported after the loop.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        // The checker's own outputs land there when the class folder is the current one.
        std::error_code other;
        // Compares the folders themselves, not the spelling of their paths. A failed comparison
        // sets `other`, so it is not taken for trouble reading the class folder.
        if (name[0] == '.' || (!check.outputs_folder.empty() &&
                               fs::equivalent(entry.path(), check.outputs_folder, other)))
            continue;
        if (entry.is_directory(error))
            report.learners.push_back(name);
        else
            report.left_out.push_back({entry.path().string(), "not in a learner's folder"});
    }
    if (error)
        report.left_out.push_back({folder, "cannot be read: " + error.message()});
    // Directory order is unspecified. Sorting must come before the jobs are made, since they keep
    // indices into this list.
    std::sort(report.learners.begin(), report.learners.end());
    std::sort(report.left_out.begin(), report.left_out.end(),
              [](const LeftOut &a, const LeftOut &b) { return a.line() < b.line(); });

    // Every learner's solutions, as one list of jobs.
    struct Job {
        std::size_t learner;
        Solution solution;
    };
    std::vector<Job> work;
    std::set<std::string> given;
    std::vector<std::string> matched_by_case;
    for (std::size_t l = 0; l < report.learners.size(); ++l) {
        const std::string &name = report.learners[l];
        fs::path learner = fs::path(folder) / name;
        // A folder handed in a folder deeper is said, since the learner's row shows nothing of it.
        Found found = find_solutions({learner.string()}, names, "a learner's folder");
        for (LeftOut &left : found.left_out) {
            left.learner = name;
            report.left_out.push_back(std::move(left));
        }
        matched_by_case.insert(matched_by_case.end(), found.matched_by_case.begin(),
                               found.matched_by_case.end());
        for (Solution &solution : found.solutions) {
            // Read before the move below empties the solution.
            given.insert(solution.exercise);
            work.push_back({l, std::move(solution)});
        }
    }
    if (std::string note = letter_case_note(matched_by_case); !note.empty())
        report.notes.push_back(note);
    // The table's columns, and its cells, missing until a job fills them.
    std::vector<const cases::Exercise *> columns;
    // Walks `exercises`, not `given`, to keep the order of the case files.
    for (const cases::Exercise &exercise : exercises)
        if (given.count(exercise.program) != 0)
            columns.push_back(&exercise);
    std::map<std::string, std::size_t> column;
    for (std::size_t c = 0; c < columns.size(); ++c)
        column[columns[c]->program] = c;
    std::vector<ExerciseResult> &cells = report.exercises;
    // Row by row: with 4 columns, cell 6 is learner 1, column 2. Without columns there are no
    // cells, so the divisions below never see a zero.
    cells.resize(report.learners.size() * columns.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].learner = report.learners[i / columns.size()];
        cells[i].exercise = columns[i % columns.size()]->program;
        cells[i].state = ExerciseResult::State::missing;
        cells[i].worth = worth(*columns[i % columns.size()], check.level);
    }

    std::chrono::milliseconds started = processor_time();
    std::vector<std::chrono::milliseconds> compiling(work.size());
    for_each_index(work.size(), std::max(1U, jobs), [&](std::size_t j) {
        const Job &job = work[j];
        const std::string &learner = report.learners[job.learner];
        const Solution &solution = job.solution;
        std::size_t c = column.at(solution.exercise);
        // Jobs write here without a lock, which relies on each learner having at most one solution
        // per exercise.
        ExerciseResult &result = cells[job.learner * columns.size() + c];
        Built built = build(solution, learner + "/" + solution.exercise, building, launcher);
        compiling[j] = built.compiler_cpu;
        if (!built.error.empty()) {
            result = not_built(built);
            result.worth = worth(*columns[c], check.level);
        } else {
            CheckOptions one = check;
            one.learner = learner;
            // The parallelism is across solutions; keeping the caller's value too could multiply
            // the two.
            one.jobs = 1;
            if (!one.outputs_folder.empty()) {
                std::error_code ignored;
                // Only failed cases are saved, so folders from an earlier check would otherwise
                // linger for cases that now pass.
                fs::remove_all(fs::path(one.outputs_folder) / learner / solution.exercise, ignored);
            }
            result = check_exercise(*columns[c], built.program, one);
            add_case_hints(result, built);
        }
        // Set after both branches, since each replaces the whole cell.
        result.learner = learner;
        result.exercise = solution.exercise;
        result.source = solution.file;
    });
    for (std::chrono::milliseconds used : compiling)
        out.compiling += used;
    // Compiling is taken out of the total, 9000 ms less 6500 leaving 2500, and never goes below
    // zero.
    out.checking =
        std::max(std::chrono::milliseconds(0), processor_time() - started - out.compiling);
    return out;
}

} // namespace provjeri
