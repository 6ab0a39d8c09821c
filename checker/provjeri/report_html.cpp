// The report as one HTML page that needs nothing beside it: a grid of learners by exercises
// coloured by verdict, each cell that did not pass opening the differences of its cases below
// the grid, sortable by learner and by score, readable printed. The page is plain ASCII: every
// other character is a character reference, and whatever HTML cannot show (controls, bytes that
// are no UTF-8) is written as the text report writes it ("\x1b"), marked as such.

#include "checker/provjeri/reporters.h"
#include "checker/provjeri/utf8.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace provjeri::reporters {

namespace {

// Each side of a difference is shown from a little before its first difference, this long.
constexpr std::size_t shown_before = 1000;
// Counted in bytes from where the window starts. shown_output starts at most 2000 bytes before the
// difference, so at least 1000 bytes from the difference on are shown where the output has that
// many.
constexpr std::size_t shown_length = 3000;

// Writes the code point as a hexadecimal character reference: 0x10D becomes "&#x10D;".
std::string reference(char32_t code)
{
    // Room enough for any value: "&#x", up to eight hexadecimal digits, ";" and the closing zero
    // make 13 characters.
    char text[16];
    std::snprintf(text, sizeof text, "&#x%X;", static_cast<unsigned>(code));
    return text;
}

// One piece of text as HTML: `markup` false for an attribute's value.
std::string html_piece(const utf8::Piece &piece, bool markup)
{
    // These pieces have no usable character reference, so their raw bytes are spelled out. The two
    // codes tested by value are noncharacters, which HTML does not allow even as references.
    if (!piece.valid || utf8::control(piece.code) || piece.code == 0xfffe || piece.code == 0xffff) {
        std::string shown = utf8::visible(piece.bytes);
        // A tag inside an attribute's value would be read as plain text, so there the spelled-out
        // bytes go without the span that marks them.
        return markup ? "<span class=\"esc\">" + shown + "</span>" : shown;
    }
    // Both kinds of quote are replaced as well as the markup characters, so the same result fits
    // between tags and inside a quoted attribute.
    switch (piece.code) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        break;
    }
    // ASCII is copied as it is and the rest becomes a reference, which keeps the page readable
    // whatever encoding it is opened with.
    return piece.code < 0x80 ? std::string(piece.bytes) : reference(piece.code);
}

// Each piece is converted once and appended to a new string, so the "&" of a reference made here
// is never escaped a second time: "a<b" gives "a&lt;b".
std::string html(std::string_view text, bool markup = true)
{
    std::string out;
    utf8::for_each(text, [&](const utf8::Piece &piece) { out += html_piece(piece, markup); });
    return out;
}

// For values that the callers put between double quotes: the same escaping as html, but without
// any span.
std::string attribute(std::string_view text)
{
    return html(text, false);
}

