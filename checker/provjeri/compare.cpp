#include "checker/provjeri/compare.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace provjeri {

namespace {

// How much of a text a person is shown on one line of a report, in columns of its escaped form:
// with what goes before and after it, a line fits 100 columns. A screen's row is shown whole.
constexpr std::size_t shown_bytes = 64;
constexpr std::size_t shown_row = 90;
// Outputs longer than this, or of more lines, get a diff of the lines around the difference.
constexpr std::size_t short_text = 100;
constexpr int diff_context = 3;

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> split_lines(const std::string &text)
{
    // Each line keeps its "\n", so that a missing final one shows.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::size_t first_difference(const std::string &a, const std::string &b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// The escaped form's length of bytes[0, end).
std::size_t escaped_width(const std::string &bytes, std::size_t end)
{
    return cases::escape(bytes.substr(0, end)).size();
}

// A caret under column `at` of a quoted text that starts `indent` columns in.
std::string caret(std::size_t indent, std::size_t at)
{
    return std::string(indent + 1 + at, ' ') + "^\n";
}

// A unified diff of the lines around the first difference.
std::string line_diff(const std::string &expected, const std::string &got, std::size_t at)
{
    std::vector<std::string> a = split_lines(expected);
    std::vector<std::string> b = split_lines(got);
    std::size_t line = static_cast<std::size_t>(
        std::count(expected.begin(), expected.begin() + static_cast<long>(at), '\n'));
    std::size_t from = line > diff_context ? line - diff_context : 0;
    // A window of each side, compared by their longest common run of lines.
    constexpr std::size_t window = 12;
    std::size_t a_end = std::min(a.size(), from + window);
    std::size_t b_end = std::min(b.size(), from + window);
    std::size_t n = a_end - std::min(from, a_end);
    std::size_t m = b_end - std::min(from, b_end);
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = a[from + i] == b[from + j]
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::string> body;
    std::size_t i = 0, j = 0;
    int last_change = -1;
    while (i < n || j < m) {
        if (i < n && j < m && a[from + i] == b[from + j]) {
            body.push_back("  " + shown(a[from + i], shown_bytes));
            ++i;
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            // What was expected and is not there first, as a unified diff shows it.
            body.push_back("- " + shown(a[from + i], shown_bytes));
            last_change = static_cast<int>(body.size());
            ++i;
        } else {
            body.push_back("+ " + shown(b[from + j], shown_bytes));
            last_change = static_cast<int>(body.size());
            ++j;
        }
    }
    // Up to a few unchanged lines after the last change.
    std::size_t keep = std::min(body.size(), static_cast<std::size_t>(last_change + diff_context));
    body.resize(keep);
    std::string text = "    --- expected\n    +++ got\n";
    text += "    @@ -" + std::to_string(from + 1) + " +" + std::to_string(from + 1) + " @@\n";
    for (const std::string &row : body)
        text += "    " + row + "\n";
    if (a_end < a.size() || b_end < b.size())
        text += "    ...\n";
    return text;
}

// The numbers in a text, and the text with each replaced by "#".
struct Numbers {
    std::string shape;
    std::vector<std::string> numbers;
};

Numbers numbers_in(const std::string &text)
{
    Numbers found;
    auto digit = [&](std::size_t at) {
        return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
    };
    for (std::size_t i = 0; i < text.size();) {
        bool sign = (text[i] == '-' || text[i] == '+') && digit(i + 1);
        if (!sign && !digit(i)) {
            found.shape += text[i++];
            continue;
        }
        std::size_t end = i + 1;
        while (digit(end))
            ++end;
        // A point and at most six decimals, as %f prints them: a seventh digit begins the next
        // number, which %f wrote right after ("28.26000078.500000").
        if (end < text.size() && text[end] == '.') {
            std::size_t point = end++;
            while (digit(end) && end - point <= 6)
                ++end;
        }
        if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
            std::size_t at = end + 1;
            if (at < text.size() && (text[at] == '-' || text[at] == '+'))
                ++at;
            if (digit(at)) {
                end = at;
                while (digit(end))
                    ++end;
            }
        }
        found.numbers.push_back(text.substr(i, end - i));
        found.shape += '#';
        i = end;
    }
    return found;
}

bool lower_equal(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips blanks at the ends of lines and of the text; the blanks inside a line stay.
std::string strip_line_ends(const std::string &text)
{
    std::string kept;
    std::string pending;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            pending += c;
        } else {
            if (c != '\n')
                kept += pending;
            pending.clear();
            kept += c;
        }
    }
    return kept;
}

