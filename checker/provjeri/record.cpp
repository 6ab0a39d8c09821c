#include "checker/provjeri/record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

namespace provjeri {

namespace {

// A line of a case file, as far as rewriting it needs to know.
struct FileLine {
    std::string text;       // without its line end
    std::string key;        // the key word it begins with; empty for a blank line or a comment
    bool continues = false; // it begins with a string: it continues the value above it
    std::size_t indent = 0;
};

struct Lines {
    std::vector<FileLine> lines;
    std::string end = "\n"; // the file's line end: "\r\n" in a checkout with Windows line ends
    bool final_end = true;  // whether the last line has one
};

Lines split_lines(const std::string &text)
{
    Lines split;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        split.final_end = end != std::string::npos;
        end = split.final_end ? end : text.size();
        FileLine line;
        line.text = text.substr(start, end - start);
        if (line.text.ends_with('\r')) {
            line.text.pop_back();
            if (split.lines.empty())
                split.end = "\r\n";
        }
        line.indent = std::min(line.text.find_first_not_of(" \t"), line.text.size());
        std::size_t word = line.indent;
        while (word < line.text.size() &&
               (std::isalnum(static_cast<unsigned char>(line.text[word])) ||
                line.text[word] == '_' || line.text[word] == '-'))
            ++word;
        line.continues = line.indent < line.text.size() && line.text[line.indent] == '"';
        line.key = line.text.substr(line.indent, word - line.indent);
        split.lines.push_back(line);
        start = end + 1;
    }
    return split;
}

// A key line and the lines that continue its value: [first, last].
struct Span {
    std::size_t first;
    std::size_t last;
    std::string key;
};

// The key lines of the case whose first line is `heading`, up to `end`.
std::vector<Span> spans_of(const std::vector<FileLine> &lines, std::size_t heading, std::size_t end)
{
    std::vector<Span> spans;
    for (std::size_t i = heading + 1; i < end; ++i) {
        if (lines[i].key.empty())
            continue;
        std::size_t last = i;
        while (last + 1 < end && lines[last + 1].continues)
            ++last;
        spans.push_back({i, last, lines[i].key});
        i = last;
    }
    return spans;
}

// A comment at the end of a line, with the blanks before it ("   # why"), or empty.
std::string end_comment(const std::string &line)
{
    std::size_t at = cases::comment_at(line);
    if (at == std::string::npos)
        return "";
    std::size_t value_end = line.find_last_not_of(" \t", at == 0 ? 0 : at - 1);
    return line.substr(value_end == std::string::npos ? 0 : value_end + 1);
}

// What is done to the lines: some taken out, new ones put before a line (or at the end).
struct Edits {
    std::vector<bool> removed;
    std::vector<std::vector<std::string>> inserted; // before line i; [size]: after the last

    explicit Edits(std::size_t lines) : removed(lines, false), inserted(lines + 1) {}