// Returns a byte offset that is valid for both strings, at most the length of the shorter. When
// one is the beginning of the other, that is its length: "5\n" and "5" give 1, which is the line
// break in the first and the end of the second.
std::size_t first_difference(const std::string &a, const std::string &b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// Output as it came, its line breaks kept and marked, blanks at the ends of lines and controls
// made visible, the piece at byte `mark` marked (at the end: the end marked), shown from a line
// start a little before the mark.
std::string shown_output(const std::string &bytes, std::size_t mark)
{
    // The window opens at a line start at least 999 bytes before the mark, or at 0 for an early
    // mark. With the mark at 5000 the search for a line break goes back from 4000: one at 3990
    // gives 3991, while one at 1000 would give 1001, too far back, so the window opens at 4000
    // instead.
    std::size_t from = 0;
    if (mark > shown_before) {
        std::size_t line = bytes.rfind('\n', mark - shown_before);
        // With no line break found the window belongs to the first line, which starts at 0;
        // otherwise the +1 steps past the break itself.
        from = line == std::string::npos ? 0 : line + 1;
        // Guards against very long lines: without this limit the mark could lie beyond the
        // shown_length bytes that are drawn.
        if (mark - from > 2 * shown_before)
            from = mark - shown_before;
    }
    // An offset into the whole output, cut to its size. As the window starts no later than the
    // mark, and the mark is at most the size, the length taken below cannot go under zero.
    std::size_t to = std::min(bytes.size(), from + shown_length);
    std::string out;
    if (from > 0)
        out += "<span class=\"note\">(" + std::to_string(from) + " bytes before)</span>\n";
    std::string_view text(bytes.data() + from, to - from);
    // Counts from the start of the whole output, not of the window, so that it can be compared
    // with the mark and with the full size.
    std::size_t at = from;
    utf8::for_each(text, [&](const utf8::Piece &piece) {
        std::string shown;
        std::size_t after = at + piece.bytes.size();
        // Looks at the next byte in the whole output, so a blank that merely ends the window is
        // not taken for one that ends a line. The test for the end comes first and keeps the index
        // within the string.
        bool line_end = after == bytes.size() || bytes[after] == '\n' || bytes[after] == '\r';
        if (piece.valid && piece.code == '\n')
            shown = "<span class=\"esc\">\\n</span>\n";
        else if (piece.valid && piece.code == ' ' && line_end)
            shown = "<span class=\"esc\">&#xB7;</span>";
        else
            shown = html_piece(piece, true);
        // The mark goes around the finished HTML of the piece, so a line break or a trailing blank
        // is marked in its visible form.
        out += at == mark ? "<mark>" + shown + "</mark>" : shown;
        at = after;
    });
    // This side ended while the other went on: for an expected "5\n" and an output of "5", the
    // output gets "(end)" and the expected side has its line break marked.
    if (mark == bytes.size() && to == bytes.size())
        out += "<mark class=\"end\">(end)</mark>";
    // The count is of raw bytes, not of characters or of the HTML written.
    if (to < bytes.size())
        out +=
            "\n<span class=\"note\">(" + std::to_string(bytes.size() - to) + " bytes more)</span>";
    return out;
}

// A screen's cells, a row of 80 for each of its 24 rows: each cell's HTML, "" behind a wide one.
std::vector<std::vector<std::string>> screen_cells(const ScreenState &screen)
{
    // The grid has 24 rows whatever the screen holds: missing rows are filled with blanks below
    // and rows past the last are not read.
    std::vector<std::vector<std::string>> cells(24);
    for (std::size_t r = 0; r < cells.size(); ++r) {
        if (r < screen.rows.size())
            utf8::for_each(screen.rows[r], [&](const utf8::Piece &piece) {
                // A cell is stored as finished HTML, so write_screens can compare two screens cell
                // by cell as plain strings.
                cells[r].push_back(html_piece(piece, true));
                // A character two columns wide takes a second, empty cell, which keeps the index
                // in the row equal to the column on the terminal. Without it the cursor and the
                // mark would be drawn too far right after such a character.
                if (piece.valid && utf8::columns(piece.code) == 2)
                    cells[r].emplace_back();
            });
        // Short rows are filled with blanks up to 80 cells; taking the larger of the two sizes
        // keeps a longer row from being cut.
        cells[r].resize(std::max<std::size_t>(cells[r].size(), 80), " ");
    }
    return cells;
}

// Joins the cells into one preformatted block. A cursor outside the grid, or a mark_row equal to
// the number of rows, matches no cell, and then nothing is highlighted.
std::string drawn_screen(const std::vector<std::vector<std::string>> &cells, int cursor_row,
                         int cursor_column, std::size_t mark_row, std::size_t mark_column)
{
    std::string out = "<pre class=\"screen\">";
    for (std::size_t r = 0; r < cells.size(); ++r) {
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            // A copy, because the tags for the cursor and the mark are wrapped around it and the
            // cells themselves must stay as they are.
            std::string cell = cells[r][c];
            if (static_cast<int>(r) == cursor_row && static_cast<int>(c) == cursor_column)
                cell = "<span class=\"cursor\">" + cell + "</span>";
            // Tested after the cursor, so a cell that is both has the cursor's span inside the
            // mark.
            if (r == mark_row && c == mark_column)
                cell = "<mark>" + cell + "</mark>";
            out += cell;
        }
        out += "\n";
    }
    return out + "</pre>";
}

