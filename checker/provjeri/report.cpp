#include "checker/provjeri/report.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace provjeri {

namespace {

const char *verdict_name(Verdict verdict)
{
    switch (verdict) {
    case Verdict::passed:
        return "passed";
    case Verdict::failed:
        return "failed";
    case Verdict::error:
        return "error";
    case Verdict::skipped:
        return "skipped";
    case Verdict::unchecked:
        return "unchecked";
    }
    return "";
}

const char *state_name(ExerciseResult::State state)
{
    switch (state) {
    case ExerciseResult::State::checked:
        return "checked";
    case ExerciseResult::State::error:
        return "error";
    case ExerciseResult::State::missing:
        return "missing";
    }
    return "";
}

const char *level_name(cases::Level level)
{
    return level == cases::Level::exercise ? "exercise" : "full";
}

// "\\xNN", or JSON's "\\u00NN".
std::string hex(unsigned char c, bool unicode)
{
    static const char digits[] = "0123456789abcdef";
    return std::string(unicode ? "\\u00" : "\\x") + digits[c >> 4] + digits[c & 15];
}

// Inside JSON's double quotes: every byte outside printable ASCII as the code point of the same
// number, so that any output, valid UTF-8 or not, makes valid JSON.
std::string json_string(const std::string &bytes)
{
    std::string text = "\"";
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
            text += std::string("\\") + static_cast<char>(c);
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (c < 0x20 || c >= 0x7f)
            text += hex(c, true);
        else
            text += static_cast<char>(c);
    }
    return text + "\"";
}

// YAML's double-quoted scalar takes C's escapes and "\xNN": the case files' own.
std::string yaml_string(const std::string &bytes)
{
    return "\"" + cases::escape(bytes) + "\"";
}

// XML 1.0 cannot hold most control characters at all, escaped or not: the text is shown as a
// case file writes it, then made safe for XML.
std::string xml_text(const std::string &text)
{
    std::string safe;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '&')
            safe += "&amp;";
        else if (c == '<')
            safe += "&lt;";
        else if (c == '>')
            safe += "&gt;";
        else if (c == '"')
            safe += "&quot;";
        else if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7f)
            safe += hex(c, false);
        else
            safe += static_cast<char>(c);
    }
    return safe;
}

std::string seconds(std::chrono::milliseconds took)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(took.count()) / 1000.0);
    return text;
}

// Everything a person needs to see about a case that did not pass, lines ending in "\n".
std::string details(const CaseResult &result)
{
    std::string text = result.difference;
    if (!result.reason.empty())
        text += "    " + result.reason + "\n";
    for (const std::string &hint : result.hints)
        text += "    hint: " + hint + "\n";
    if (!result.saved.empty())
        text += "    full output: " + result.saved + "/\n";
    return text;
}

std::string case_title(const ExerciseResult &exercise, const CaseResult &result)
{
    return exercise.suite() + ": " + result.name;
}

// The first lines of a compiler's messages, each indented.
std::string indented(const std::string &text, const char *indent)
{
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        out += indent + line + "\n";
    return out;
}

struct Paint {
    bool on;
    std::string operator()(const char *code, const std::string &text) const
    {
        return on ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
    }
};

std::string last_line(const Counts &counts)
{
    return std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed";
}