// The texts that system("pause") prints, as Windows says it in English and in Croatian.
const char *const pause_texts[] = {
    "Press any key to continue",
    "Pritisnite bilo koju tipku",
    "Za nastavak pritisnite bilo koju tipku",
};

bool has_pause_text(const std::string &text)
{
    return std::any_of(std::begin(pause_texts), std::end(pause_texts),
                       [&](const char *pause) { return text.find(pause) != std::string::npos; });
}

std::string pause_hint(const cases::Exercise &exercise)
{
    if (exercise.waits_for_key)
        return "system(\"pause\") prints its own text (\"Press any key to continue . . .\"): "
               "the exercise waits for a key with _getch() from conio.h and prints nothing";
    return "system(\"pause\") prints its own text (\"Press any key to continue . . .\") and "
           "waits for a key: the exercise does neither, so leave it out (a window that closes at "
           "the end stays open when the program runs in a console of its own, or with Ctrl+F5 "
           "in Visual Studio)";
}

constexpr char sleep_reads_nothing[] =
    "sleep() (Sleep() on Windows) lets time pass and reads nothing";
constexpr char stopped_itself[] =
    "it had stopped itself (raise(SIGSTOP), or kill() of its own process with a stop signal): a "
    "stopped program does nothing more until something continues it, and nothing does";

std::string caught_hint(Outcome::Caught caught)
{
    switch (caught) {
    case Outcome::Caught::waiting:
        return "it was waiting when it was stopped: for input that will not come (the case types "
               "only what is shown above, then the input ends), or for a key";
    case Outcome::Caught::sleeping:
        return std::string("it was asleep when it was stopped: ") + sleep_reads_nothing;
    case Outcome::Caught::stopped:
        return stopped_itself;
    case Outcome::Caught::busy:
        break;
    }
    return "it was busy when it was stopped: a loop that does not end?";
}

// The reason a run that did not end as it should gives, and the hint for it.
void describe_end(const Outcome &outcome, const Limits &limits, CaseResult &result)
{
    switch (outcome.end) {
    case End::timed_out:
        result.difference +=
            "    still running after " + seconds(limits.wall) + " of waiting: stopped\n";
        result.hints.push_back(caught_hint(outcome.caught));
        break;
    case End::cpu_exceeded:
        result.difference +=
            "    used more than " + seconds(limits.cpu_limit()) + " of processor time: stopped\n";
        result.hints.push_back(caught_hint(Outcome::Caught::busy));
        break;
    case End::output_capped:
        result.difference += "    wrote more than " + std::to_string(limits.output_bytes >> 20) +
                             " MiB: reading stopped there and it was stopped\n";
        result.hints.push_back("a loop that does not end, printing as it goes?");
        break;
    case End::signalled:
        result.difference += "    ended by the signal " + signal_name(outcome.signal) + "\n";
        if (std::string hint = signal_hint(outcome.signal); !hint.empty())
            result.hints.push_back(hint);
        break;
    default:
        break;
    }
}

void compare_status(int expected_status, int expected_signal, const Outcome &outcome,
                    const Limits &limits, CaseResult &result)
{
    if (outcome.end == End::exited && expected_signal == 0 && outcome.status != expected_status)
        result.difference += "    exit status " + std::to_string(outcome.status) + ", where " +
                             std::to_string(expected_status) + " belongs\n";
    else if (outcome.end == End::exited && expected_signal != 0)
        result.difference += "    exit status " + std::to_string(outcome.status) +
                             ", where the signal " + signal_name(expected_signal) +
                             " should end it\n";
    else if (outcome.end == End::signalled && outcome.signal != expected_signal)
        describe_end(outcome, limits, result);
}

