#pragma once

// Reading provjeri's text report as a person does: its prose is wrapped to 100 columns, and its
// last line says "N passed, N failed", with ", N skipped" after it when cases were skipped.

#include <optional>
#include <regex>
#include <string>

// The text with every run of blanks and line breaks as one blank: a hint wrapped over lines is
// found as the one sentence it is.
inline std::string collapsed(const std::string &text)
{
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\t';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

struct Closing {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};

// The counts of the report's last line, or nothing when that line is not one.
inline std::optional<Closing> closing_line(const std::string &report)
{
    std::string trimmed = report.substr(0, report.find_last_not_of('\n') + 1);
    std::string last = trimmed.substr(trimmed.rfind('\n') + 1);
    static const std::regex shape("([0-9]+) passed, ([0-9]+) failed(, ([0-9]+) skipped)?");
    std::smatch match;
    if (!std::regex_match(last, match, shape))
        return std::nullopt;
    Closing counts;
    counts.passed = std::stoi(match[1]);
    counts.failed = std::stoi(match[2]);
    counts.skipped = match[4].matched ? std::stoi(match[4]) : 0;
    return counts;
}