// Draws both screens side by side and marks the same cell in each: the first that differs, row by
// row from the top and from the left within a row.
void write_screens(std::ostream &out, const CaseResult &result)
{
    auto expected = screen_cells(result.expected_screen);
    auto got = screen_cells(result.got_screen);
    // One past the last row stands for "no difference found". It stays so when the screens differ
    // in the cursor alone, and then only the captions and the drawn cursors tell them apart.
    std::size_t mark_row = expected.size();
    std::size_t mark_column = 0;
    // The break below leaves the inner loop only; the test of mark_row ends the outer one, so a
    // later row cannot replace the first difference.
    for (std::size_t r = 0; r < expected.size() && mark_row == expected.size(); ++r)
        for (std::size_t c = 0; c < std::min(expected[r].size(), got[r].size()); ++c)
            if (expected[r][c] != got[r][c]) {
                mark_row = r;
                mark_column = c;
                break;
            }
    const ScreenState &want = result.expected_screen;
    const ScreenState &have = result.got_screen;
    out << "<div class=\"sides\"><figure class=\"screen\"><figcaption>expected screen (cursor at "
           "row "
        << want.cursor_row << ", column " << want.cursor_column << ")</figcaption>"
        << drawn_screen(expected, want.cursor_row, want.cursor_column, mark_row, mark_column)
        << "</figure><figure class=\"screen\"><figcaption>its screen (cursor at row "
        << have.cursor_row << ", column " << have.cursor_column << ")</figcaption>"
        << drawn_screen(got, have.cursor_row, have.cursor_column, mark_row, mark_column)
        << "</figure></div>\n";
}

// Writes one case as an article. Input, reason, hints, text difference and saved folder each
// appear only when they hold something, and the screens or the two outputs only for a failed case.
void write_case(std::ostream &out, const CaseResult &result)
{
    out << "<article class=\"case " << verdict_name(result.verdict) << "\"><h3>"
        << html(result.name) << " <small>" << verdict_name(result.verdict) << ", "
        << level_name(result.level) << " level" << (result.screen ? ", at a terminal" : "") << ", "
        << result.points << (result.points == 1 ? " point" : " points") << "</small></h3>\n";
    // The input is made visible first and escaped after, so keys that are controls are already
    // plain text when html sees them and do not each get a span.
    if (!result.input.empty())
        out << "<p>" << (result.screen ? "keys typed" : "input typed") << ": <code class=\"typed\">"
            << html(utf8::visible(result.input)) << "</code></p>\n";
    // The cursor counts as part of the screen: equal rows with the cursor in another place are
    // still different screens.
    bool same_screens = result.expected_screen.rows == result.got_screen.rows &&
                        result.expected_screen.cursor_row == result.got_screen.cursor_row &&
                        result.expected_screen.cursor_column == result.got_screen.cursor_column;
    if (result.verdict == Verdict::failed && result.screen)
        write_screens(out, result);
    // A screen case whose screens agree failed on the bytes written to the terminal.
    bool sides = result.verdict == Verdict::failed && result.expected != result.got &&
                 (!result.screen || same_screens);
    if (sides) {
        // One offset serves both sides, so the mark stands at the same byte in the expected and in
        // the actual output.
        std::size_t at = first_difference(result.expected, result.got);
        out << "<div class=\"sides\"><figure><figcaption>expected</figcaption><pre class=\"text\">"
            << shown_output(result.expected, at)
            << "</pre></figure><figure><figcaption>its output</figcaption><pre class=\"text\">"
            << shown_output(result.got, at) << "</pre></figure></div>\n";
    }
    if (!result.reason.empty())
        out << "<p class=\"reason\">" << html(result.reason) << "</p>\n";
    if (!result.hints.empty()) {
        out << "<ul class=\"hints\">";
        for (const std::string &hint : result.hints)
            out << "<li>" << html(hint) << "</li>";
        out << "</ul>\n";
    }
    // Folded when the sides or the screens already show the difference, and open when this text is
    // the only account of it.
    if (!result.difference.empty())
        out << "<details class=\"said\"" << (sides || result.screen ? "" : " open")
            << "><summary>as the text report says it</summary><pre>" << html(result.difference)
            << "</pre></details>\n";
    // The slash is added here because the saved path names a folder.
    if (!result.saved.empty())
        out << "<p class=\"saved\">full output: <code>" << html(result.saved) << "/</code></p>\n";
    out << "</article>\n";
}