std::string rows_text(const std::vector<std::string> &rows)
{
    std::string text;
    for (const std::string &row : rows)
        text += row + "\n";
    return text;
}

std::string picture(const std::vector<std::string> &rows, int row, int column)
{
    std::string text;
    for (const std::string &line : rows)
        text += "      |" + shown(line, shown_row) + "\n";
    return text + "      cursor at row " + std::to_string(row) + ", column " +
           std::to_string(column) + "\n";
}

std::string then_text(cases::Then then)
{
    switch (then) {
    case cases::Then::waits_for_key:
        return "wait for a key";
    case cases::Then::reads_line:
        return "read a line";
    case cases::Then::ends:
        return "end";
    }
    return "";
}

std::string doing_text(StepSeen::Doing doing)
{
    switch (doing) {
    case StepSeen::Doing::key_wait:
        return "waits for a key";
    case StepSeen::Doing::line_wait:
        return "reads a line";
    case StepSeen::Doing::ended:
        return "has ended";
    case StepSeen::Doing::asleep:
        return "sleeps for a time without reading";
    case StepSeen::Doing::stopped:
        return "has stopped itself";
    case StepSeen::Doing::neither:
        return "neither waits nor has ended";
    }
    return "";
}

// A run that did not start: the program's error, or the checker's own trouble, which is never
// the learner's. True when it did not.
bool not_run(const Outcome &outcome, CaseResult &result)
{
    if (outcome.end != End::not_started && outcome.end != End::trouble)
        return false;
    result.verdict = outcome.end == End::trouble ? Verdict::unchecked : Verdict::error;
    result.reason = outcome.why;
    return true;
}

void number_hints(const std::string &expected, const std::string &got,
                  std::vector<std::string> &hints)
{
    Numbers want = numbers_in(expected);
    Numbers have = numbers_in(got);
    if (want.shape != have.shape || want.numbers.size() != have.numbers.size())
        return;
    for (std::size_t i = 0; i < want.numbers.size(); ++i) {
        const std::string &w = want.numbers[i];
        const std::string &h = have.numbers[i];
        if (w == h)
            continue;
        double wv = std::strtod(w.c_str(), nullptr);
        double hv = std::strtod(h.c_str(), nullptr);
        auto decimals_of = [](const std::string &number) -> std::size_t {
            std::size_t point = number.find('.');
            return point == std::string::npos ? 0 : number.size() - point - 1;
        };
        std::size_t decimals = decimals_of(w);
        bool exponent = h.find_first_of("eE") != std::string::npos;
        bool other_form = decimals_of(h) != decimals || exponent;
        // The same value in another form: what was printed is the value rounded to the digits
        // it shows (to six significant ones with an exponent).
        double unit = exponent ? std::fabs(wv) * 5e-6
                               : 0.5 * std::pow(10.0, -static_cast<double>(decimals_of(h)));
        if (wv == hv || (other_form && std::fabs(hv - wv) <= unit * 1.0001)) {
            std::string how = decimals == 6 ? ": print it with %f, or with fixed and "
                                              "setprecision(6) (cout << fixed << "
                                              "setprecision(6))"
                                            : "";
            hints.push_back("a number in another format (" + h + " for " + w + ")" + how);
            return;
        }
        // One float step of the value, or one unit of the last digit printed where that is
        // coarser: the rounding of a float computed in float instead of wider, or of a double
        // where the exercise stores a float.
        auto f = static_cast<float>(wv);
        double step = std::nextafter(f, INFINITY) - f;
        // A whole number has no digit to round: one apart is another value.
        double digit = decimals == 0 ? 0.0 : std::pow(10.0, -static_cast<double>(decimals));
        if (std::fabs(hv - wv) <= std::max(step, digit) * 1.01) {
            hints.push_back(h + " for " + w + " is a float step away: the exercise stores the " +
                            "value in a float (not a double) and computes the rest wider, as "
                            "it says");
            return;
        }
    }
}

