#include "cases.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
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

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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

    [[noreturn]] void fail(const std::string &what) const
    {
        throw Error(file_ + ":" + std::to_string(number_) + ": " + what);
    }

    void skip_blanks()
    {
        while (at_ < text_.size() && is_blank(text_[at_]))
            ++at_;
    }
    bool at_end()
    {
        skip_blanks();
        return at_ == text_.size();
    }
    bool at_string()
    {
        skip_blanks();
        return at_ < text_.size() && text_[at_] == '"';
    }

    // A word of letters, digits, "_" and "-".
    std::string word()
    {
        skip_blanks();
        std::size_t start = at_;
        while (at_ < text_.size() && (is_name_char(text_[at_]) || text_[at_] == '-'))
            ++at_;
        return text_.substr(start, at_ - start);
    }

    int number(const char *what)
    {
        std::string digits = word();
        int value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
            fail(std::string("expected ") + what + ", a whole number");
        return value;
    }

    // Pieces of string up to the end of the line, each "..." or "..."*N, joined.
    void append_strings(std::string &value)
    {
        if (!at_string())
            fail("expected a string in double quotes");
        while (!at_end()) {
            if (!at_string())
                fail("expected a string in double quotes, or the end of the line");
            std::string piece = quoted();
            skip_blanks();
            std::size_t times = 1;
            if (at_ < text_.size() && text_[at_] == '*') {
                ++at_;
                int n = number("a repeat count");
                if (n < 0)
                    fail("a repeat count cannot be negative");
                times = static_cast<std::size_t>(n);
            }
            if (!piece.empty() && times > (longest_string - value.size()) / piece.size())
                fail("the string would be longer than 64 MiB");
            value.reserve(value.size() + piece.size() * times);
            for (std::size_t i = 0; i < times; ++i)
                value += piece;
        }
    }

    void expect_end()
    {
        if (!at_end())
            fail("unexpected \"" + text_.substr(at_) + "\" at the end of the line");
    }

private:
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
                int high = at_ < text_.size() ? hex_digit(text_[at_]) : -1;
                int low = at_ + 1 < text_.size() ? hex_digit(text_[at_ + 1]) : -1;
                if (high < 0 || low < 0)
                    fail("\\x takes exactly two hexadecimal digits");
                value += static_cast<char>(high * 16 + low);
                at_ += 2;
                break;
            }
            default:
                fail(std::string("unknown escape \\") + e);
            }
        }
    }

    const std::string &text_;
    const std::string &file_;
    int number_;
    std::size_t at_ = 0;
};

bool yes_or_no(Line &line)
{
    std::string answer = line.word();
    if (answer != "yes" && answer != "no")
        line.fail("expected yes or no");
    line.expect_end();
    return answer == "yes";
}

// The file's program: its name without folders and without ".txt".
std::string program_of(const std::string &file)
{
    std::string name = std::filesystem::path(file).filename().string();
    if (name.size() > 4 && name.ends_with(".txt"))
        name.resize(name.size() - 4);
    return name;
}

// What is being read: the facts at the top, a text case, a screen case or one of its steps.
struct Reading {
    Exercise exercise;
    TextCase *text = nullptr;
    ScreenCase *screen = nullptr;
    Step *step = nullptr;
    std::vector<std::string> given; // the keys given so far in the current case or step
    std::vector<std::string> given_facts;
    std::string *continued = nullptr; // the string a line beginning with a quote adds to
    bool has_cursor = false, has_then = false;
};

void once(std::vector<std::string> &given, const std::string &key, Line &line)
{
    if (std::find(given.begin(), given.end(), key) != given.end())
        line.fail(key + " is given twice");
    given.push_back(key);
}

void finish_step(Reading &r, Line &line)
{
    if (r.step == nullptr)
        return;
    if (!r.has_cursor)
        line.fail("the step before has no cursor");
    if (!r.has_then)
        line.fail("the step before has no then");
    r.step = nullptr;
}

void check_text(const TextCase &c, const std::string &file)
{
    auto fail = [&](const std::string &what) {
        throw Error(file + ":" + std::to_string(c.line) + ": " + c.name + ": " + what);
    };
    if (c.in != Input::text && !c.input.empty())
        fail("input is given, but standard input is not a pipe");
    if (c.out != Output::pipe && !c.output.empty())
        fail("output is given, but standard output is not a pipe");
    if (c.signal != 0 && c.status != 0)
        fail("a case ends by a signal or with a status, not both");
    if (c.level == Level::exercise && (c.in != Input::text || c.out != Output::pipe ||
                                       !c.error.empty() || c.status != 0 || c.signal != 0))
        fail("an exercise case is valid input on a pipe that ends with status 0 and no error line");
}

void finish_case(Reading &r, Line &line, const std::string &file)
{
    finish_step(r, line);
    if (r.text != nullptr)
        check_text(*r.text, file);
    if (r.screen != nullptr && r.screen->steps.empty())
        throw Error(file + ":" + std::to_string(r.screen->line) + ": " + r.screen->name +
                    ": a screen case needs a step");
    r.text = nullptr;
    r.screen = nullptr;
    r.given.clear();
}

