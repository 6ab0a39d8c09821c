/*
 * Turns the text of a case file into an Exercise, and holds the helpers that show bytes in
 * messages. parse wraps each line in a Line, which scans words, numbers and strings from left to
 * right, and read_line passes it to fact, text_key or screen_key, depending on what the shared
 * Reading has open. Checks that need a complete case wait for finish_case, which runs when the
 * next heading comes and once more after the last line. The first mistake ends the parse with an
 * Error that names the file and a line. load and load_folder take their text from disk and go
 * through the same parse.
 */
#include "cases.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>

namespace cases {

namespace {

// Past this a repeat is surely a slip of the keyboard, not a generated input.
constexpr std::size_t longest_string = 64u << 20;

// The POSIX numbers of the signals a case may end by; Windows headers name none of them.
const std::map<std::string, int> signal_numbers = {
    {"SIGHUP", 1},  {"SIGINT", 2},   {"SIGQUIT", 3},  {"SIGABRT", 6},
    {"SIGKILL", 9}, {"SIGSEGV", 11}, {"SIGPIPE", 13}, {"SIGTERM", 15},
};

// A carriage return is not a blank, so parse has to drop the one at a line's end before it scans.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The ASCII ranges are compared by hand, so the locale has no say, and a negative char is refused
// without the undefined behaviour std::isalnum would have.
bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The digit's value, 0 to 15, or -1 for any other character: 'b' gives 'b' - 'a' + 10 = 11.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One line of a case file, taken apart word by word and string by string.
class Line {
public:
    Line(const std::string &text, const std::string &file, int number)
        : text_(text), file_(file), number_(number)
    {
    }

    // Throws and so never returns: callers use what they have just checked without an else or a
    // return after the call.
    [[noreturn]] void fail(const std::string &what) const
    {
        throw Error(file_ + ":" + std::to_string(number_) + ": " + what);
    }

    void skip_blanks()
    {
        while (at_ < text_.size() && is_blank(text_[at_]))
            ++at_;
    }
    // A "#" where a word or a string could begin starts a comment that runs to the end of the
    // line; inside a string it is a "#" like any other.
    bool at_end()
    {
        skip_blanks();
        return at_ == text_.size() || text_[at_] == '#';
    }
    bool at_string()
    {
        skip_blanks();
        // The quote is only looked at, not taken; quoted steps over it.
        return at_ < text_.size() && text_[at_] == '"';
    }

    // A word of letters, digits, "_" and "-".
    std::string word()
    {
        skip_blanks();
        std::size_t start = at_;
        while (at_ < text_.size() && (is_name_char(text_[at_]) || text_[at_] == '-'))
            ++at_;
        // Empty when the next character cannot be in a word, and that character stays unread, so
        // callers must test for an empty word. No blank is needed after a word: in output"x" the
        // word is output and the string follows directly.
        return text_.substr(start, at_ - start);
    }

    // Reads a word, which may hold "-", so negative numbers get through here and each caller sets
    // its own range. `what` names the value in the message.
    int number(const char *what)
    {
        std::string digits = word();
        int value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first character that does not fit: "12a" gives 12 with `end`
        // before the "a", which the last test refuses. A number too large for an int sets `error`.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
            fail(std::string("expected ") + what + ", a whole number");
        return value;
    }

    // A whole number from `least` to `most`, the line's last word.
    int number_within(const char *what, int least, int most)
    {
        int value = number(what);
        if (value < least || value > most)
            fail(std::string(what) + " is " + std::to_string(least) + " to " +
                 std::to_string(most) + ", not " + std::to_string(value));
        return value;
    }