std::string without(std::string text, const char *characters)
{
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return std::strchr(characters, c) != nullptr; }),
               text.end());
    return text;
}

// The pieces of `text` between the occurrences of `mark`.
std::vector<std::string> pieces(const std::string &text, const std::string &mark)
{
    std::vector<std::string> found;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(mark, start)) != std::string::npos;
         start = at + mark.size())
        found.push_back(text.substr(start, at - start));
    found.push_back(text.substr(start));
    return found;
}

constexpr char read_by_character[] = "getchar() and cin.get() read one character, Enter "
                                     "included, where scanf(\"%d\") and cin >> read the number";

// A program that reads its choice a character at a time (getchar, cin.get) takes the line break
// or the blank after each number for one more choice: between its prompts (the menu written
// again and again) it gives every answer expected and more, one and the same each time (the
// wrong choice's). The answer, or empty when the output is not so.
std::string extra_answer(const cases::Exercise &exercise, const std::string &want,
                         const std::string &have)
{
    if (!exercise.reads || exercise.before_first_read.empty())
        return "";
    std::vector<std::string> expected = pieces(want, exercise.before_first_read);
    std::vector<std::string> got = pieces(have, exercise.before_first_read);
    if (got.size() <= expected.size())
        return "";
    std::string extra;
    std::size_t e = 0;
    for (const std::string &piece : got) {
        if (e < expected.size() && piece == expected[e]) {
            ++e;
        } else if (extra.empty() || piece == extra) {
            extra = piece;
        } else {
            return "";
        }
    }
    return e == expected.size() && !extra.empty() ? extra : "";
}

// At a terminal the same fault shows after the key that ends an answer's wait: where the menu
// should come back, the line break left over from the choice is read as the next choice, and the
// screen shows that choice's answer alone, cleared as every answer is. The answer (one of those
// the exercise's text cases print between their prompts), or empty when the screen is not so.
std::string answer_to_the_enter(const cases::Exercise &exercise, const cases::ScreenCase &screen,
                                std::size_t i, const StepSeen &seen)
{
    const std::string &menu = exercise.before_first_read;
    if (!exercise.reads || menu.empty() || i == 0 ||
        screen.steps[i - 1].then != cases::Then::waits_for_key || seen.rows.empty())
        return "";
    if (rows_text(screen.steps[i].rows).find(menu) == std::string::npos)
        return "";
    std::string shows = rows_text(seen.rows);
    shows.pop_back();
    for (const cases::TextCase &text : exercise.text)
        for (const std::string &answer : pieces(text.output, menu))
            if (!answer.empty() && answer == shows)
                return answer;
    return "";
}

// `text` with each number printed as %f prints it (digits, a point and six decimals) printed
// instead as cout prints a float or a double by default: six significant digits, the point and
// the zeros after the last of them left out, an exponent for the large and the small (%g). The
// first number that changes goes into `example`, "28.26 for 28.260000". Numbers written back to
// back by %f ("28.26000078.500000") are told apart by their six decimals.
std::string as_cout_prints(const std::string &text, std::string &example)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        if (text[i] == '-')
            ++i;
        std::size_t digits = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        bool fixed = i > digits && i + 7 <= text.size() && text[i] == '.' &&
                     std::all_of(text.begin() + static_cast<long>(i) + 1,
                                 text.begin() + static_cast<long>(i) + 7, [](char c) {
                                     return std::isdigit(static_cast<unsigned char>(c));
                                 });
        if (!fixed) {
            i = std::max(i, start + 1);
            out += text.substr(start, i - start);
            continue;
        }
        i += 7;
        std::string number = text.substr(start, i - start);
        char general[32];
        std::snprintf(general, sizeof general, "%g", std::strtod(number.c_str(), nullptr));
        if (example.empty() && number != general)
            example = std::string(general) + " for " + number;
        out += general;
    }
    return out;
}

} // namespace