void write_text(std::ostream &out, const Report &report, bool colour)
{
    Paint paint{colour};
    for (const std::string &left : report.left_out)
        out << "left out: " << left << "\n";
    for (const std::string &note : report.notes)
        out << "note: " << note << "\n";
    for (const Report::Replaced &replaced : report.replaced)
        out << replaced.exercise << ": the cases of " << cases::printable(replaced.file)
            << ", in place of the built-in ones\n";
    for (const ExerciseResult &exercise : report.exercises) {
        Counts counts = count(exercise);
        std::string name = exercise.suite();
        name.resize(std::max<std::size_t>(name.size(), 20), ' ');
        if (exercise.state == ExerciseResult::State::missing) {
            out << name << " missing\n";
            continue;
        }
        if (exercise.state == ExerciseResult::State::error) {
            out << name << " " << paint("31", "ERROR") << " " << exercise.source << "\n"
                << indented(exercise.error, "    ");
            continue;
        }
        int run = counts.passed + counts.failed + counts.errors;
        std::string tally = std::to_string(counts.passed) + "/" + std::to_string(run) + " passed";
        if (counts.skipped > 0)
            tally += ", " + std::to_string(counts.skipped) + " skipped";
        bool all = counts.failed == 0 && counts.errors == 0;
        out << name << " " << paint(all ? "32" : "31", all ? "ok  " : "FAIL") << " " << tally
            << "\n";
        // The cases skipped, a line for each reason.
        std::vector<std::pair<std::string, std::string>> skipped;
        for (const CaseResult &result : exercise.cases) {
            if (result.verdict != Verdict::skipped)
                continue;
            auto same = std::find_if(skipped.begin(), skipped.end(), [&](const auto &entry) {
                return entry.first == result.reason;
            });
            if (same == skipped.end())
                skipped.emplace_back(result.reason, result.name);
            else
                same->second += ", " + result.name;
        }
        for (const auto &[reason, names] : skipped)
            out << "  skipped " << names << ": " << reason << "\n";
        for (const CaseResult &result : exercise.cases) {
            if (result.verdict == Verdict::passed || result.verdict == Verdict::skipped)
                continue;
            const char *verdict = result.verdict == Verdict::failed  ? "FAIL"
                                  : result.verdict == Verdict::error ? "ERROR"
                                                                     : "NOT CHECKED";
            out << "  " << paint("31", verdict) << " " << result.name << " ("
                << level_name(result.level) << " level" << (result.screen ? ", at a terminal" : "")
                << ")\n"
                << details(result);
        }
    }
    Counts all = count(report.exercises);
    if (all.errors > 0)
        out << all.errors << " could not be built or started\n";
    if (all.unchecked > 0)
        out << all.unchecked << " could not be checked, for the checker's own trouble\n";
    out << last_line(all) << "\n";
}

void write_tap(std::ostream &out, const Report &report)
{
    out << "TAP version 13\n";
    int planned = 0;
    for (const ExerciseResult &exercise : report.exercises)
        planned += exercise.state == ExerciseResult::State::checked
                       ? static_cast<int>(exercise.cases.size())
                       : 1;
    out << "1.." << planned << "\n";
    int number = 0;
    for (const std::string &left : report.left_out)
        out << "# left out: " << left << "\n";
    for (const std::string &note : report.notes)
        out << "# note: " << note << "\n";
    for (const ExerciseResult &exercise : report.exercises) {
        if (exercise.state == ExerciseResult::State::missing) {
            out << "ok " << ++number << " - " << exercise.suite() << " # SKIP missing\n";
            continue;
        }
        if (exercise.state == ExerciseResult::State::error) {
            out << "not ok " << ++number << " - " << exercise.suite() << "\n"
                << "  ---\n  message: " << yaml_string("could not be built or started")
                << "\n  source: " << yaml_string(exercise.source)
                << "\n  error: " << yaml_string(exercise.error) << "\n  ...\n";
            continue;
        }
        for (const CaseResult &result : exercise.cases) {
            ++number;
            std::string title = case_title(exercise, result);
            if (result.verdict == Verdict::passed) {
                out << "ok " << number << " - " << title << "\n";
                continue;
            }
            if (result.verdict == Verdict::skipped) {
                out << "ok " << number << " - " << title << " # SKIP " << result.reason << "\n";
                continue;
            }
            out << "not ok " << number << " - " << title << "\n  ---\n";
            out << "  message: " << yaml_string(details(result)) << "\n";
            out << "  severity: "
                << (result.verdict == Verdict::failed ? "fail" : verdict_name(result.verdict))
                << "\n";
            out << "  level: " << level_name(result.level) << "\n";
            out << "  input: " << yaml_string(result.input) << "\n";
            out << "  expected: " << yaml_string(result.expected) << "\n";
            out << "  got: " << yaml_string(result.got) << "\n";
            if (!result.hints.empty()) {
                out << "  hints:\n";
                for (const std::string &hint : result.hints)
                    out << "    - " << yaml_string(hint) << "\n";
            }
            out << "  ...\n";
        }
    }
    out << "# " << last_line(count(report.exercises)) << "\n";
}