    // Seconds, more than 0 and at most `most`, in decimal ("2", "0.5"), as milliseconds.
    std::chrono::milliseconds seconds(const char *what, double most)
    {
        // Scans digits and dots itself, because word would stop at the dot. What follows them, as
        // the "s" of "2s", is left for the caller's expect_end.
        skip_blanks();
        std::size_t start = at_;
        while (at_ < text_.size() &&
               ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.'))
            ++at_;
        double value = 0;
        const char *first = text_.data() + start;
        const char *last = text_.data() + at_;
        auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
        // "1.2.3" converts as 1.2 and leaves `end` short of `last`, so it is refused; with no
        // digits or dots at all, `first` equals `last`.
        if (first == last || error != std::errc() || end != last || !(value > 0) || value > most)
            fail(std::string(what) + " is in seconds, more than 0 and at most " +
                 std::to_string(static_cast<int>(most)));
        // Rounded up, so that a tiny timeout does not become 0: 0.0001 s is 0.1 ms and gives 1 ms.
        return std::chrono::milliseconds(static_cast<long long>(std::ceil(value * 1000)));
    }

    // Pieces of string up to the end of the line, each "..." or "..."*N, added to `value`.
    void append_strings(std::string &value)
    {
        // The size already held goes in too, so the bound covers the whole value over its
        // continuation lines and not each line alone.
        strings(value.size(), [&](const std::string &piece, std::size_t times) {
            value.reserve(value.size() + piece.size() * times);
            for (std::size_t i = 0; i < times; ++i)
                value += piece;
        });
    }
    // The same kept as its pieces, made whole only when the case runs.
    void append_strings(Typed &value)
    {
        strings(value.size(),
                [&](const std::string &piece, std::size_t times) { value.append(piece, times); });
    }

    void expect_end()
    {
        // A comment may still follow, since at_end counts "#" as the end.
        if (!at_end())
            fail("unexpected \"" + escape(text_.substr(at_)) + "\" at the end of the line");
    }

private:
    // Each piece and its repeat count, given to `add`; `size`: what the value holds already,
    // which the pieces may take up to the bound.
    template <typename Add>
    void strings(std::size_t size, Add add)
    {
        // At least one string is required; after it the loop takes more until the line or its
        // comment-free part ends. For "ab"*3 "c" it calls add with ("ab", 3) and then ("c", 1), 7
        // bytes in all.
        if (!at_string())
            fail("expected a string in double quotes");
        while (!at_end()) {
            if (!at_string())
                fail("expected a string in double quotes, or the end of the line");
            std::string piece = quoted();
            skip_blanks();
            std::size_t times = 1;
            // Blanks may stand on both sides of the "*": they were skipped before this test, and
            // number skips those after it.
            if (at_ < text_.size() && text_[at_] == '*') {
                ++at_;
                int n = number("a repeat count");
                // A count of 0 is allowed and adds nothing.
                if (n < 0)
                    fail("a repeat count cannot be negative");
                times = static_cast<std::size_t>(n);
            }
            // Divides rather than multiplies, so a huge count cannot overflow the product. With 10
            // bytes held and a piece of 2, the largest count is (67108864 - 10) / 2 = 33554427.
            // The subtraction cannot wrap, because `size` has passed this same test at every
            // earlier piece; an empty piece is let by first, which also avoids dividing by zero.
            if (!piece.empty() && times > (longest_string - size) / piece.size())
                fail("the string would be longer than 64 MiB");
            size += piece.size() * times;
            add(piece, times);
        }
    }

    // Must be called with at_ on the opening quote, as at_string has confirmed, and leaves at_
    // just past the closing one. The result may hold null bytes, so its length counts, not a
    // terminator.
    std::string quoted()
    {
        std::string value;
        ++at_; // the opening quote
        while (true) {
            if (at_ >= text_.size())
                fail("the string has no closing quote");
            char c = text_[at_++];
            if (c == '"')
                return value;
            // Everything but a quote or a backslash stands for itself, "#" and bytes outside ASCII
            // included.
            if (c != '\\') {
                value += c;
                continue;
            }
            if (at_ >= text_.size())
                fail("the string has no closing quote");
            char e = text_[at_++];
            switch (e) {
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'a':
                value += '\a';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'v':
                value += '\v';
                break;
            // Just the one digit is taken, unlike C's octal escapes: \012 is a null byte followed
            // by the characters "12".
            case '0':
                value += '\0';
                break;
            case '\\':
                value += '\\';
                break;
            case '"':
                value += '"';
                break;
            case 'x': {
                // Both positions are tested against the end before they are read, so an escape cut
                // short gives -1 and the message below.
                int high = at_ < text_.size() ? hex_digit(text_[at_]) : -1;
                int low = at_ + 1 < text_.size() ? hex_digit(text_[at_ + 1]) : -1;
                if (high < 0 || low < 0)
                    fail("\\x takes exactly two hexadecimal digits");
                // \x4a gives 4 * 16 + 10 = 74, the letter J. With exactly two digits taken, \x41b
                // is "A" followed by "b", not a longer number.
                value += static_cast<char>(high * 16 + low);
                at_ += 2;
                break;
            }
            default:
                // The character is escaped in the message, so a control byte shows as text. fail
                // throws, so no break is needed.
                fail("unknown escape \\" + escape(std::string(1, e)));
            }
        }
    }

    // References, not copies: the line's text and the file's name must outlive the Line.
    const std::string &text_;
    const std::string &file_;
    int number_;
    // The next unread byte. It only moves forward and never passes text_.size(), which keeps the
    // substr calls in range.
    std::size_t at_ = 0;
};

// Takes the rest of the line: anything but a comment after the answer is an error.
bool yes_or_no(Line &line)
{
    std::string answer = line.word();
    if (answer != "yes" && answer != "no")
        line.fail("expected yes or no");
    line.expect_end();
    return answer == "yes";
}

// The longest timeout a case may give, as --timeout takes.
constexpr double longest_timeout = 3600;
// A case's points: a report adds them up, and no case is worth more than this.
constexpr int most_points = 1000;

// What a key that is not in its place is told: where it belongs, or that there is no such key.
// `where`: "before the first case", "in a text case", "in a screen case".
[[noreturn]] void misplaced(Line &line, const std::string &key, const char *where)
{
    // `key` is a std::string, so find compares contents here, not pointers.
    auto among = [&](std::initializer_list<const char *> keys) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    // These lists repeat the keys that fact, text_key, screen_key, step_key and case_key accept. A
    // key added to one of those belongs here too, or in the wrong place it is reported as unknown.
    if (among(
            {"description", "reads", "reads_real", "waits_for_key", "clears", "before_first_read"}))
        line.fail(key + " is a fact of the exercise: the facts come before the first case");
    if (among({"input", "output", "error", "status", "signal", "stdin", "stdout"}))
        line.fail(key + " belongs to a text case");
    if (among({"step", "bytes"}))
        line.fail(key + " belongs to a screen case");
    if (among({"row", "cursor", "then"}))
        line.fail(key + " belongs to a step of a screen case");
    if (among({"native_only", "points", "timeout"}))
        line.fail(key + " belongs to a case");
    line.fail("unknown key " + key + " " + where);
}

// The file's program: its name without folders and without ".txt".
std::string program_of(const std::string &file)
{
    std::string name = std::filesystem::path(file).filename().string();
    // "cases/circle.txt" gives "circle". A file named just ".txt" keeps its name, and parse then
    // refuses it for the dot.
    if (name.size() > 4 && name.ends_with(".txt"))
        name.resize(name.size() - 4);
    return name;
}

// What is being read: the facts at the top, a text case, a screen case or one of its steps.
struct Reading {
    Exercise exercise;
    // At most one of text and screen is set, and neither while the facts are read. Both point into
    // the vectors of `exercise`, and step into the steps of the screen case, so they must be
    // cleared or taken again whenever those vectors grow.
    TextCase *text = nullptr;
    ScreenCase *screen = nullptr;
    Step *step = nullptr;
    std::vector<std::string> given; // the keys given so far in the current case or step
    // Apart from `given` because it is kept for the whole file, while finish_case empties the
    // other.
    std::vector<std::string> given_facts;
    // The value a line beginning with a quote adds to: a string, or an input.
    std::string *continued = nullptr;
    // At most one of the two is set. read_line clears both at every key word and parse at every
    // blank or comment line, so only strings on the lines directly below are added.
    Typed *continued_input = nullptr;
    // About the current step only; screen_key resets them when a step begins.
    bool has_cursor = false, has_then = false;
    // What the current screen case's steps lack, and the line each ended at: wrong only when
    // the case says what its screens show, which a later step may be the first to do.
    std::vector<std::pair<int, std::string>> step_gaps;
    bool screen_expected = false; // a row, cursor, then or bytes given in the current case
};

void once(std::vector<std::string> &given, const std::string &key, Line &line)
{
    if (std::find(given.begin(), given.end(), key) != given.end())
        line.fail(key + " is given twice");
    given.push_back(key);
}

// Does nothing when no step is open, so callers need not ask first. `number` is the line that
// closes the step, hence "the step before" in the messages. A step that lacks both is noted for
// its cursor alone.
void finish_step(Reading &r, int number)
{
    if (r.step == nullptr)
        return;
    if (!r.has_cursor)
        r.step_gaps.emplace_back(number, "the step before has no cursor");
    else if (!r.has_then)
        r.step_gaps.emplace_back(number, "the step before has no then");
    r.step = nullptr;
}

// `given`: the keys the case gives, a status of 0 said outright among them.
void check_text(const TextCase &c, const std::vector<std::string> &given, const std::string &file)
{
    // Names the line of the case's heading, since these mistakes lie between keys and not on a
    // single line.
    auto fail = [&](const std::string &what) {
        throw Error(file + ":" + std::to_string(c.line) + ": " + c.name + ": " + what);
    };
    // Looks at the keys and not the values, because a status of 0 given outright looks the same in
    // the case as none given.
    auto said = [&](const char *key) {
        return std::find(given.begin(), given.end(), key) != given.end();
    };
    if (c.in != Input::text && !c.typed.empty())
        fail("input is given, but standard input is not a pipe");
    if (c.out != Output::pipe && !c.output.empty())
        fail("output is given, but standard output is not a pipe");
    if (said("signal") && said("status"))
        fail("a case ends by a signal or with a status, not both");
    if (c.level == Level::exercise && (c.in != Input::text || c.out != Output::pipe ||
                                       !c.error.empty() || c.status != 0 || c.signal != 0))
        fail("an exercise case is valid input on a pipe that ends with status 0 and no error line");
}

void finish_case(Reading &r, int number, const std::string &file)
{
    // Has to come before the gaps are looked at, since the last step may add one.
    finish_step(r, number);
    if (r.text != nullptr)
        check_text(*r.text, r.given, file);
    if (r.screen != nullptr && r.screen->steps.empty())
        throw Error(file + ":" + std::to_string(r.screen->line) + ": " + r.screen->name +
                    ": a screen case needs a step");
    // The first gap is the one reported. A case that only types, with no row, cursor, then or
    // bytes, passes with its gaps and is marked as not recorded just below.
    if (r.screen != nullptr && r.screen_expected && !r.step_gaps.empty())
        throw Error(file + ":" + std::to_string(r.step_gaps.front().first) + ": " +
                    r.step_gaps.front().second);
    if (r.screen != nullptr)
        r.screen->recorded = r.screen_expected;
    r.text = nullptr;
    r.screen = nullptr;
    // Cleared only after check_text has used it; without this, the next case's first "input" could
    // be reported as given twice.
    r.given.clear();
    r.step_gaps.clear();
    r.screen_expected = false;
}

// "text NAME LEVEL" or "screen NAME LEVEL": the name, checked, and the level.
std::pair<std::string, Level> heading(Line &line, const Exercise &exercise)
{
    std::string name = line.word();
    // word lets "-" through but is_name_char does not, so a case name like a-b is refused here.
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char))
        line.fail("expected a case name of letters, digits and _");
    // Text and screen cases share one set of names, so both lists are searched.
    for (const TextCase &c : exercise.text)
        if (c.name == name)
            line.fail("a case named " + name + " is already at line " + std::to_string(c.line));
    for (const ScreenCase &c : exercise.screen)
        if (c.name == name)
            line.fail("a case named " + name + " is already at line " + std::to_string(c.line));
    std::string level = line.word();
    if (level != "exercise" && level != "full")
        line.fail("expected the level after the name: exercise or full");
    line.expect_end();
    return {name, level == "exercise" ? Level::exercise : Level::full};
}

void fact(Reading &r, const std::string &key, Line &line)
{
    Exercise &e = r.exercise;
    once(r.given_facts, key, line);
    if (key == "description") {
        line.append_strings(e.description);
        // The line break can only come from an escape such as \n, as parse has already split the
        // text into lines. `continued` is not set for a description, so no further line can add to
        // it.
        if (e.description.find('\n') != std::string::npos)
            line.fail("the description is one line");
    } else if (key == "reads") {
        e.reads = yes_or_no(line);
    } else if (key == "reads_real") {
        e.reads_real = yes_or_no(line);
    } else if (key == "waits_for_key") {
        e.waits_for_key = yes_or_no(line);
    } else if (key == "clears") {
        e.clears = yes_or_no(line);
    } else if (key == "before_first_read") {
        line.append_strings(e.before_first_read);
        // e belongs to `r`, so the pointer holds good for the lines that follow.
        r.continued = &e.before_first_read;
    } else {
        misplaced(line, key, "before the first case");
    }
}

// The keys that text and screen cases share; false when `key` is none of them.
bool case_key(const std::string &key, Line &line, std::string &native_only, int &points,
              std::chrono::milliseconds &timeout)
{
    // No expect_end here: append_strings reads up to the end of the line itself.
    if (key == "native_only") {
        line.append_strings(native_only);
    } else if (key == "points") {
        points = line.number_within("points", 0, most_points);
        line.expect_end();
    } else if (key == "timeout") {
        timeout = line.seconds("a timeout", longest_timeout);
        line.expect_end();
    } else {
        return false;
    }
    return true;
}

void text_key(Reading &r, const std::string &key, Line &line)
{
    TextCase &c = *r.text;
    once(r.given, key, line);
    // A case that gives none of these keeps the false that read_line set.
    if (key == "output" || key == "error" || key == "status" || key == "signal")
        c.recorded = true;
    if (key == "input") {
        line.append_strings(c.typed);
        r.continued_input = &c.typed;
    } else if (key == "output") {
        line.append_strings(c.output);
        r.continued = &c.output;
    } else if (key == "error") {
        line.append_strings(c.error);
        r.continued = &c.error;
    } else if (key == "status") {
        c.status = line.number_within("the exit status", 0, 255);
        line.expect_end();
    } else if (key == "signal") {
        std::string name = line.word();
        auto found = signal_numbers.find(name);
        if (found == signal_numbers.end())
            line.fail("unknown signal " + name);
        c.signal = found->second;
        line.expect_end();
    } else if (key == "stdin") {
        std::string kind = line.word();
        if (kind == "folder")
            c.in = Input::folder;
        else if (kind == "closed")
            c.in = Input::closed;
        else
            line.fail("expected folder or closed");
        line.expect_end();
    } else if (key == "stdout") {
        static const std::map<std::string, Output> sinks = {
            {"full_device", Output::full_device},
            {"reader_gone", Output::reader_gone},
            {"reader_gone_ignored", Output::reader_gone_ignored},
            {"hung_up_terminal", Output::hung_up_terminal},
        };
        auto found = sinks.find(line.word());
        // A missing word is the empty string, which is not in the map, so it ends here as well.
        if (found == sinks.end())
            line.fail("expected full_device, reader_gone, reader_gone_ignored or hung_up_terminal");
        c.out = found->second;
        line.expect_end();
    } else if (!case_key(key, line, c.native_only, c.points, c.timeout)) {
        misplaced(line, key, "in a text case");
    }
}

void step_key(Reading &r, const std::string &key, Line &line)
{
    Step &s = *r.step;
    // One such key in any step is enough for finish_case to demand a cursor and a then of every
    // step in the case.
    r.screen_expected = true;
    if (key == "row") {
        // Rows are kept in the order they are given, with no number of their own. The cast is
        // there because screen_rows is compared with an unsigned size.
        if (s.rows.size() == static_cast<std::size_t>(screen_rows))
            line.fail("a screen has " + std::to_string(screen_rows) + " rows");
        // `continued` is not set, so a row must fit on its own line, in as many pieces as needed.
        std::string row;
        line.append_strings(row);
        s.rows.push_back(row);
    } else if (key == "cursor") {
        // Checked with a flag and not with once, because `given` spans the whole case and each
        // step may have its own cursor.
        if (r.has_cursor)
            line.fail("cursor is given twice");
        // Both count from 0. The first call takes one word and leaves the second number for the
        // next.
        s.cursor_row = line.number_within("the cursor's row", 0, screen_rows - 1);
        s.cursor_column = line.number_within("the cursor's column", 0, screen_columns - 1);
        line.expect_end();
        r.has_cursor = true;
    } else if (key == "then") {
        if (r.has_then)
            line.fail("then is given twice");
        std::string what = line.word();
        if (what == "waits_for_key")
            s.then = Then::waits_for_key;
        else if (what == "reads_line")
            s.then = Then::reads_line;
        else if (what == "ends")
            s.then = Then::ends;
        else
            line.fail("expected waits_for_key, reads_line or ends");
        line.expect_end();
        r.has_then = true;
    } else {
        misplaced(line, key, "in a screen case");
    }
}

void screen_key(Reading &r, const std::string &key, Line &line, int number)
{
    ScreenCase &c = *r.screen;
    if (key == "step") {
        // Must come before the new step: it judges the old one by has_cursor and has_then, which
        // are reset below.
        finish_step(r, number);
        c.steps.emplace_back();
        // Taken again each time, since emplace_back may move the earlier steps in memory.
        r.step = &c.steps.back();
        r.has_cursor = r.has_then = false;
        // The string is optional: a bare "step" types nothing.
        if (!line.at_end())
            line.append_strings(r.step->typed);
        return;
    }
    // Closes the step that is open, so a row after it needs a new "step".
    if (key == "bytes") {
        finish_step(r, number);
        once(r.given, key, line);
        r.screen_expected = true;
        // Makes the value present but empty, so that bytes "" differs from no bytes at all.
        c.bytes.emplace();
        line.append_strings(*c.bytes);
        r.continued = &*c.bytes;
        return;
    }
    if (key == "native_only" || key == "points" || key == "timeout") {
        finish_step(r, number);
        once(r.given, key, line);
        case_key(key, line, c.native_only, c.points, c.timeout);
        return;
    }
    // Tested apart because these keys do belong in a screen case and only lack a step; other keys
    // go to misplaced.
    if (r.step == nullptr && (key == "row" || key == "cursor" || key == "then"))
        line.fail(key + " belongs to a step: begin one with step");
    if (r.step == nullptr)
        misplaced(line, key, "in a screen case");
    step_key(r, key, line);
}

// A line of a case file, read into `r`.
void read_line(Reading &r, Line &line, int number, const std::string &file)
{
    if (line.at_string()) {
        if (r.continued_input != nullptr)
            line.append_strings(*r.continued_input);
        else if (r.continued != nullptr)
            line.append_strings(*r.continued);
        else
            line.fail("a string continues only an input, output, error, bytes or "
                      "before_first_read");
        return;
    }
    // Cleared before the key is handled, since the handlers below set one of them again for a key
    // whose value may continue.
    r.continued = nullptr;
    r.continued_input = nullptr;
    std::string key = line.word();
    if (key.empty())
        line.fail("expected a key word");
    if (key == "text" || key == "screen") {
        // The order matters: the old case is checked and its pointers are cleared before the
        // vectors grow, and heading can still throw before an empty case has been added.
        finish_case(r, number, file);
        auto [name, level] = heading(line, r.exercise);
        if (key == "text") {
            r.text = &r.exercise.text.emplace_back();
            r.text->name = name;
            r.text->level = level;
            r.text->line = number;
            r.text->recorded = false;
        } else {
            r.screen = &r.exercise.screen.emplace_back();
            r.screen->name = name;
            r.screen->level = level;
            r.screen->line = number;
        }
    } else if (r.text != nullptr) {
        text_key(r, key, line);
    } else if (r.screen != nullptr) {
        screen_key(r, key, line, number);
    } else {
        fact(r, key, line);
    }
}

} // namespace