// Ties a grid cell to its details: write_cell links to this id and write_details gives it to the
// block. It is built from positions, as in "d-0-3" for the first row and fourth exercise, so names
// need not be fit for an id, and sorting the rows in the page does not disturb the links.
std::string cell_id(std::size_t row, std::size_t column)
{
    return "d-" + std::to_string(row) + "-" + std::to_string(column);
}

// Only text, nothing is divided, so a whole of 0 is fine and gives "0/0".
std::string fraction(int part, int whole)
{
    return std::to_string(part) + "/" + std::to_string(whole);
}

// The row's name: the learner, or outside class mode the folder of the solutions.
std::string row_name(const Report &report, const Grid &table, std::size_t row)
{
    // In class mode the row picks the learner; outside it the row plays no part and the name comes
    // from all the sources together.
    if (report.class_mode)
        return table.learners[row];
    // Holds the folder seen so far. Sources "work/a.cpp" and "work/b.cpp" give "work"; were the
    // second "other/b.cpp", the names would disagree and the result would be "solutions".
    std::string folder;
    for (const ExerciseResult &exercise : report.exercises) {
        std::error_code error;
        // Made absolute so that a bare "a.cpp" still has a parent folder to name, and normalized
        // below so that "." and ".." do not end up as the name.
        std::filesystem::path source = std::filesystem::absolute(exercise.source, error);
        std::string name = source.lexically_normal().parent_path().filename().string();
        if (error || (!folder.empty() && folder != name))
            return "solutions";
        folder = name;
    }
    // Still empty when the report has no exercises, and also when the sources have no named folder
    // above them.
    return folder.empty() ? "solutions" : folder;
}

// Writes one cell of the grid. A null result and one whose state is missing look the same, and
// neither gets a link, since write_details writes no block for them.
void write_cell(std::ostream &out, const ExerciseResult *result, const std::string &id)
{
    if (result == nullptr || result->state == ExerciseResult::State::missing) {
        out << "<td class=\"missing\" data-verdict=\"missing\" title=\"no file for it\">-</td>";
        return;
    }
    Cell cell = cell_of(*result);
    Counts counts = count(*result);
    Points won = points(*result);
    // Only cells that are none of these three show numbers: cases passed of those run. The points
    // are added below in either case.
    std::string shown = cell == Cell::error       ? std::string("ERR")
                        : cell == Cell::unchecked ? std::string("?")
                        : cell == Cell::skipped   ? std::string("skip")
                                                  : fraction(counts.passed, cases_run(counts));
    std::string inner = shown + "<small>" + fraction(won.won, won.possible) + " pts</small>";
    out << "<td class=\"" << cell_name(cell) << "\" data-verdict=\"" << cell_name(cell)
        << "\" title=\"" << attribute(result->source) << "\">";
    // The same condition makes write_details leave the block out, so the two must change together
    // or a link would lead nowhere. A passed cell with skipped cases keeps its link, to show what
    // was skipped.
    if (cell == Cell::passed && counts.skipped == 0)
        out << inner;
    else
        out << "<a href=\"#" << id << "\">" << inner << "</a>";
    out << "</td>";
}