    // `part` in place of the lines of `old` (or at `anchor` when there are none), indented by
    // `indent`, each key line with the comment its old line of the same key and count had.
    void replace(const std::vector<Span> &old, const std::vector<std::string> &part,
                 std::size_t anchor, std::size_t indent, const std::vector<FileLine> &lines)
    {
        std::map<std::pair<std::string, int>, std::string> comments;
        std::map<std::string, int> seen;
        for (const Span &span : old) {
            comments[{span.key, seen[span.key]++}] = end_comment(lines[span.first].text);
            for (std::size_t i = span.first; i <= span.last; ++i)
                removed[i] = true;
        }
        std::size_t at = old.empty() ? anchor : old.front().first;
        std::size_t continued = indent;
        seen.clear();
        for (const std::string &line : part) {
            if (line.starts_with("\"")) {
                inserted[at].push_back(std::string(continued, ' ') + line);
                continue;
            }
            std::string key = line.substr(0, line.find(' '));
            continued = indent + std::min(line.find('"'), line.size());
            inserted[at].push_back(std::string(indent, ' ') + line + comments[{key, seen[key]++}]);
        }
    }
};

// One line of the result, as a diff shows it: ' ' kept, '-' taken out, '+' put in.
struct Op {
    char kind;
    std::string line;
};

// The ops that turn `out` into `in`, keeping their longest common run of lines; past a size at
// which that costs too much, all of `out` taken out and all of `in` put in.
void change(const std::vector<std::string> &out, const std::vector<std::string> &in,
            std::vector<Op> &ops)
{
    std::size_t n = out.size(), m = in.size();
    std::vector<std::vector<int>> common;
    if (n * m <= 1'000'000) {
        common.assign(n + 1, std::vector<int>(m + 1, 0));
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                common[i][j] = out[i] == in[j] ? common[i + 1][j + 1] + 1
                                               : std::max(common[i + 1][j], common[i][j + 1]);
    }
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (!common.empty() && i < n && j < m && out[i] == in[j]) {
            ops.push_back({' ', out[i]});
            ++i, ++j;
        } else if (i < n && (j == m || common.empty() || common[i + 1][j] >= common[i][j + 1])) {
            ops.push_back({'-', out[i++]});
        } else {
            ops.push_back({'+', in[j++]});
        }
    }
}

std::vector<Op> ops_of(const Lines &split, const Edits &edits)
{
    std::vector<Op> raw;
    for (std::size_t i = 0; i <= split.lines.size(); ++i) {
        for (const std::string &line : edits.inserted[i])
            raw.push_back({'+', line});
        if (i < split.lines.size())
            raw.push_back({edits.removed[i] ? '-' : ' ', split.lines[i].text});
    }
    // Where lines are taken out and others put in, those that stay the same (a row of a screen
    // recorded again) are no change.
    std::vector<Op> ops;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i].kind == ' ') {
            ops.push_back(raw[i++]);
            continue;
        }
        std::vector<std::string> out, in;
        for (; i < raw.size() && raw[i].kind != ' '; ++i)
            (raw[i].kind == '-' ? out : in).push_back(raw[i].line);
        change(out, in, ops);
    }
    return ops;
}

// The changes as a unified diff, three lines of context around each.
std::string unified(const std::string &name, const std::vector<Op> &ops)
{
    constexpr std::size_t context = 3;
    std::string diff;
    std::size_t old_before = 0, new_before = 0; // lines of each side before ops[i]
    for (std::size_t i = 0; i < ops.size();) {
        if (ops[i].kind == ' ') {
            ++old_before, ++new_before, ++i;
            continue;
        }
        std::size_t start = i - std::min(i, context);
        std::size_t last = i;
        for (std::size_t j = i; j < ops.size() && j <= last + 2 * context; ++j)
            if (ops[j].kind != ' ')
                last = j;
        std::size_t end = std::min(ops.size(), last + 1 + context);
        std::size_t old_start = old_before - (i - start), new_start = new_before - (i - start);
        std::size_t old_count = 0, new_count = 0;
        std::string body;
        for (std::size_t j = start; j < end; ++j) {
            old_count += ops[j].kind != '+';
            new_count += ops[j].kind != '-';
            body += ops[j].kind + cases::printable(ops[j].line) + "\n";
        }
        auto range = [](std::size_t before, std::size_t count) {
            return std::to_string(count == 0 ? before : before + 1) + "," + std::to_string(count);
        };
        if (diff.empty())
            diff = "--- " + cases::printable(name) + "\n+++ " + cases::printable(name) + "\n";
        diff += "@@ -" + range(old_start, old_count) + " +" + range(new_start, new_count) +
                " @@\n" + body;
        for (; i < end; ++i) {
            old_before += ops[i].kind != '+';
            new_before += ops[i].kind != '-';
        }
    }
    return diff;
}