void Typed::append(const std::string &piece, std::size_t times)
{
    // Pieces that would give no bytes are not stored.
    if (piece.empty() || times == 0)
        return;
    pieces_.emplace_back(piece, times);
    // Counts the bytes as they will be once repeated: "ab" three times is one stored pair and adds
    // 6.
    size_ += piece.size() * times;
}

std::string Typed::whole() const
{
    std::string bytes;
    bytes.reserve(size_);
    for (const auto &[piece, times] : pieces_)
        for (std::size_t i = 0; i < times; ++i)
            bytes += piece;
    return bytes;
}

// Works on its own copy, so the caller's case stays as it was; `typed` is kept beside the filled
// `input`.
TextCase made_whole(TextCase text)
{
    text.input = text.typed.whole();
    return text;
}

Exercise parse(const std::string &text, const std::string &file)
{
    Reading r;
    r.exercise.program = program_of(file);
    r.exercise.file = file;
    const std::string &program = r.exercise.program;
    // An exercise's name may hold "-", which a case's name may not.
    if (program.empty() || !std::all_of(program.begin(), program.end(),
                                        [](char c) { return is_name_char(c) || c == '-'; }))
        throw Error(file + ":1: an exercise's name (its file's) is letters, digits, - and _");
    std::istringstream lines(text);
    int number = 0;
    for (std::string content; std::getline(lines, content);) {
        ++number;
        // A checkout with Windows line ends is read as it was written.
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        Line line(content, file, number);
        // A blank or comment line also ends a value: a string on the line after it has nothing to
        // continue and is an error.
        if (line.at_end()) {
            r.continued = nullptr;
            r.continued_input = nullptr;
            continue;
        }
        read_line(r, line, number, file);
    }
    // No heading follows the last case, so it is finished here; without this its checks would
    // never run.
    finish_case(r, number, file);
    if (r.exercise.description.empty())
        throw Error(file + ":1: the file needs a description");
    // Tested only now because the facts may come in any order.
    if (r.exercise.reads_real && !r.exercise.reads)
        throw Error(file + ":1: reads_real, but it does not read");
    return r.exercise;
}

