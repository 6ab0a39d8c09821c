#pragma once

// Reading provjeri's text report as a person does: its prose is wrapped to 100 columns, and its
// last line says "N passed, N failed", with ", N skipped" after it when cases were skipped.

#include <cstdio>
#include <optional>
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
    Closing counts;
    int length = 0;
    // The whole line, one shape or the other.
    if (std::sscanf(last.c_str(), "%d passed, %d failed, %d skipped%n", &counts.passed,
                    &counts.failed, &counts.skipped, &length) == 3 &&
        static_cast<std::size_t>(length) == last.size())
        return counts;
    counts.skipped = 0;
    if (std::sscanf(last.c_str(), "%d passed, %d failed%n", &counts.passed, &counts.failed,
                    &length) == 2 &&
        static_cast<std::size_t>(length) == last.size())
        return counts;
    return std::nullopt;
}