std::string seconds(std::chrono::milliseconds limit)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

std::string mapped(const std::string &text, bool windows, bool clears)
{
    if (!windows)
        return text;
    std::string out = replace_all(text, "\r\n", "\n");
    // A Windows cls on a pipe may write a form feed where these programs write nothing.
    if (clears)
        out.erase(std::remove(out.begin(), out.end(), '\f'), out.end());
    return out;
}

std::string difference(const std::string &expected, const std::string &got)
{
    std::size_t at = first_difference(expected, got);
    std::string text;
    text += "    expected: " + shown(expected, shown_bytes) + "\n";
    text += "    got:      " + shown(got, shown_bytes) + "\n";
    std::size_t column = escaped_width(got, at);
    bool long_text = expected.size() > short_text || got.size() > short_text ||
                     std::count(expected.begin(), expected.end(), '\n') > 2;
    if (column < shown_bytes)
        text += caret(14, column);
    if (long_text) {
        std::size_t line = static_cast<std::size_t>(
            std::count(got.begin(), got.begin() + static_cast<long>(at), '\n'));
        std::size_t line_start = at == 0 ? 0 : got.rfind('\n', at - 1);
        line_start = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
        text += "    first difference at line " + std::to_string(line + 1) + ", column " +
                std::to_string(at - line_start + 1) + " (byte " + std::to_string(at + 1) + ")\n";
        text += line_diff(expected, got, at);
    }
    return text;
}

std::vector<std::string> output_hints(const cases::Exercise &exercise, const std::string &expected,
                                      const std::string &got)
{
    std::vector<std::string> hints;
    if (has_pause_text(got) && !has_pause_text(expected))
        hints.push_back(pause_hint(exercise));
    // The final line break apart, what else differs.
    auto ends_line = [](const std::string &text) { return text.ends_with('\n'); };
    auto but_the_final_break = [&](const std::string &text) {
        return ends_line(text) ? text.substr(0, text.size() - 1) : text;
    };
    bool final_break = ends_line(expected) != ends_line(got);
    std::string want = but_the_final_break(expected);
    std::string have = but_the_final_break(got);
    std::size_t before = hints.size();
    bool line_breaks = false; // the hint covers the final line break too
    std::string example;
    std::string extra;
    if (want == have)
        ;
    // Mapped before the final line break is taken off: the last line ends in "\r\n" too.
    else if (got.find("\r\n") != std::string::npos &&
             but_the_final_break(replace_all(got, "\r\n", "\n")) == want)
        hints.push_back("lines end in \"\\r\\n\": write \"\\n\" alone (a file opened or a "
                        "stream set in binary mode on Windows writes \"\\r\\n\" by hand)");
    else if (strip_line_ends(have) == strip_line_ends(want))
        hints.push_back("spaces differ at the end of a line: the exercise prints no blank "
                        "there, or one where the output has none");
    else if (without(have, " \t") == without(want, " \t"))
        hints.push_back("only blanks differ, between the numbers or at the ends of the lines: "
                        "the exercise prints exactly the blanks shown, where printf(\"%d \") "
                        "or cout << x << \" \" writes one after every number");
    else if (lower_equal(have, want))
        hints.push_back("the letter case differs: the texts must be exactly as the exercise "
                        "gives them");
    else if (std::count(want.begin(), want.end(), '\n') > 0 &&
             without(have, "\n") == without(want, "\n")) {
        line_breaks = true;
        hints.push_back(have.find('\n') == std::string::npos
                            ? "no line breaks at all: every line's \"\\n\" is missing "
                              "(printf(\"%d\\n\", x), or cout << x << endl)"
                            : "only line breaks differ: a \"\\n\" is missing, or one too "
                              "many, inside the output");
    } else if (as_cout_prints(want, example) == have && !example.empty())
        hints.push_back("a number in another format (" + example +
                        "): print it with %f, or with fixed and setprecision(6) (cout << fixed "
                        "<< setprecision(6), from <iomanip>)");
    else if (!(extra = extra_answer(exercise, want, have)).empty())
        hints.push_back("an answer too many after a choice, the same every time (" +
                        shown(extra, 40) +
                        "): the line break or the blank after each number is read as a choice "
                        "of its own; " +
                        read_by_character);
    else
        number_hints(want, have, hints);
    if (final_break && !line_breaks && (want == have || hints.size() > before))
        hints.push_back(ends_line(expected)
                            ? "the final line break differs: the output should end with \"\\n\""
                            : "the final line break differs: the exercise's output ends without a "
                              "line break");
    return hints;
}