void write_grid(std::ostream &out, const Report &report, const Grid &table)
{
    // Decides once whether the last column exists. The header and every row follow it, which keeps
    // their numbers of cells equal.
    bool any_left_out = std::any_of(table.left_out.begin(), table.left_out.end(),
                                    [](const auto &left) { return !left.empty(); });
    // The data-sort values are the keys the page's script sorts by. The first click on the learner
    // sorts upwards, the first on the points puts the highest score first.
    out << "<table id=\"grid\"><thead><tr><th><button type=\"button\" data-sort=\"learner\">"
        << (report.class_mode ? "learner" : "solutions") << "</button></th>";
    for (const std::string &exercise : table.exercises)
        out << "<th class=\"exercise\" title=\"" << attribute(exercise) << "\"><span>"
            << html(exercise) << "</span></th>";
    out << "<th><button type=\"button\" data-sort=\"score\">points</button></th><th>passed</th>"
        << (any_left_out ? "<th>left out</th>" : "") << "</tr></thead>\n<tbody>\n";
    for (std::size_t r = 0; r < table.learners.size(); ++r) {
        RowTotals sums = totals(table.cells[r]);
        // The share of points in millionths, cut to a whole number: 7 of 9 gives 777777. The LL
        // constant makes the product a long long before it can overflow an int, and a row with no
        // possible points gets 0 instead of a division by zero.
        long long score =
            sums.points.possible == 0 ? 0 : 1000000LL * sums.points.won / sums.points.possible;
        std::string name = row_name(report, table, r);
        // The script reads these three attributes: name and score are its sort keys, and the
        // order, the row's first position, settles ties.
        out << "<tr data-learner=\"" << attribute(name) << "\" data-score=\"" << score
            << "\" data-order=\"" << r << "\"><th>" << html(name) << "</th>";
        // Relies on each row of the table having an entry, possibly null, for every exercise, in
        // the order of the header.
        for (std::size_t c = 0; c < table.exercises.size(); ++c)
            write_cell(out, table.cells[r][c], cell_id(r, c));
        // The number passed is set against all exercises of the table, so those without a file
        // count in the whole.
        out << "<td class=\"points\">" << fraction(sums.points.won, sums.points.possible)
            << "</td><td class=\"passed-count\">" << sums.passed << "/" << table.exercises.size()
            << "</td>";
        // The cell is written even when this learner has nothing left out, to keep the columns in
        // line. Its link leads to the "left-out-" block that write_details makes for the same row.
        if (any_left_out) {
            const auto &left = table.left_out[r];
            out << "<td class=\"left-out\">";
            if (!left.empty())
                out << "<a href=\"#left-out-" << r << "\">" << left.size() << "</a>";
            out << "</td>";
        }
        out << "</tr>\n";
    }
    out << "</tbody></table>\n";
}

// Writes the blocks the grid links to, walking the same table with the same indexes so that the
// ids match.
void write_details(std::ostream &out, const Report &report, const Grid &table)
{
    out << "<section id=\"details\">\n";
    for (std::size_t r = 0; r < table.learners.size(); ++r) {
        std::string name = row_name(report, table, r);
        for (std::size_t c = 0; c < table.exercises.size(); ++c) {
            const ExerciseResult *result = table.cells[r][c];
            if (result == nullptr || result->state == ExerciseResult::State::missing)
                continue;
            Cell cell = cell_of(*result);
            Counts counts = count(*result);
            // Mirrors the test in write_cell: a cell without a link has no block here.
            if (cell == Cell::passed && counts.skipped == 0)
                continue;
            Points won = points(*result);
            // When the solution was not checked, the summary says so in place of a verdict and a
            // count of cases.
            bool built = result->state == ExerciseResult::State::checked;
            out << "<details id=\"" << cell_id(r, c) << "\" class=\"" << cell_name(cell)
                << "\"><summary>" << html(name) << " / " << html(table.exercises[c]) << ": "
                << (built ? std::string(cell_name(cell)) + ", " +
                                fraction(counts.passed, cases_run(counts)) + " passed"
                          : std::string("not built, or cannot start"))
                << ", " << fraction(won.won, won.possible) << " points <code>"
                << html(result->source) << "</code></summary>\n";
            if (result->state == ExerciseResult::State::error)
                out << "<pre class=\"error\">" << html(result->error) << "</pre>\n";
            // Passed cases are left out, so the block of a passed cell that was kept for its
            // skipped cases lists just the others.
            for (const CaseResult &one : result->cases)
                if (one.verdict != Verdict::passed)
                    write_case(out, one);
            out << "</details>\n";
        }
        if (!table.left_out[r].empty()) {
            out << "<details id=\"left-out-" << r << "\" class=\"skipped\"><summary>" << html(name)
                << ": left out</summary><ul>";
            for (const LeftOut *left : table.left_out[r])
                out << "<li>" << html(left->line()) << "</li>";
            out << "</ul></details>\n";
        }
    }
    out << "</section>\n";
}

// Declared here because write_html uses them before their definitions at the end. The size may
// stay open, as they are only streamed as zero-terminated text, and the later unnamed namespace is
// the same one within this source.
extern const char style[];
extern const char script[];

} // namespace

