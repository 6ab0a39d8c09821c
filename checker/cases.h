#pragma once

// Each exercise's behaviour as data: the parsed form of one file in cases/. The project's own
// tests and provjeri, the checker for learners' solutions, read the same files.

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cases {

// The terminal the screen cases run at.
constexpr int screen_rows = 24;
constexpr int screen_columns = 80;

// exercise: valid input only, where a literal, correct solution of the exercise gives exactly
// this output. full: everything else these programs promise.
enum class Level { exercise, full };

// What standard input is.
enum class Input {
    text,   // a pipe that gives the case's input, then ends
    folder, // a folder: it opens, but cannot be read
    closed, // no descriptor at all
};

// What standard output is.
enum class Output {
    pipe,                // a pipe that is read to its end
    full_device,         // /dev/full: every write fails, as on a full disk
    reader_gone,         // a pipe whose reader has gone, SIGPIPE at its default
    reader_gone_ignored, // the same, with SIGPIPE ignored
    hung_up_terminal,    // a pseudo-terminal whose other side has been closed
};

// What is typed on standard input, as its case file writes it: strings, each repeated. Parsing
// keeps an input so, and it is made whole only when asked: the full level's generated inputs
// ("1.5" "0"*2000000) need their megabytes only when their case runs.
class Typed {
public:
    void append(const std::string &piece, std::size_t times);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string whole() const;

private:
    std::vector<std::pair<std::string, std::size_t>> pieces_;
    std::size_t size_ = 0;
};

// A run through pipes: what is typed on standard input, and what comes out.
struct TextCase {
    std::string name;
    Level level = Level::exercise;
    Input in = Input::text;
    Typed typed;       // what is typed on standard input, as written
    std::string input; // the same, whole, once made_whole() has made it; empty until then
    Output out = Output::pipe;
    std::string output;      // standard output, exactly, with "\n" line ends
    std::string error;       // standard error, exactly
    int status = 0;          // the exit status, when it exits
    int signal = 0;          // the signal that ends it instead (SIGPIPE), when not 0
    std::string native_only; // why it runs for native programs only; empty: everywhere
    int points = 1;          // what passing it is worth in a report
    // The wall-time limit of its run (before a launcher's scaling); 0: the checker's own.
    std::chrono::milliseconds timeout{0};
    // Whether its expectation (output, error, status or signal) is written. A case that gives
    // only its input waits for provjeri --record to write what a reference solution does.
    bool recorded = true;
    int line = 0; // where it begins in its file
};

// The case with its input made whole, ready to run.
TextCase made_whole(TextCase text);

// What the program does once a step's keys are typed and its screen is drawn.
enum class Then {
    waits_for_key,
    reads_line, // waits for a line typed on standard input
    ends,       // with status 0
};

struct Step {
    std::string typed;             // keys typed in one write; Enter is "\r"
    std::vector<std::string> rows; // the screen's rows, without blanks at their ends and without
                                   // the blank rows below the last one
    int cursor_row = 0;
    int cursor_column = 0;
    Then then = Then::ends;
};

// A run at a 24 by 80 terminal, as a person sees it.
struct ScreenCase {
    std::string name;
    Level level = Level::exercise;
    std::vector<Step> steps;
    std::string native_only; // why it runs for native programs only; empty: everywhere
    // Everything this build's programs write to the terminal, checked natively. A learner's
    // program may draw the same screen with other bytes (system("cls") writes its own).
    std::optional<std::string> bytes;
    int points = 1;                       // what passing it is worth in a report
    std::chrono::milliseconds timeout{0}; // as a text case's
    // Whether its steps say what the screen shows. A case that gives only the keys of its steps
    // (no row, cursor, then or bytes) waits for provjeri --record.
    bool recorded = true;
    int line = 0;
};

// One case file: one program, its facts and its cases.
struct Exercise {
    std::string program;     // "circle", the file's name without ".txt"
    std::string file;        // the file it was read from, as it was named to parse()
    std::string description; // one line, for provjeri --list
    bool reads = false;      // reads numbers from standard input
    bool reads_real = false; // one of them a real number
    bool waits_for_key = false;
    bool clears = false;           // clears the screen
    std::string before_first_read; // what it writes before its first read
    std::vector<TextCase> text;
    std::vector<ScreenCase> screen;
};

// A case file that cannot be read; what() says "circle.txt:12: what is wrong".
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The case file `text`, named `file` in error messages; its program is the file's name, which
// is letters, digits, "-" and "_".
Exercise parse(const std::string &text, const std::string &file);
// The case file at `path`.
Exercise load(const std::string &path);

// Whether `text` is a case file at all: whether any line of it is a fact or a case's first
// line. A folder's notes and READMEs are not, and are left out rather than refused.
bool is_case_file(const std::string &text);

struct Folder {
    std::vector<Exercise> exercises; // in the order of their files' names
    // What else the folder holds, a line each: "notes.md: not a .txt file".
    std::vector<std::string> left_out;
};
// The case files (*.txt) in `folder`. Anything else in it is left out, a .txt file that is no
// case file too; a case file that cannot be read is an Error.
Folder load_folder(const std::string &folder);

// Where a case file's line has its end-of-line comment: the "#" outside a string, or npos.
std::size_t comment_at(const std::string &line);

// The name a case file gives a signal ("SIGPIPE"), or empty for one it has no name for.
std::string signal_word(int signal);

// Bytes as a case file writes them inside double quotes: C escapes for control characters,
// quotes, backslashes and bytes outside printable ASCII ("\n", "\r", "\x1b", "\"").
std::string escape(const std::string &bytes);

// Text made safe to show on a terminal, one line: valid UTF-8 as it is (a Croatian name stays
// readable), control characters and bytes that are not UTF-8 as the escapes of escape().
std::string printable(const std::string &text);

} // namespace cases