CaseResult judge_text(const cases::Exercise &exercise, const cases::TextCase &text,
                      const Outcome &outcome, bool windows, const Limits &limits)
{
    CaseResult result;
    result.name = text.name;
    result.level = text.level;
    result.line = text.line;
    result.points = text.points;
    result.input = text.input;
    result.expected = text.output;
    result.took = outcome.took;
    if (not_run(outcome, result))
        return result;
    std::string out = mapped(outcome.out, windows, exercise.clears);
    std::string err = mapped(outcome.err, windows, exercise.clears);
    result.got = out;
    bool output_checked = text.out == cases::Output::pipe;
    bool same_out = !output_checked || out == text.output;
    bool same_err = err == text.error;
    bool same_end = outcome.end == End::exited
                        ? text.signal == 0 && outcome.status == text.status
                        : outcome.end == End::signalled && outcome.signal == text.signal;
    if (same_out && same_err && same_end) {
        result.verdict = Verdict::passed;
        return result;
    }
    result.verdict = Verdict::failed;
    if (!text.input.empty() || text.in != cases::Input::text)
        result.difference +=
            "    input:    " +
            (text.in == cases::Input::text     ? shown(text.input, shown_bytes)
             : text.in == cases::Input::folder ? std::string("a folder, which cannot be read")
                                               : std::string("none (closed)")) +
            "\n";
    if (!same_out) {
        result.difference += difference(text.output, out);
        for (std::string &hint : output_hints(exercise, text.output, out))
            result.hints.push_back(hint);
    }
    if (!same_err) {
        result.difference += "    standard error:\n" + difference(text.error, err);
        if (has_pause_text(err))
            result.hints.push_back(pause_hint(exercise));
    }
    if (!same_end) {
        if (outcome.end == End::exited || outcome.end == End::signalled)
            compare_status(text.status, text.signal, outcome, limits, result);
        else
            describe_end(outcome, limits, result);
    } else if (out.empty() && err.empty() &&
               (outcome.end == End::signalled || outcome.status != 0)) {
        // The end was the one the case expects, but with nothing written it is the likeliest
        // reason for the empty output: said, as a crash or a launcher's failure would be.
        result.difference +=
            "    it wrote nothing, and ended with " +
            (outcome.end == End::signalled ? "the signal " + signal_name(outcome.signal)
                                           : "exit status " + std::to_string(outcome.status)) +
            "\n";
    }
    return result;
}

bool stopped_at_limit(const Outcome &outcome)
{
    return outcome.end == End::timed_out || outcome.end == End::cpu_exceeded;
}

void show_unbuffered(const std::string &first, const std::string &again, bool windows, bool clears,
                     CaseResult &result)
{
    std::string shown_again = mapped(again, windows, clears);
    if (again.size() <= first.size() || shown_again.empty())
        return;
    result.difference += "    what it printed before it was stopped (run again unbuffered):\n"
                         "              " +
                         shown(shown_again, shown_bytes) + "\n";
}