// Writes the page from top to bottom: summary, notes, grid, legend, details and script.
void write_html(std::ostream &out, const Report &report)
{
    // Built once and handed to both the grid and the details, so that a row or column number means
    // the same in each.
    Grid table = grid(report);
    Counts all = count(report.exercises);
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>provjeri: "
        << (report.class_mode ? std::to_string(table.learners.size()) + " learners"
                              : html(row_name(report, table, 0)))
        << "</title>\n<style>\n"
        << style << "</style>\n</head>\n<body>\n<header><h1>provjeri</h1><p class=\"summary\">"
        << level_name(report.level) << " level: " << all.passed << " passed, " << all.failed
        << " failed";
    // Passed and failed are always given; these three only when there are some.
    if (all.skipped > 0)
        out << ", " << all.skipped << " skipped";
    if (all.errors > 0)
        out << ", " << all.errors << " could not be built or started";
    if (all.unchecked > 0)
        out << ", " << all.unchecked << " could not be checked for the checker's own trouble";
    out << "</p></header>\n<main>\n";
    for (const std::string &note : report.notes)
        out << "<p class=\"note\">" << html(note) << "</p>\n";
    for (const Report::Replaced &replaced : report.replaced)
        out << "<p class=\"note\">" << html(replaced.exercise) << ": the cases of <code>"
            << html(replaced.file) << "</code>, in place of the built-in ones</p>\n";
    // Files left out that belong to no learner have no row to be counted in, so they are listed
    // above the grid.
    if (!table.left_out_of_none.empty()) {
        out << "<ul class=\"left-out\">";
        for (const LeftOut *left : table.left_out_of_none)
            out << "<li>left out: " << html(left->line()) << "</li>";
        out << "</ul>\n";
    }
    write_grid(out, report, table);
    out << "<p class=\"legend\"><span class=\"passed\">n/m</span> cases passed of those run "
           "<span class=\"failed\">n/m</span> a case failed <span class=\"error\">ERR</span> "
           "not built, or a case could not start <span class=\"unchecked\">?</span> not "
           "checked (the checker's own trouble) <span class=\"skipped\">skip</span> no case "
           "ran <span class=\"missing\">-</span> no file. A cell that did not pass opens its "
           "cases below.</p>\n";
    write_details(out, report, table);
    // The script comes after the grid and the details because it looks the grid up as soon as it
    // runs.
    out << "</main>\n<script>\n" << script << "</script>\n</body>\n</html>\n";
}

