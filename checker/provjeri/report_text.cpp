// The report for a person: a line per solution, the failures that share a difference and a hint
// once, and in class mode the table of learners by exercises, at most 100 columns wide.

#include "checker/provjeri/reporters.h"
#include "checker/provjeri/utf8.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

namespace provjeri::reporters {

namespace {

constexpr std::size_t page_width = 100;

struct Paint {
    bool on;
    std::string operator()(const char *code, const std::string &text) const
    {
        return on && code != nullptr ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
    }
};

const char *const red = "31";
const char *const green = "32";

// Visible text padded with blanks to `width` terminal columns.
std::string padded(const std::string &text, std::size_t width)
{
    std::size_t have = utf8::width(text);
    return have >= width ? text : text + std::string(width - have, ' ');
}

// Lines made visible one by one, their line breaks kept.
std::string visible_lines(const std::string &text)
{
    std::string shown;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        shown += utf8::visible(line) + "\n";
    return shown;
}

// The words of `text`, for wrapped().
std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        all.push_back(word);
    return all;
}

// "a, b, c" after `first`, broken into lines of at most page_width columns, each line after the
// first indented by `indent`.
std::string wrapped(std::string first, const std::vector<std::string> &words, std::size_t indent,
                    const char *between = ",")
{
    std::string text;
    std::string line = std::move(first);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i] + (i + 1 < words.size() ? between : "");
        if (utf8::width(line) + 1 + utf8::width(word) > page_width && utf8::width(line) > indent) {
            text += line + "\n";
            line = std::string(indent, ' ') + word;
        } else {
            line += (line.empty() || line.back() == ' ' ? "" : " ") + word;
        }
    }
    return text + line + "\n";
}

// The text with its quoted texts and its numbers taken out, and without the caret lines.
std::string shape(const std::string &text)
{
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The caret under the first difference stands where the case's own text puts it.
        if (line.find_first_not_of(" ^") == std::string::npos)
            continue;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                for (++i; i < line.size() && line[i] != '"'; ++i)
                    if (line[i] == '\\')
                        ++i;
                out += "\"\"";
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                while (
                    i + 1 < line.size() &&
                    (std::isdigit(static_cast<unsigned char>(line[i + 1])) || line[i + 1] == '.'))
                    ++i;
                out += '#';
            } else {
                out += c;
            }
        }
        out += "\n";
    }
    return out;
}

// What two failures must share to be shown once: the verdict, where the case runs, the reason,
// and the shapes of the hints and of the difference (each case has its own input, and a hint
// quotes the numbers it saw). Failures without a hint share that only when they printed the same.
std::string group_key(const CaseResult &result)
{
    std::string key = std::string(verdict_name(result.verdict)) + (result.screen ? "s" : "t") +
                      level_name(result.level) + "\n" + result.reason + "\n";
    // Without a hint, only one output given whatever the input is one fault.
    if (result.hints.empty())
        key += "got " + result.got + "\n";
    for (const std::string &hint : result.hints)
        key += shape(hint);
    return key + shape(result.difference);
}

const char *verdict_label(Verdict verdict)
{
    switch (verdict) {
    case Verdict::failed:
        return "FAIL";
    case Verdict::error:
        return "ERROR";
    case Verdict::unchecked:
        return "NOT CHECKED";
    default:
        return "";
    }
}

// A path below the current folder as a path from it (the outputs beside an --output file are
// named in full), anything else as it is.
std::string near(const std::string &path)
{
    std::error_code error;
    std::filesystem::path from_here =
        std::filesystem::proximate(path, std::filesystem::current_path(error), error);
    if (error || from_here.empty() || *from_here.begin() == "..")
        return path;
    return from_here.string();
}