namespace {

std::string enter_read_as_choice(const std::string &answer)
{
    return "after the key, the answer " + shown(answer, 40) +
           " where the menu belongs: the Enter after the choice is read as a choice of its own; " +
           read_by_character;
}

// Step `i` of a screen case of `exercise` against what was seen of it, into `result` (`at` says
// after what); false when it went otherwise than the case says.
bool judge_step(const cases::Exercise &exercise, const cases::ScreenCase &screen, std::size_t i,
                const StepSeen &seen, const std::string &at, const Outcome &end,
                const Limits &limits, CaseResult &result)
{
    const cases::Step &step = screen.steps[i];
    result.expected = rows_text(step.rows);
    result.got = rows_text(seen.rows);
    result.expected_screen = {step.rows, step.cursor_row, step.cursor_column};
    result.got_screen = {seen.rows, seen.cursor_row, seen.cursor_column};
    if (seen.rows != step.rows && !seen.drawn_after) {
        result.verdict = Verdict::failed;
        result.difference += at + ", the screen should show\n" +
                             picture(step.rows, step.cursor_row, step.cursor_column) +
                             "    but shows\n" +
                             picture(seen.rows, seen.cursor_row, seen.cursor_column);
        for (std::string &hint : output_hints(exercise, result.expected, result.got))
            result.hints.push_back(hint);
        // The rows wanted are there, below what should have been cleared away.
        if (seen.rows.size() > step.rows.size() && !step.rows.empty() &&
            std::equal(step.rows.begin(), step.rows.end(),
                       seen.rows.end() - static_cast<long>(step.rows.size())))
            result.hints.push_back("no clear where one belongs: the screen should have "
                                   "been cleared first (system(\"cls\"))");
        if (std::string answer = answer_to_the_enter(exercise, screen, i, seen); !answer.empty())
            result.hints.push_back(enter_read_as_choice(answer));
        return false;
    }
    // Drawn after: the rows and the cursor seen are those of the drawing that followed.
    if (seen.drawn_after) {
        result.verdict = Verdict::failed;
        result.difference += at + ", the screen was right, then changed to\n" +
                             picture(seen.rows, seen.cursor_row, seen.cursor_column);
        bool after_key_wait =
            i > 0 && !step.typed.empty() && screen.steps[i - 1].then == cases::Then::waits_for_key;
        // Whether the answer to the Enter is drawn before the check looks or just after it is
        // the machine's timing: the same fault, the same hint.
        if (has_pause_text(rows_text(seen.rows)))
            result.hints.push_back(pause_hint(exercise));
        else if (std::string answer = answer_to_the_enter(exercise, screen, i, seen);
                 !answer.empty())
            result.hints.push_back(enter_read_as_choice(answer));
        else if (after_key_wait)
            result.hints.push_back("something is drawn after the key: is the key echoed "
                                   "(getche, or reading with echo on)?");
        return false;
    }
    if (seen.cursor_row != step.cursor_row || seen.cursor_column != step.cursor_column) {
        result.verdict = Verdict::failed;
        result.difference += at + ", the cursor should be at row " +
                             std::to_string(step.cursor_row) + ", column " +
                             std::to_string(step.cursor_column) + "\n" +
                             picture(seen.rows, seen.cursor_row, seen.cursor_column);
        return false;
    }
    if (step_as_said(step, seen))
        return true;
    result.verdict = Verdict::failed;
    result.difference +=
        at + ", it should " + then_text(step.then) + ", but " + doing_text(seen.doing) + "\n";
    if (step.then == cases::Then::waits_for_key && seen.doing == StepSeen::Doing::line_wait)
        result.hints.push_back("a line wait where a key wait belongs: getchar() and "
                               "cin.get() wait for Enter; _getch() from conio.h takes "
                               "one key");
    else if (step.then == cases::Then::waits_for_key && seen.doing == StepSeen::Doing::ended)
        result.hints.push_back("it ends where it should wait for a key (_getch())");
    else if (seen.doing == StepSeen::Doing::asleep)
        result.hints.push_back(
            std::string("it was asleep, not reading: ") + sleep_reads_nothing +
            ", and the keys typed meanwhile wait unread; " +
            (step.then == cases::Then::waits_for_key ? "_getch() from conio.h waits for a key"
             : step.then == cases::Then::reads_line  ? "scanf() and cin >> wait for the line"
                                                     : "the exercise ends here"));
    else if (seen.doing == StepSeen::Doing::stopped)
        result.hints.push_back(stopped_itself);
    else if (step.then == cases::Then::ends && seen.doing != StepSeen::Doing::ended)
        describe_end(end, limits, result);
    return false;
}

} // namespace