namespace {

// The cells take their classes from cell_name and the legend spells them out, so the colour rules
// have to use the same names as both.
const char style[] =
    R"(:root { font: 15px/1.4 "DejaVu Sans", system-ui, sans-serif; color: #1f2328; }
body { margin: 1.5rem; }
h1 { font-size: 1.4rem; margin: 0; }
.summary, .note, .legend { color: #57606a; }
table#grid { border-collapse: collapse; margin: 1rem 0; }
#grid th, #grid td { border: 1px solid #d0d7de; padding: 0.25rem 0.45rem; text-align: center; }
#grid tbody th { text-align: left; font-weight: 600; white-space: nowrap; }
#grid thead th { background: #f6f8fa; font-size: 0.8rem; vertical-align: bottom; }
#grid th.exercise span { writing-mode: vertical-rl; transform: rotate(180deg); white-space: nowrap; }
#grid td small { display: block; font-size: 0.7rem; opacity: 0.8; }
#grid td a { color: inherit; text-decoration: none; display: block; }
#grid td a:hover { text-decoration: underline; }
button[data-sort] { font: inherit; font-weight: 600; border: 0; background: none; cursor: pointer; padding: 0; }
button[data-sort]::after { content: " \2195"; color: #8c959f; }
th[aria-sort="ascending"] button::after { content: " \2191"; color: inherit; }
th[aria-sort="descending"] button::after { content: " \2193"; color: inherit; }
.passed { background: #dafbe1; color: #116329; }
.failed { background: #ffebe9; color: #a40e26; }
.error { background: #ff8182; color: #4c0009; font-weight: 600; }
.unchecked { background: #fff8c5; color: #7d4e00; }
.skipped { background: #eaeef2; color: #57606a; }
.missing { background: #f6f8fa; color: #8c959f; }
.legend span { padding: 0 0.35rem; border-radius: 3px; }
td.points { font-weight: 600; }
section#details details { border: 1px solid #d0d7de; border-radius: 6px; margin: 0.5rem 0; background: #fff; }
section#details > details > summary { padding: 0.4rem 0.6rem; cursor: pointer; font-weight: 600; }
section#details > details[open] > summary { border-bottom: 1px solid #d0d7de; }
details:target > summary { outline: 2px solid #0969da; }
article.case { padding: 0.3rem 0.8rem 0.6rem; border-top: 1px dashed #d0d7de; background: #fff; color: #1f2328; }
article.case:first-of-type { border-top: 0; }
article.case h3 { font-size: 1rem; margin: 0.4rem 0; }
article.case h3 small { font-weight: normal; color: #57606a; }
.sides { display: flex; gap: 1rem; flex-wrap: wrap; }
.sides figure { margin: 0; flex: 1 1 20rem; min-width: 0; }
figcaption { font-size: 0.8rem; color: #57606a; }
pre { font: 13px/1.3 "DejaVu Sans Mono", ui-monospace, monospace; background: #f6f8fa; padding: 0.4rem; overflow-x: auto; margin: 0.2rem 0; white-space: pre; }
.sides figure.screen { flex: 0 0 auto; }
pre.screen { display: inline-block; font-size: 11px; line-height: 1.15; background: #0d1117; color: #e6edf3; }
pre.screen .cursor { background: #e6edf3; color: #0d1117; }
mark { background: #ffd33d; color: #1f2328; outline: 1px solid #bf8700; }
.esc { color: #8250df; }
pre.screen .esc { color: #d2a8ff; }
.note { font-style: italic; }
.hints { margin: 0.3rem 0; padding: 0; list-style: none; }
.hints li::before { content: "hint: "; font-weight: 600; }
.reason, .saved { margin: 0.3rem 0; color: #57606a; }
@media print {
  :root { font-size: 11px; }
  body { margin: 0; }
  button[data-sort]::after { content: none; }
  details.said { display: none; }
  * { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
  section#details details { break-inside: avoid-page; }
}
)";

// The page's one script, the project's own: sorting, and opening the cases of a cell.
const char script[] = R"((function () {
  'use strict';
  var grid = document.getElementById('grid');
  var body = grid.tBodies[0];
  var ascending = {};
  function sortBy(key, button) {
    var up = ascending[key] = !ascending[key];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var order = key === 'score'
        ? Number(b.dataset.score) - Number(a.dataset.score)
        : a.dataset.learner.localeCompare(b.dataset.learner, 'hr');
      if (order === 0)
        order = Number(a.dataset.order) - Number(b.dataset.order);
      return up ? order : -order;
    });
    rows.forEach(function (row) { body.appendChild(row); });
    grid.querySelectorAll('thead th').forEach(function (th) { th.removeAttribute('aria-sort'); });
    button.parentNode.setAttribute('aria-sort', up === (key === 'learner') ? 'ascending' : 'descending');
  }
  grid.querySelectorAll('button[data-sort]').forEach(function (button) {
    button.addEventListener('click', function () { sortBy(button.dataset.sort, button); });
  });
  function open(id) {
    var target = id && document.getElementById(id);
    if (target && target.tagName === 'DETAILS')
      target.open = true;
  }
  document.addEventListener('click', function (event) {
    var link = event.target.closest('a[href^="#"]');
    if (link)
      open(link.getAttribute('href').slice(1));
  });
  window.addEventListener('hashchange', function () { open(location.hash.slice(1)); });
  open(location.hash.slice(1));
  var opened = [];
  window.addEventListener('beforeprint', function () {
    document.querySelectorAll('section#details > details:not([open])').forEach(function (d) {
      d.open = true;
      opened.push(d);
    });
  });
  window.addEventListener('afterprint', function () {
    opened.forEach(function (d) { d.open = false; });
    opened = [];
  });
})();
)";

} // namespace

} // namespace provjeri::reporters