// A case's details (reporters::details()), each line visible, the prose wrapped to the page.
void write_details(std::ostream &out, const CaseResult &result)
{
    out << visible_lines(result.difference);
    if (!result.reason.empty())
        out << wrapped("    ", words(utf8::visible(result.reason)), 4, "");
    for (const std::string &hint : result.hints)
        out << wrapped("    hint:", words(utf8::visible(hint)), 10, "");
    if (!result.saved.empty())
        out << "    full output: " << utf8::visible(near(result.saved)) << "/\n";
}

void write_failures(std::ostream &out, const ExerciseResult &exercise, const Paint &paint)
{
    struct Group {
        std::string key;
        const CaseResult *first;
        std::vector<std::string> others;
    };
    std::vector<Group> groups;
    for (const CaseResult &result : exercise.cases) {
        if (result.verdict == Verdict::passed || result.verdict == Verdict::skipped)
            continue;
        std::string key = group_key(result);
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [&](const Group &group) { return group.key == key; });
        if (same == groups.end())
            groups.push_back({key, &result, {}});
        else
            same->others.push_back(utf8::visible(result.name));
    }
    for (const Group &group : groups) {
        const CaseResult &first = *group.first;
        out << "  " << paint(red, verdict_label(first.verdict)) << " " << utf8::visible(first.name)
            << " (" << level_name(first.level) << " level"
            << (first.screen ? ", at a terminal" : "") << ")\n";
        write_details(out, first);
        if (!group.others.empty())
            out << wrapped("    the same in " + std::to_string(group.others.size()) + " more " +
                               (group.others.size() == 1 ? "case:" : "cases:"),
                           group.others, 6);
    }
}

// The cases skipped, a line for each reason: "skipped a, b: why".
void write_skipped(std::ostream &out, const ExerciseResult &exercise)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> skipped;
    for (const CaseResult &result : exercise.cases) {
        if (result.verdict != Verdict::skipped)
            continue;
        auto same = std::find_if(skipped.begin(), skipped.end(),
                                 [&](const auto &entry) { return entry.first == result.reason; });
        if (same == skipped.end())
            skipped.push_back({result.reason, {utf8::visible(result.name)}});
        else
            same->second.push_back(utf8::visible(result.name));
    }
    for (auto &[reason, names] : skipped) {
        names.back() += ": " + utf8::visible(reason);
        out << wrapped("  skipped", names, 4);
    }
}

std::string fraction(int part, int whole)
{
    return std::to_string(part) + "/" + std::to_string(whole);
}

// "circle   ok   18/18 passed, 18/18 points", the failures below it.
void write_exercise(std::ostream &out, const ExerciseResult &exercise, bool class_mode,
                    const Paint &paint)
{
    std::string name = padded(utf8::visible(exercise.suite()), 20);
    if (exercise.state == ExerciseResult::State::error) {
        out << name << " " << paint(red, "ERROR") << " " << utf8::visible(exercise.source) << "\n";
        std::istringstream lines(exercise.error);
        for (std::string line; std::getline(lines, line);)
            out << "    " << utf8::visible(line) << "\n";
        return;
    }
    Counts counts = count(exercise);
    Points won = points(exercise);
    Cell cell = cell_of(exercise);
    const char *label = cell == Cell::passed    ? "ok  "
                        : cell == Cell::skipped ? "SKIP"
                        : cell == Cell::failed  ? "FAIL"
                        : cell == Cell::error   ? "ERROR"
                                                : "NOT CHECKED";
    std::string tally =
        fraction(counts.passed, counts.passed + counts.failed + counts.errors) + " passed";
    if (counts.skipped > 0)
        tally += ", " + std::to_string(counts.skipped) + " skipped";
    if (counts.unchecked > 0)
        tally += ", " + std::to_string(counts.unchecked) + " not checked";
    out << name << " "
        << paint(cell == Cell::passed    ? green
                 : cell == Cell::skipped ? nullptr
                                         : red,
                 label)
        << " " << tally << ", " << fraction(won.won, won.possible) << " points\n";
    if (!class_mode)
        write_skipped(out, exercise);
    write_failures(out, exercise, paint);
}

