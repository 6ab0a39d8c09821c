#include "checker/provjeri/class_mode.h"

#include "checker/provjeri/tool.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace provjeri {

namespace {

enum class Cell { passed, failed, error, missing, unchecked };

Cell cell(const ExerciseResult &result)
{
    if (result.state == ExerciseResult::State::missing)
        return Cell::missing;
    Counts counts = count(result);
    // The checker's own trouble is not the learner's error.
    if (counts.unchecked > 0)
        return Cell::unchecked;
    if (result.state == ExerciseResult::State::error || counts.errors > 0)
        return Cell::error;
    return counts.failed > 0 ? Cell::failed : Cell::passed;
}

const char *cell_name(Cell c)
{
    switch (c) {
    case Cell::passed:
        return "passed";
    case Cell::failed:
        return "failed";
    case Cell::error:
        return "error";
    case Cell::missing:
        return "missing";
    case Cell::unchecked:
        return "unchecked";
    }
    return "";
}

std::string shown_cell(const ExerciseResult &result)
{
    switch (cell(result)) {
    case Cell::passed:
        return "ok";
    case Cell::failed: {
        Counts counts = count(result);
        return "FAIL " + std::to_string(counts.passed) + "/" +
               std::to_string(counts.passed + counts.failed);
    }
    case Cell::error:
        return "ERROR";
    case Cell::unchecked:
        return "UNCHECKED";
    case Cell::missing:
        break;
    }
    return "-";
}

// A learner's row: the results in the order of the columns, and how many of each cell.
struct Row {
    std::vector<const ExerciseResult *> results;
    int totals[5] = {};
};

std::vector<Row> rows(const ClassReport &report)
{
    std::vector<Row> all(report.learners.size());
    std::size_t columns = report.exercises.size();
    if (columns == 0)
        return all;
    for (std::size_t i = 0; i < report.report.exercises.size(); ++i) {
        const ExerciseResult &result = report.report.exercises[i];
        Row &row = all[i / columns];
        row.results.push_back(&result);
        ++row.totals[static_cast<int>(cell(result))];
    }
    return all;
}

// In the order of Cell.
const char *const total_names[] = {"passed", "failed", "error", "missing", "unchecked"};

std::string padded(std::string text, std::size_t width)
{
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

std::string csv_field(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

ClassReport check_class(const std::string &folder, const std::vector<cases::Exercise> &exercises,
                        const CheckOptions &check, const BuildSettings &building,
                        const std::vector<std::string> &launcher, unsigned jobs)
{
    ClassReport out;
    std::vector<std::string> names;
    for (const cases::Exercise &exercise : exercises)
        names.push_back(exercise.program);

    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        // The checker's own outputs land there when the class folder is the current one.
        std::error_code other;
        if (name[0] == '.' || (!check.outputs_folder.empty() &&
                               fs::equivalent(entry.path(), check.outputs_folder, other)))
            continue;
        if (entry.is_directory(error))
            out.learners.push_back(name);
        else
            out.report.left_out.push_back(entry.path().string() + ": not in a learner's folder");
    }
    if (error)
        out.report.left_out.push_back(folder + ": cannot be read: " + error.message());
    std::sort(out.learners.begin(), out.learners.end());
    std::sort(out.report.left_out.begin(), out.report.left_out.end());

    // Every learner's solutions, as one list of jobs.
    struct Job {
        std::size_t learner;
        Solution solution;
    };
    std::vector<Job> work;
    std::set<std::string> given;
    std::vector<std::string> matched_by_case;
    for (std::size_t l = 0; l < out.learners.size(); ++l) {
        fs::path learner = fs::path(folder) / out.learners[l];
        // A folder handed in a folder deeper is said, since the learner's row shows nothing of it.
        Found found = find_solutions({learner.string()}, names, "a learner's folder");
        for (const LeftOut &left : found.left_out)
            out.report.left_out.push_back(left.line());
        matched_by_case.insert(matched_by_case.end(), found.matched_by_case.begin(),
                               found.matched_by_case.end());
        for (Solution &solution : found.solutions) {
            given.insert(solution.exercise);
            work.push_back({l, std::move(solution)});
        }
    }
    if (std::string note = letter_case_note(matched_by_case); !note.empty())
        out.report.notes.push_back(note);
    for (const std::string &name : names)
        if (given.count(name) != 0)
            out.exercises.push_back(name);

    // The table's cells, missing until a job fills them.
    std::map<std::string, std::size_t> column;
    for (std::size_t c = 0; c < out.exercises.size(); ++c)
        column[out.exercises[c]] = c;
    std::vector<ExerciseResult> &cells = out.report.exercises;
    cells.resize(out.learners.size() * out.exercises.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].learner = out.learners[i / out.exercises.size()];
        cells[i].exercise = out.exercises[i % out.exercises.size()];
        cells[i].state = ExerciseResult::State::missing;
    }

    std::chrono::milliseconds started = processor_time();
    std::vector<std::chrono::milliseconds> compiling(work.size());
    for_each_index(work.size(), std::max(1U, jobs), [&](std::size_t j) {
        const Job &job = work[j];
        const std::string &learner = out.learners[job.learner];
        const Solution &solution = job.solution;
        ExerciseResult &result =
            cells[job.learner * out.exercises.size() + column[solution.exercise]];
        Built built = build(solution, learner + "/" + solution.exercise, building, launcher);
        compiling[j] = built.compiler_cpu;
        if (!built.error.empty()) {
            result = not_built(built);
        } else {
            CheckOptions one = check;
            one.learner = learner;
            one.jobs = 1;
            if (!one.outputs_folder.empty()) {
                std::error_code ignored;
                fs::remove_all(fs::path(one.outputs_folder) / learner / solution.exercise, ignored);
            }
            const cases::Exercise *exercise = nullptr;
            for (const cases::Exercise &candidate : exercises)
                if (candidate.program == solution.exercise)
                    exercise = &candidate;
            result = check_exercise(*exercise, built.program, one);
            add_case_hints(result, built);
        }
        result.learner = learner;
        result.exercise = solution.exercise;
        result.source = solution.file;
    });
    for (std::chrono::milliseconds used : compiling)
        out.compiling += used;
    out.checking =
        std::max(std::chrono::milliseconds(0), processor_time() - started - out.compiling);
    return out;
}

void write_class_table(std::ostream &out, const ClassReport &report)
{
    std::vector<Row> all = rows(report);
    std::size_t first = std::string("learner").size();
    for (const std::string &learner : report.learners)
        first = std::max(first, learner.size());
    std::vector<std::size_t> widths;
    for (std::size_t c = 0; c < report.exercises.size(); ++c) {
        std::size_t width = report.exercises[c].size();
        for (const Row &row : all)
            width = std::max(width, shown_cell(*row.results[c]).size());
        widths.push_back(width);
    }

    out << padded("learner", first);
    for (std::size_t c = 0; c < report.exercises.size(); ++c)
        out << "  " << padded(report.exercises[c], widths[c]);
    for (const char *name : total_names)
        out << "  " << name;
    out << "\n";
    for (std::size_t l = 0; l < all.size(); ++l) {
        out << padded(report.learners[l], first);
        for (std::size_t c = 0; c < report.exercises.size(); ++c)
            out << "  " << padded(shown_cell(*all[l].results[c]), widths[c]);
        for (std::size_t t = 0; t < std::size(total_names); ++t) {
            std::string number = std::to_string(all[l].totals[t]);
            out << "  " << std::string(std::string(total_names[t]).size() - number.size(), ' ')
                << number;
        }
        out << "\n";
    }
}

void write_class_csv(std::ostream &out, const ClassReport &report)
{
    out << "learner";
    for (const std::string &exercise : report.exercises)
        out << "," << csv_field(exercise);
    for (const char *name : total_names)
        out << "," << name;
    out << "\r\n";
    std::vector<Row> all = rows(report);
    for (std::size_t l = 0; l < all.size(); ++l) {
        out << csv_field(report.learners[l]);
        for (const ExerciseResult *result : all[l].results)
            out << "," << cell_name(cell(*result));
        for (int total : all[l].totals)
            out << "," << total;
        out << "\r\n";
    }
}

} // namespace provjeri