CaseResult judge_screen(const cases::Exercise &exercise, const cases::ScreenCase &screen,
                        const ScreenOutcome &outcome, const Limits &limits, bool native)
{
    CaseResult result;
    result.name = screen.name;
    result.screen = true;
    result.level = screen.level;
    result.line = screen.line;
    result.points = screen.points;
    result.took = outcome.end.took;
    if (not_run(outcome.end, result))
        return result;
    // A program still running where it should have ended was stopped at a step's limit.
    Limits stepped = limits;
    stepped.wall = step_limit(limits);
    for (const cases::Step &step : screen.steps)
        result.input += step.typed;
    // Nobody saw the screen, so there is nothing to judge the program by. The learner is not
    // charged with the emulator's fault (no input may crash a terminal or make it spin: libvterm
    // 0.1.4 does both on a few bytes), nor passed with it: the case is the checker's own trouble
    // (exit status 3), and the bytes are kept for the teacher to look at.
    if (!outcome.emulator.empty()) {
        result.verdict = Verdict::unchecked;
        result.reason = outcome.emulator;
        return result;
    }
    result.verdict = Verdict::passed;
    std::string typed;
    for (std::size_t i = 0; i < screen.steps.size(); ++i) {
        const cases::Step &step = screen.steps[i];
        typed += step.typed;
        if (i >= outcome.steps.size()) {
            result.verdict = Verdict::failed;
            result.difference +=
                "    the run stopped before the step after \"" + cases::escape(typed) + "\"\n";
            // What it showed last stays the screen it got.
            result.expected_screen = {step.rows, step.cursor_row, step.cursor_column};
            break;
        }
        std::string at = "    after " + (typed.empty() ? std::string("the start")
                                                       : "typing \"" + cases::escape(typed) + "\"");
        if (!judge_step(exercise, screen, i, outcome.steps[i], at, outcome.end, stepped, result))
            break;
    }
    // A case that ends ends with status 0, as a recorded one does (record.cpp refuses a
    // reference that ends otherwise): what it ended with is said below.
    if (result.verdict == Verdict::passed && !screen.steps.empty() &&
        screen.steps.back().then == cases::Then::ends &&
        (outcome.end.end != End::exited || outcome.end.status != 0)) {
        result.verdict = Verdict::failed;
        result.difference += "    it should end with status 0\n";
    }
    if (result.verdict == Verdict::passed && !outcome.err.empty()) {
        result.verdict = Verdict::failed;
        result.difference += "    standard error should be empty:\n" + difference("", outcome.err);
    }
    if (result.verdict == Verdict::passed && native && screen.bytes &&
        *screen.bytes != outcome.bytes) {
        result.verdict = Verdict::failed;
        result.difference += "    the bytes written to the terminal differ:\n" +
                             difference(*screen.bytes, outcome.bytes);
        result.expected = *screen.bytes;
        result.got = outcome.bytes;
    }
    if (outcome.end.end == End::exited && outcome.end.status != 0 &&
        result.verdict == Verdict::failed)
        result.difference +=
            "    it ended with exit status " + std::to_string(outcome.end.status) + "\n";
    // Stopped by the checker at the step that went wrong is no ending of its own.
    if (result.verdict == Verdict::failed &&
        (outcome.end.end == End::signalled || outcome.end.end == End::output_capped ||
         outcome.end.end == End::cpu_exceeded))
        describe_end(outcome.end, stepped, result);
    return result;
}

} // namespace provjeri