// One line that reads like a fact or a heading is enough, so a case file with mistakes elsewhere
// still counts as one, and parse then reports them.
bool is_case_file(const std::string &text)
{
    std::istringstream lines(text);
    // Named because Line keeps a reference to it. It never shows in a message, as word and
    // at_string do not fail. A carriage return needs no trimming here either: word stops in front
    // of it.
    const std::string nameless;
    for (std::string content; std::getline(lines, content);) {
        Line line(content, nameless, 0);
        std::string key = line.word();
        if (key == "text" || key == "screen") {
            std::string name = line.word();
            std::string level = line.word();
            if (!name.empty() && (level == "exercise" || level == "full"))
                return true;
        } else if (key == "description" || key == "before_first_read") {
            if (line.at_string())
                return true;
        } else if (key == "reads" || key == "reads_real" || key == "waits_for_key" ||
                   key == "clears") {
            std::string answer = line.word();
            if (answer == "yes" || answer == "no")
                return true;
        }
    }
    return false;
}

namespace {

std::string read_whole(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw Error(path + ": cannot be opened");
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file sets the fail bit on `text` and not on `file`, so it passes this test and
    // comes back as an empty string.
    if (file.bad())
        throw Error(path + ": cannot be read");
    return text.str();
}

} // namespace

Exercise load(const std::string &path)
{
    return parse(read_whole(path), path);
}