// The lines of a case, by the case's first line: the case's extent, its key lines, and the
// line after its last line that is not blank or a comment (where new keys go).
struct CaseLines {
    std::size_t heading;
    std::vector<Span> spans;
    std::size_t after_last;
    std::size_t key_indent; // the indentation of its keys
};

CaseLines case_lines(const Lines &split, const cases::Exercise &exercise, int line)
{
    std::vector<std::size_t> headings;
    for (const cases::TextCase &c : exercise.text)
        headings.push_back(static_cast<std::size_t>(c.line - 1));
    for (const cases::ScreenCase &c : exercise.screen)
        headings.push_back(static_cast<std::size_t>(c.line - 1));
    std::sort(headings.begin(), headings.end());
    CaseLines found;
    found.heading = static_cast<std::size_t>(line - 1);
    auto next = std::upper_bound(headings.begin(), headings.end(), found.heading);
    std::size_t end = next == headings.end() ? split.lines.size() : *next;
    found.spans = spans_of(split.lines, found.heading, end);
    found.after_last = found.spans.empty() ? found.heading + 1 : found.spans.back().last + 1;
    found.key_indent = found.spans.empty() ? split.lines[found.heading].indent + 4
                                           : split.lines[found.spans.front().first].indent;
    return found;
}

void rewrite_text(const Lines &split, const CaseLines &c, const Expectation &e, Edits &edits)
{
    auto slot = [](const std::string &key) {
        return key == "output"                      ? 0
               : key == "error"                     ? 1
               : key == "status" || key == "signal" ? 2
                                                    : -1;
    };
    for (int part = 0; part < static_cast<int>(e.parts.size()); ++part) {
        std::vector<Span> old;
        for (const Span &span : c.spans)
            if (slot(span.key) == part)
                old.push_back(span);
        edits.replace(old, e.parts[static_cast<std::size_t>(part)], c.after_last, c.key_indent,
                      split.lines);
    }
}

void rewrite_screen(const Lines &split, const CaseLines &c, const Expectation &e, Edits &edits)
{
    // Each step's rows, cursor and then follow its step line; anything else ends the step.
    std::vector<std::vector<Span>> steps;
    std::vector<std::size_t> step_lines;
    std::vector<Span> bytes;
    bool in_step = false;
    for (const Span &span : c.spans) {
        if (span.key == "step") {
            steps.emplace_back();
            step_lines.push_back(span.last);
            in_step = true;
        } else if (in_step && (span.key == "row" || span.key == "cursor" || span.key == "then")) {
            steps.back().push_back(span);
        } else {
            in_step = false;
            if (span.key == "bytes")
                bytes.push_back(span);
        }
    }
    for (std::size_t i = 0; i < steps.size() && i + 1 < e.parts.size(); ++i) {
        std::size_t indent = steps[i].empty() ? split.lines[step_lines[i]].indent + 4
                                              : split.lines[steps[i].front().first].indent;
        edits.replace(steps[i], e.parts[i], step_lines[i] + 1, indent, split.lines);
    }
    edits.replace(bytes, e.parts.back(), c.after_last, c.key_indent, split.lines);
}

} // namespace

Rewritten rewrite(const std::string &name, const std::string &text, const cases::Exercise &exercise,
                  const std::vector<Expectation> &expectations)
{
    Lines split = split_lines(text);
    Edits edits(split.lines.size());
    for (const Expectation &e : expectations) {
        CaseLines c = case_lines(split, exercise, e.line);
        if (e.screen)
            rewrite_screen(split, c, e, edits);
        else
            rewrite_text(split, c, e, edits);
    }
    std::vector<Op> ops = ops_of(split, edits);
    Rewritten rewritten;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind == '-')
            continue;
        rewritten.text += ops[i].line;
        if (i + 1 < ops.size() || split.final_end || ops[i].kind == '+')
            rewritten.text += split.end;
    }
    rewritten.diff = unified(name, ops);
    return rewritten;
}