// A table of text cells: column 0 heads the rows.
struct Table {
    std::vector<std::string> heads;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<const char *>> colours; // each cell's, or nullptr
};

std::vector<std::size_t> widths(const Table &table)
{
    std::vector<std::size_t> width(table.heads.size());
    for (std::size_t c = 0; c < width.size(); ++c) {
        width[c] = utf8::width(table.heads[c]);
        for (const std::vector<std::string> &row : table.rows)
            width[c] = std::max(width[c], utf8::width(row[c]));
    }
    return width;
}

std::size_t total_width(const std::vector<std::size_t> &width)
{
    std::size_t total = 0;
    for (std::size_t w : width)
        total += w;
    return total + 2 * (width.size() - 1);
}

// The table, in blocks of columns that each fit the page, each block with the rows' heads.
void write_table(std::ostream &out, const Table &table, const Paint &paint)
{
    std::vector<std::size_t> width = widths(table);
    auto line = [&](const std::vector<std::string> &cells, const std::vector<const char *> *colours,
                    std::size_t first, std::size_t end) {
        std::string text = padded(cells[0], width[0]);
        for (std::size_t c = first; c < end; ++c) {
            std::string cell = padded(cells[c], width[c]);
            text += "  " + (colours != nullptr ? paint((*colours)[c], cell) : cell);
        }
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << "\n";
    };
    std::size_t first = 1;
    do {
        std::size_t used = width[0];
        std::size_t end = first;
        while (end < width.size() && (end == first || used + 2 + width[end] <= page_width))
            used += 2 + width[end++];
        if (first > 1)
            out << "\n";
        line(table.heads, nullptr, first, end);
        for (std::size_t r = 0; r < table.rows.size(); ++r)
            line(table.rows[r], &table.colours[r], first, end);
        first = end;
    } while (first < width.size());
}

std::string cell_text(const ExerciseResult *result, const char *&colour)
{
    colour = nullptr;
    if (result == nullptr)
        return "-";
    Counts counts = count(*result);
    switch (cell_of(*result)) {
    case Cell::passed:
        colour = green;
        return fraction(counts.passed, cases_run(counts));
    case Cell::failed:
        colour = red;
        return fraction(counts.passed, cases_run(counts));
    case Cell::error:
        colour = red;
        return "ERR";
    case Cell::unchecked:
        return "?";
    case Cell::skipped:
        return "skip";
    case Cell::missing:
        break;
    }
    return "-";
}

// Learners by exercises; turned (exercises by learners) when that is too wide, and folded into
// blocks when even that is.
Table class_table(const Grid &table, std::vector<std::string> &legend)
{
    bool any_left_out = std::any_of(table.left_out.begin(), table.left_out.end(),
                                    [](const auto &left) { return !left.empty(); });
    std::vector<std::string> total_heads = {"passed", "points"};
    if (any_left_out)
        total_heads.push_back("left out");
    Table rows;
    rows.heads.push_back("learner");
    for (const std::string &exercise : table.exercises)
        rows.heads.push_back(utf8::visible(exercise));
    rows.heads.insert(rows.heads.end(), total_heads.begin(), total_heads.end());
    for (std::size_t l = 0; l < table.learners.size(); ++l) {
        std::vector<std::string> row = {utf8::visible(table.learners[l])};
        std::vector<const char *> colours = {nullptr};
        for (const ExerciseResult *result : table.cells[l]) {
            colours.emplace_back();
            row.push_back(cell_text(result, colours.back()));
        }
        RowTotals sums = totals(table.cells[l]);
        row.push_back(std::to_string(sums.passed));
        row.push_back(fraction(sums.points.won, sums.points.possible));
        if (any_left_out)
            row.push_back(std::to_string(table.left_out[l].size()));
        colours.resize(row.size(), nullptr);
        rows.rows.push_back(row);
        rows.colours.push_back(colours);
    }
    if (total_width(widths(rows)) <= page_width)
        return rows;

    // Turned: a learner's name too long for a column's head is numbered, and named below.
    constexpr std::size_t longest_head = 12;
    Table turned;
    turned.heads.push_back("exercise");
    for (std::size_t l = 0; l < table.learners.size(); ++l) {
        std::string name = rows.rows[l][0];
        if (utf8::width(name) > longest_head) {
            std::string number = "#" + std::to_string(l + 1);
            legend.push_back(number + ": " + name);
            name = number;
        }
        turned.heads.push_back(name);
    }
    for (std::size_t c = 1; c < rows.heads.size(); ++c) {
        std::vector<std::string> row = {rows.heads[c]};
        std::vector<const char *> colours = {nullptr};
        for (std::size_t l = 0; l < rows.rows.size(); ++l) {
            row.push_back(rows.rows[l][c]);
            colours.push_back(rows.colours[l][c]);
        }
        turned.rows.push_back(row);
        turned.colours.push_back(colours);
    }
    return turned;
}