// "text NAME LEVEL" or "screen NAME LEVEL": the name, checked, and the level.
std::pair<std::string, Level> heading(Line &line, const Exercise &exercise)
{
    std::string name = line.word();
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char))
        line.fail("expected a case name of letters, digits and _");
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
        r.continued = &e.before_first_read;
    } else {
        line.fail("unknown key " + key + " before the first case");
    }
}

void text_key(Reading &r, const std::string &key, Line &line)
{
    TextCase &c = *r.text;
    once(r.given, key, line);
    if (key == "input") {
        line.append_strings(c.input);
        r.continued = &c.input;
    } else if (key == "output") {
        line.append_strings(c.output);
        r.continued = &c.output;
    } else if (key == "error") {
        line.append_strings(c.error);
        r.continued = &c.error;
    } else if (key == "status") {
        c.status = line.number("the exit status");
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
        if (found == sinks.end())
            line.fail("expected full_device, reader_gone, reader_gone_ignored or hung_up_terminal");
        c.out = found->second;
        line.expect_end();
    } else if (key == "native_only") {
        line.append_strings(c.native_only);
    } else {
        line.fail("unknown key " + key + " in a text case");
    }
}

void screen_key(Reading &r, const std::string &key, Line &line)
{
    ScreenCase &c = *r.screen;
    if (key == "step") {
        finish_step(r, line);
        c.steps.emplace_back();
        r.step = &c.steps.back();
        r.has_cursor = r.has_then = false;
        if (!line.at_end())
            line.append_strings(r.step->typed);
        return;
    }
    if (key == "bytes") {
        finish_step(r, line);
        once(r.given, key, line);
        c.bytes.emplace();
        line.append_strings(*c.bytes);
        r.continued = &*c.bytes;
        return;
    }
    if (key == "native_only") {
        finish_step(r, line);
        once(r.given, key, line);
        line.append_strings(c.native_only);
        return;
    }
    if (r.step == nullptr)
        line.fail(key + " belongs to a step: begin one with step");
    Step &s = *r.step;
    if (key == "row") {
        std::string row;
        line.append_strings(row);
        s.rows.push_back(row);
    } else if (key == "cursor") {
        if (r.has_cursor)
            line.fail("cursor is given twice");
        s.cursor_row = line.number("the cursor's row");
        s.cursor_column = line.number("the cursor's column");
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
        line.fail("unknown key " + key + " in a screen case");
    }
}

} // namespace

Exercise parse(const std::string &text, const std::string &file)
{
    Reading r;
    r.exercise.program = program_of(file);
    std::istringstream lines(text);
    int number = 0;
    std::string last_line;
    for (std::string content; std::getline(lines, content);) {
        ++number;
        // A checkout with Windows line ends is read as it was written.
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        Line line(content, file, number);
        if (line.at_end() || content[content.find_first_not_of(" \t")] == '#') {
            r.continued = nullptr;
            continue;
        }
        if (line.at_string()) {
            if (r.continued == nullptr)
                line.fail("a string continues only an input, output, error, bytes or "
                          "before_first_read");
            line.append_strings(*r.continued);
            continue;
        }
        r.continued = nullptr;
        std::string key = line.word();
        if (key.empty())
            line.fail("expected a key word");
        if (key == "text" || key == "screen") {
            finish_case(r, line, file);
            auto [name, level] = heading(line, r.exercise);
            r.given.clear();
            if (key == "text") {
                r.text = &r.exercise.text.emplace_back();
                r.text->name = name;
                r.text->level = level;
                r.text->line = number;
            } else {
                r.screen = &r.exercise.screen.emplace_back();
                r.screen->name = name;
                r.screen->level = level;
                r.screen->line = number;
            }
        } else if (r.text != nullptr) {
            text_key(r, key, line);
        } else if (r.screen != nullptr) {
            screen_key(r, key, line);
        } else {
            fact(r, key, line);
        }
    }
    Line end("", file, number);
    finish_case(r, end, file);
    if (r.exercise.description.empty())
        throw Error(file + ":1: the file needs a description");
    if (r.exercise.reads_real && !r.exercise.reads)
        throw Error(file + ":1: reads_real, but it does not read");
    return r.exercise;
}

Exercise load(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw Error(path + ": cannot be opened");
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        throw Error(path + ": cannot be read");
    return parse(text.str(), path);
}

std::vector<Exercise> load_folder(const std::string &folder)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().extension() == ".txt")
            paths.push_back(entry->path().string());
    if (error)
        throw Error(folder + ": " + error.message());
    std::sort(paths.begin(), paths.end());
    std::vector<Exercise> exercises;
    for (const std::string &path : paths)
        exercises.push_back(load(path));
    return exercises;
}

std::string escape(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    for (char c : bytes) {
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

} // namespace cases