namespace {

// "KEY" and the value's strings, a line of `bytes` each: `output "1\n"`, then `"2"`.
std::vector<std::string> key_lines(const std::string &key, const std::string &bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    do {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        std::string piece = "\"" + cases::escape(bytes.substr(start, end - start)) + "\"";
        lines.push_back(lines.empty() ? key + " " + piece : piece);
        start = end;
    } while (start < bytes.size());
    return lines;
}

// Why a run that did not end by itself, or ended as no case file can say, is no expectation;
// empty when it is one.
std::string unrecordable(const Outcome &outcome, const Limits &limits)
{
    switch (outcome.end) {
    case End::not_started:
        return "the reference cannot be started: " + outcome.why;
    case End::trouble:
        return "the checker could not run it: " + outcome.why;
    case End::timed_out:
        return "still running after " + seconds(limits.wall) +
               " of waiting (a case's timeout gives it longer)";
    case End::cpu_exceeded:
        return "it used more than " + seconds(limits.cpu_limit()) +
               " of processor time (a case's timeout gives it longer)";
    case End::output_capped:
        return "it wrote more than " + std::to_string(limits.output_bytes >> 20) +
               " MiB, more than a check reads";
    case End::signalled:
        if (cases::signal_word(outcome.signal).empty())
            return "it was ended by " + signal_name(outcome.signal) +
                   ", which a case file has no name for";
        return "";
    case End::exited:
        return "";
    }
    return "";
}

// The parts of a text case's expectation: its output (when it is on a pipe), its error, and
// how it ends. A case with nothing else written says at least how it ends, or it would still
// wait for a record.
std::vector<std::vector<std::string>> text_parts(cases::Output sink, const std::string &out,
                                                 const std::string &err, int status, int signal)
{
    std::vector<std::vector<std::string>> parts(3);
    if (sink == cases::Output::pipe)
        parts[0] = key_lines("output", out);
    if (!err.empty())
        parts[1] = key_lines("error", err);
    if (signal != 0)
        parts[2] = {"signal " + cases::signal_word(signal)};
    else if (status != 0 || (parts[0].empty() && parts[1].empty()))
        parts[2] = {"status " + std::to_string(status)};
    return parts;
}

const char *then_word(cases::Then then)
{
    switch (then) {
    case cases::Then::waits_for_key:
        return "waits_for_key";
    case cases::Then::reads_line:
        return "reads_line";
    case cases::Then::ends:
        return "ends";
    }
    return "";
}

// The parts of a screen case's expectation: each step's rows, cursor and then, and its bytes.
std::vector<std::vector<std::string>> screen_parts(const std::vector<cases::Step> &steps,
                                                   const std::string &bytes)
{
    std::vector<std::vector<std::string>> parts;
    for (const cases::Step &step : steps) {
        std::vector<std::string> &part = parts.emplace_back();
        for (const std::string &row : step.rows)
            part.push_back("row \"" + cases::escape(row) + "\"");
        part.push_back("cursor " + std::to_string(step.cursor_row) + " " +
                       std::to_string(step.cursor_column));
        part.push_back(std::string("then ") + then_word(step.then));
    }
    parts.push_back(key_lines("bytes", bytes));
    return parts;
}

// A text case's expectation from the reference's run, or why it cannot be one.
std::optional<Expectation> text_expectation(const cases::TextCase &c, const Outcome &outcome,
                                            const Program &reference, bool clears,
                                            const Limits &limits, std::string &why)
{
    why = unrecordable(outcome, limits);
    if (!why.empty())
        return std::nullopt;
    std::string out = mapped(outcome.out, reference.windows, clears);
    std::string err = mapped(outcome.err, reference.windows, clears);
    int signal = outcome.end == End::signalled ? outcome.signal : 0;
    int status = signal != 0 ? 0 : outcome.status;
    if (c.level == cases::Level::exercise && (signal != 0 || status != 0 || !err.empty())) {
        why = "an exercise case ends with status 0 and writes no error, but the reference " +
              (signal != 0   ? "was ended by " + signal_name(signal)
               : status != 0 ? "ended with status " + std::to_string(status)
                             : "wrote " + shown(err, 60) + " to standard error");
        return std::nullopt;
    }
    return Expectation{c.line, false, text_parts(c.out, out, err, status, signal)};
}

// Why the steps seen are not the whole case, or empty when they are.
std::string steps_missing(const cases::ScreenCase &c, const ScreenOutcome &seen,
                          const Limits &limits)
{
    if (seen.end.end == End::not_started)
        return "the reference cannot be started: " + seen.end.why;
    if (!seen.end.why.empty())
        return seen.end.why;
    if (!seen.emulator.empty())
        return "the terminal emulator could not follow what it wrote: " + seen.emulator;
    std::size_t i = seen.steps.size() - 1;
    StepSeen::Doing last = seen.steps.back().doing;
    if (last != StepSeen::Doing::key_wait && last != StepSeen::Doing::line_wait &&
        last != StepSeen::Doing::ended)
        return "after step " + std::to_string(i + 1) + " it neither waited nor ended within " +
               seconds(step_limit(limits));
    if (seen.steps.size() < c.steps.size())
        return "it ended after step " + std::to_string(i + 1) + ", before the keys of step " +
               std::to_string(i + 2);
    return "";
}

// A screen case's expectation from the reference's run at the terminal, or why it cannot be one.
std::optional<Expectation> screen_expectation(const cases::ScreenCase &c, const ScreenOutcome &seen,
                                              const Limits &limits, std::string &why)
{
    why = steps_missing(c, seen, limits);
    if (why.empty() && seen.end.end == End::output_capped)
        why = unrecordable(seen.end, limits);
    if (why.empty() && seen.steps.back().doing == StepSeen::Doing::ended &&
        (seen.end.end != End::exited || seen.end.status != 0))
        why = "a screen case ends with status 0, but the reference " +
              (seen.end.end == End::exited ? "ended with status " + std::to_string(seen.end.status)
                                           : "was ended by " + signal_name(seen.end.signal));
    if (why.empty() && !seen.err.empty())
        why = "it wrote " + shown(seen.err, 60) + " to standard error, which a screen case cannot";
    if (!why.empty())
        return std::nullopt;
    std::vector<cases::Step> steps;
    for (std::size_t i = 0; i < seen.steps.size(); ++i) {
        const StepSeen &step = seen.steps[i];
        cases::Then then = step.doing == StepSeen::Doing::key_wait    ? cases::Then::waits_for_key
                           : step.doing == StepSeen::Doing::line_wait ? cases::Then::reads_line
                                                                      : cases::Then::ends;
        steps.push_back({c.steps[i].typed, step.rows, step.cursor_row, step.cursor_column, then});
    }
    return Expectation{c.line, true, screen_parts(steps, seen.bytes)};
}

// A case of the file, to be recorded.
struct Job {
    const cases::TextCase *text = nullptr;
    const cases::ScreenCase *screen = nullptr;