void write_class(std::ostream &out, const Report &report, const Paint &paint)
{
    Grid table = grid(report);
    std::vector<std::string> learner_legend;
    Table shown = class_table(table, learner_legend);
    out << "\n";
    write_table(out, shown, paint);
    out << wrapped("",
                   words("n/m: cases passed of those run; ERR: not built, or a case could not "
                         "start; ?: not checked (the checker's own trouble); skip: no case "
                         "ran; -: no file; passed: exercises passed; points: won of those "
                         "that could be won"),
                   0, "");
    for (const std::string &line : learner_legend)
        out << "  " << line << "\n";
    // The skipped cases of the class, a line for each reason.
    std::vector<std::pair<std::string, int>> skipped;
    for (const ExerciseResult &exercise : report.exercises)
        for (const CaseResult &result : exercise.cases) {
            if (result.verdict != Verdict::skipped)
                continue;
            auto same = std::find_if(skipped.begin(), skipped.end(), [&](const auto &entry) {
                return entry.first == result.reason;
            });
            if (same == skipped.end())
                skipped.emplace_back(result.reason, 1);
            else
                ++same->second;
        }
    for (const auto &[reason, number] : skipped)
        out << "skipped " << number << (number == 1 ? " case: " : " cases: ")
            << utf8::visible(reason) << "\n";
    out << "\n";
}

} // namespace

void write_text(std::ostream &out, const Report &report, bool colour)
{
    Paint paint{colour};
    for (const LeftOut &left : report.left_out)
        out << "left out: " << utf8::visible(left.line()) << "\n";
    for (const std::string &note : report.notes)
        out << "note: " << utf8::visible(note) << "\n";
    for (const Report::Replaced &replaced : report.replaced)
        out << utf8::visible(replaced.exercise) << ": the cases of " << utf8::visible(replaced.file)
            << ", in place of the built-in ones\n";
    for (const ExerciseResult &exercise : report.exercises) {
        Cell cell = cell_of(exercise);
        // The table says which passed and which are missing.
        if (report.class_mode && (cell == Cell::passed || cell == Cell::missing))
            continue;
        write_exercise(out, exercise, report.class_mode, paint);
    }
    if (report.class_mode)
        write_class(out, report, paint);
    // A class's points are each learner's, in the table.
    if (!report.class_mode) {
        Points won = points(report.exercises);
        out << "points: " << fraction(won.won, won.possible) << "\n";
    }
    Counts all = count(report.exercises);
    if (all.errors > 0)
        out << all.errors << " could not be built or started\n";
    if (all.unchecked > 0)
        out << all.unchecked << " could not be checked, for the checker's own trouble\n";
    out << all.passed << " passed, " << all.failed << " failed";
    if (all.skipped > 0)
        out << ", " << all.skipped << " skipped";
    out << "\n";
}

} // namespace provjeri::reporters