Folder load_folder(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code error;
    // On an error increment leaves the iterator at the end, so the loop stops either way, and the
    // test below tells a failure from a folder read to its end.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        paths.push_back(entry->path());
    if (error)
        throw Error(folder + ": " + error.message());
    // The system lists a folder in no set order; sorting makes the results and the first error the
    // same each time.
    std::sort(paths.begin(), paths.end());
    Folder found;
    for (const fs::path &path : paths) {
        std::string name = path.filename().string();
        // Asked first, so a folder named "x.txt" is listed as a folder and not opened. A file that
        // is_case_file accepts but parse refuses is not left out: its Error ends the whole load.
        if (fs::is_directory(path, error))
            found.left_out.push_back(name + ": a folder");
        else if (path.extension() != ".txt")
            found.left_out.push_back(name + ": not a .txt file");
        else if (std::string text = read_whole(path.string()); !is_case_file(text))
            found.left_out.push_back(name + ": no facts or cases in it");
        else
            found.exercises.push_back(parse(text, path.string()));
    }
    return found;
}

// Follows the strings as quoted does: in input "a#b" # c the first "#" is inside quotes, and the
// result is 12, the place of the second. npos when there is no comment.
std::size_t comment_at(const std::string &line)
{
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        // Steps over the escaped character too, so that \" does not close the string.
        if (quoted && line[at] == '\\')
            ++at;
        else if (line[at] == '"')
            quoted = !quoted;
        else if (!quoted && line[at] == '#')
            return at;
    }
    return std::string::npos;
}