    int line() const { return text ? text->line : screen->line; }
    const std::string &name() const { return text ? text->name : screen->name; }
    // What it says already, as an expectation's parts: none when nothing is written.
    std::vector<std::vector<std::string>> written() const
    {
        if (text ? !text->recorded : !screen->recorded)
            return {};
        return text ? text_parts(text->out, text->output, text->error, text->status, text->signal)
                    : screen_parts(screen->steps, screen->bytes.value_or(""));
    }
};

// Each job's expectation from the reference's run, or why there is none.
void run_jobs(const std::vector<Job> &jobs, const Program &reference, const CheckOptions &check,
              bool clears, std::vector<std::optional<Expectation>> &found,
              std::vector<std::string> &why)
{
    found.resize(jobs.size());
    why.resize(jobs.size());
    for_each_index(jobs.size(), check.jobs, [&](std::size_t i) {
        const Job &job = jobs[i];
        Settings run = case_settings(check, job.text ? job.text->timeout : job.screen->timeout);
        if (job.text != nullptr) {
            Outcome outcome = run_text(reference, cases::made_whole(*job.text), run);
            found[i] = text_expectation(*job.text, outcome, reference, clears, run.limits, why[i]);
        } else {
            cases::ScreenCase keys = *job.screen;
            keys.recorded = false; // its steps taken as they come, whatever they said before
            ScreenOutcome seen = run_screen(reference, keys, run);
            found[i] = screen_expectation(keys, seen, run.limits, why[i]);
        }
    });
}

// "1 case says", "3 cases say".
std::string cases_say(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " case says" : " cases say");
}