void write_junit(std::ostream &out, const Report &report)
{
    Counts all = count(report.exercises);
    int tests = 0;
    for (const ExerciseResult &exercise : report.exercises)
        tests += exercise.state == ExerciseResult::State::checked
                     ? static_cast<int>(exercise.cases.size())
                     : 1;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"provjeri\" tests=\"" << tests << "\" failures=\"" << all.failed
        << "\" errors=\"" << all.errors + all.unchecked << "\" skipped=\"" << all.skipped
        << "\">\n";
    for (const ExerciseResult &exercise : report.exercises) {
        Counts counts = count(exercise);
        std::string suite = xml_text(exercise.suite());
        std::chrono::milliseconds took{0};
        for (const CaseResult &result : exercise.cases)
            took += result.took;
        bool checked = exercise.state == ExerciseResult::State::checked;
        out << "  <testsuite name=\"" << suite << "\" tests=\""
            << (checked ? exercise.cases.size() : 1) << "\" failures=\"" << counts.failed
            << "\" errors=\"" << counts.errors + counts.unchecked << "\" skipped=\""
            << counts.skipped << "\" time=\"" << seconds(took) << "\">\n";
        if (!checked) {
            out << "    <testcase name=\"" << xml_text(exercise.exercise) << "\" classname=\""
                << suite << "\">\n";
            if (exercise.state == ExerciseResult::State::missing)
                out << "      <skipped message=\"missing\"/>\n";
            else
                out << "      <error message=\"could not be built or started\">"
                    << xml_text(exercise.source + "\n" + exercise.error) << "</error>\n";
            out << "    </testcase>\n  </testsuite>\n";
            continue;
        }
        for (const CaseResult &result : exercise.cases) {
            out << "    <testcase name=\"" << xml_text(result.name) << "\" classname=\"" << suite
                << "\" time=\"" << seconds(result.took) << "\"";
            if (result.verdict == Verdict::passed) {
                out << "/>\n";
                continue;
            }
            out << ">\n";
            if (result.verdict == Verdict::skipped)
                out << "      <skipped message=\"" << xml_text(result.reason) << "\"/>\n";
            else if (result.verdict == Verdict::error)
                out << "      <error message=\"" << xml_text(result.reason) << "\">"
                    << xml_text(result.reason) << "</error>\n";
            else if (result.verdict == Verdict::unchecked)
                out << "      <error type=\"unchecked\" message=\"could not be checked: "
                    << xml_text(result.reason) << "\">" << xml_text(result.reason) << "</error>\n";
            else
                out << "      <failure message=\""
                    << xml_text(result.hints.empty() ? "output differs" : result.hints.front())
                    << "\">" << xml_text(details(result)) << "</failure>\n";
            out << "    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
}

void write_json(std::ostream &out, const Report &report)
{
    Counts all = count(report.exercises);
    // The shape's version: a consumer can tell a later, different shape.
    out << "{\n  \"version\": 1,\n  \"level\": \"" << level_name(report.level) << "\",\n";
    out << "  \"passed\": " << all.passed << ",\n  \"failed\": " << all.failed
        << ",\n  \"errors\": " << all.errors << ",\n  \"skipped\": " << all.skipped
        << ",\n  \"unchecked\": " << all.unchecked << ",\n";
    out << "  \"outputs\": " << json_string(report.outputs_folder) << ",\n";
    out << "  \"left_out\": [";
    for (std::size_t i = 0; i < report.left_out.size(); ++i)
        out << (i == 0 ? "" : ", ") << json_string(report.left_out[i]);
    out << "],\n  \"exercises\": [";
    for (std::size_t e = 0; e < report.exercises.size(); ++e) {
        const ExerciseResult &exercise = report.exercises[e];
        Counts counts = count(exercise);
        out << (e == 0 ? "\n" : ",\n") << "    {\"exercise\": " << json_string(exercise.exercise)
            << ", \"learner\": " << json_string(exercise.learner)
            << ", \"source\": " << json_string(exercise.source) << ", \"state\": \""
            << state_name(exercise.state) << "\", \"error\": " << json_string(exercise.error)
            << ",\n     \"passed\": " << counts.passed << ", \"failed\": " << counts.failed
            << ", \"errors\": " << counts.errors << ", \"skipped\": " << counts.skipped
            << ", \"unchecked\": " << counts.unchecked << ",\n     \"cases\": [";
        for (std::size_t c = 0; c < exercise.cases.size(); ++c) {
            const CaseResult &result = exercise.cases[c];
            out << (c == 0 ? "\n" : ",\n") << "       {\"name\": " << json_string(result.name)
                << ", \"level\": \"" << level_name(result.level)
                << "\", \"screen\": " << (result.screen ? "true" : "false")
                << ", \"line\": " << result.line << ", \"verdict\": \""
                << verdict_name(result.verdict) << "\", \"seconds\": " << seconds(result.took);
            if (result.verdict != Verdict::passed) {
                out << ",\n        \"input\": " << json_string(result.input)
                    << ",\n        \"expected\": " << json_string(result.expected)
                    << ",\n        \"got\": " << json_string(result.got)
                    << ",\n        \"difference\": " << json_string(result.difference)
                    << ",\n        \"reason\": " << json_string(result.reason)
                    << ",\n        \"saved\": " << json_string(result.saved)
                    << ",\n        \"hints\": [";
                for (std::size_t h = 0; h < result.hints.size(); ++h)
                    out << (h == 0 ? "" : ", ") << json_string(result.hints[h]);
                out << "]";
            }
            out << "}";
        }
        out << (exercise.cases.empty() ? "]}" : "\n     ]}");
    }
    out << (report.exercises.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

} // namespace

Counts count(const ExerciseResult &exercise)
{
    Counts counts;
    if (exercise.state == ExerciseResult::State::error) {
        counts.errors = 1;
        return counts;
    }
    for (const CaseResult &result : exercise.cases) {
        switch (result.verdict) {
        case Verdict::passed:
            ++counts.passed;
            break;
        case Verdict::failed:
            ++counts.failed;
            break;
        case Verdict::error:
            ++counts.errors;
            break;
        case Verdict::skipped:
            ++counts.skipped;
            break;
        case Verdict::unchecked:
            ++counts.unchecked;
            break;
        }
    }
    return counts;
}

Counts count(const std::vector<ExerciseResult> &exercises)
{
    Counts all;
    for (const ExerciseResult &exercise : exercises) {
        Counts counts = count(exercise);
        all.passed += counts.passed;
        all.failed += counts.failed;
        all.errors += counts.errors;
        all.skipped += counts.skipped;
        all.unchecked += counts.unchecked;
    }
    return all;
}

void write_report(std::ostream &out, const Report &report, Format format, bool colour)
{
    switch (format) {
    case Format::text:
        write_text(out, report, colour);
        break;
    case Format::tap:
        write_tap(out, report);
        break;
    case Format::junit:
        write_junit(out, report);
        break;
    case Format::json:
        write_json(out, report);
        break;
    }
}

int exit_status(const Report &report)
{
    Counts all = count(report.exercises);
    if (all.unchecked > 0)
        return 3;
    if (all.failed > 0)
        return 1;
    if (all.errors > 0)
        return 2;
    if (all.passed == 0)
        return 5;
    return 0;
}

std::string shown(const std::string &bytes, std::size_t at_most)
{
    if (bytes.size() <= at_most)
        return "\"" + cases::escape(bytes) + "\"";
    return "\"" + cases::escape(bytes.substr(0, at_most)) + "\"...(" +
           std::to_string(bytes.size()) + " bytes)";
}

} // namespace provjeri