std::string signal_word(int signal)
{
    // The map is keyed by name, so the number is searched for; one that is not in the map, such as
    // 14, gives an empty string.
    for (const auto &[name, number] : signal_numbers)
        if (number == signal)
            return name;
    return "";
}

// Uses only escapes that quoted understands, so the result, put between double quotes, reads back
// as the same bytes.
std::string escape(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    for (char c : bytes) {
        // Where char is signed, a byte above 0x7f would be negative and byte >> 4 would index in
        // front of `digits`.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        default:
            // Works byte by byte, so a letter outside ASCII becomes one \x for each of its bytes:
            // 0xe9 gives \xe9.
            if (byte < 0x20 || byte > 0x7e) {
                escaped += "\\x";
                escaped += digits[byte >> 4];
                escaped += digits[byte & 15];
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

namespace {

// The length of the UTF-8 sequence of a printable character at `at`, or 0: a byte that starts
// none, a sequence cut short, overlong or past U+10FFFF, a surrogate, or a control character
// (C0, DEL and C1 alike: each can drive a terminal).
std::size_t printable_sequence(const std::string &text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead >= 0x20 && lead < 0x7f)
        return 1;
    // 0xc0 and 0xc1 could only begin overlong forms, and 0xf5 and up lie past U+10FFFF, so they
    // count as no start, like a lone continuation byte.
    std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                         : lead >= 0xe0 && lead <= 0xef ? 3
                         : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                        : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    // Keeps the lead byte's own bits: the mask is 0x1f for length 2, 0x0f for 3 and 0x07 for 4.
    // For the bytes c3 a9 that is 3, and the loop makes it (3 << 6) | 0x29 = 0xe9.
    char32_t code = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3f);
    }
    // Length 2 needs no test of its own, since a lead of 0xc2 or more already gives at least 0x80.
    bool shortest =
        (length == 3 && code >= 0x800) || (length == 4 && code >= 0x10000) || length == 2;
    // The last test refuses the C1 controls, U+0080 to U+009F, which are well-formed two-byte
    // sequences.
    if (!shortest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code < 0xa0)
        return 0;
    return length;
}

} // namespace

// Unlike escape it leaves quotes, backslashes and well-formed letters outside ASCII as they are,
// so the result is for reading and cannot always be turned back into the bytes.
std::string printable(const std::string &text)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = printable_sequence(text, at);
        if (length == 0) {
            // Only one byte is escaped before trying again, so a sequence cut short does not
            // swallow the character after it: byte 0xe9 followed by "A" shows as \xe9A.
            shown += escape(text.substr(at, 1));
            ++at;
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}

} // namespace cases
