#include "case_files.h"
#include "programs.h"

#include <algorithm>

namespace {

struct Loaded {
    std::vector<cases::Exercise> exercises;
    std::string error;
};

const Loaded &loaded()
{
    static const Loaded files = [] {
        try {
            return Loaded{cases::load_folder(CASES_DIR), ""};
        } catch (const cases::Error &error) {
            return Loaded{{}, error.what()};
        }
    }();
    return files;
}

} // namespace

const std::vector<cases::Exercise> &case_files()
{
    return loaded().exercises;
}

const std::string &case_files_error()
{
    return loaded().error;
}

namespace {

// The rows of the programs the build makes: a case file of another program fails one test of
// its own, not each of its rows.
template <typename Case>
std::vector<CaseRow<Case>> rows_of(std::vector<Case> cases::Exercise::*cases)
{
    std::vector<std::string> built = built_programs();
    std::vector<CaseRow<Case>> rows;
    for (const cases::Exercise &e : case_files())
        if (std::find(built.begin(), built.end(), e.program) != built.end())
            for (const Case &c : e.*cases)
                rows.push_back({e.program, c});
    return rows;
}

} // namespace

std::vector<TextRow> text_rows()
{
    return rows_of(&cases::Exercise::text);
}

std::vector<ScreenRow> screen_rows()
{
    return rows_of(&cases::Exercise::screen);
}

void PrintTo(const TextRow &row, std::ostream *os)
{
    *os << row.program << " <<< \"" << visible(row.c.input, 40) << "\"";
}

void PrintTo(const ScreenRow &row, std::ostream *os)
{
    *os << row.program << " (" << row.c.name << ")";
}

std::string where(const std::string &program, int line)
{
    return std::string(CASES_DIR) + "/" + program + ".txt:" + std::to_string(line);
}

std::string why_not_here(const std::string &native_only)
{
    if (native_only.empty())
        return "";
    if (windows_programs() || !setting("PROGRAMS_LAUNCHER").empty())
        return "native programs only: " + native_only;
    return "";
}