std::string joined(const std::vector<std::string> &names)
{
    std::string all;
    for (const std::string &name : names)
        all += (all.empty() ? "" : ", ") + name;
    return all;
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file)
        throw cases::Error(path + ": cannot be read");
    return text.str();
}

// The file's new text, in place of the old at once: written beside it, then renamed over it.
std::string replace_file(const std::string &path, const std::string &text)
{
    std::string written = path + ".provjeri-new";
    {
        std::ofstream file(written, std::ios::binary);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!file.flush())
            return "cannot write " + written;
    }
    std::error_code error;
    std::filesystem::rename(written, path, error);
    if (error) {
        std::filesystem::remove(written, error);
        return "cannot replace " + path + ": " + error.message();
    }
    return "";
}

} // namespace

Recording record(const std::string &file, const Program &reference, const CheckOptions &check,
                 bool force)
{
    std::string text = read_file(file);
    cases::Exercise exercise = cases::parse(text, file);
    Recording recording;
    bool native = reference.launcher.empty() && !reference.windows;
    std::string no_screen = native ? screen_unavailable(reference)
                                   : "they are recorded from a native program only, not from "
                                     "a Windows one or one under a launcher";
    std::vector<Job> jobs;
    std::vector<std::string> not_screens;
    std::size_t kept = 0;
    for (const cases::TextCase &c : exercise.text)
        if (c.recorded && !force)
            ++kept;
        else
            jobs.push_back({&c, nullptr});
    for (const cases::ScreenCase &c : exercise.screen)
        if (c.recorded && !force)
            ++kept;
        else if (!no_screen.empty())
            not_screens.push_back(c.name);
        else
            jobs.push_back({nullptr, &c});
    std::vector<std::optional<Expectation>> found;
    std::vector<std::string> why;
    run_jobs(jobs, reference, check, exercise.clears, found, why);
    std::vector<Expectation> expectations;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!found[i]) {
            recording.failed = true;
            recording.said.push_back(file + ":" + std::to_string(jobs[i].line()) + ": " +
                                     jobs[i].name() + ": not recorded: " + why[i]);
        } else if (found[i]->parts != jobs[i].written()) {
            // What it said already, written its own way, stays as it was written.
            expectations.push_back(*found[i]);
        }
    }
    if (!not_screens.empty())
        recording.said.push_back(file + ": screen cases not recorded (" + no_screen +
                                 "): " + joined(not_screens));
    if (kept > 0)
        recording.said.push_back(file + ": " + cases_say(kept) +
                                 " what to expect already, left as written (--force records "
                                 "again)");
    Rewritten rewritten = rewrite(file, text, exercise, expectations);
    if (rewritten.text != text) {
        if (std::string trouble = replace_file(file, rewritten.text); !trouble.empty()) {
            recording.failed = true;
            recording.said.push_back(trouble);
            return recording;
        }
    }
    recording.diff = rewritten.diff;
    if (rewritten.diff.empty() && !recording.failed && not_screens.empty())
        recording.said.push_back(file + ": unchanged");
    return recording;
}

} // namespace provjeri
