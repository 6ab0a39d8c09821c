// Every report format, whole, against a file kept in tests/reports: one small class whose
// results hold everything a report carries (each verdict, a text case's input, expected and got
// with a hint, a screen case's rows and cursor, points other than 1, a solution not built, one
// missing, files left out, notes, replaced cases, and names of Croatian letters, a byte that is
// no UTF-8, quotes, '<', '&', a line break and a leading '='), so that a field dropped, swapped
// or miscounted in any reporter changes a line. Each expected file is also read by its format's
// own reader, so that an expected file that is itself invalid cannot pass.
//
// To change an expected file on purpose: run this test with PROVJERI_GOLDEN_UPDATE=1 in its
// environment (`PROVJERI_GOLDEN_UPDATE=1 build/default/tests/golden_test`). It writes what the
// reporters write now over the files in tests/reports and fails, saying which it wrote; read
// `git diff tests/reports` line by line before you commit it.
#include "checker/provjeri/report.h"
#include "consumers.h"
#include "process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using provjeri::CaseResult;
using provjeri::ExerciseResult;
using provjeri::Verdict;
using namespace std::chrono_literals;

// A learner's folder name with a leading '=' (a formula to a spreadsheet), Croatian letters and
// a byte that is no UTF-8.
const std::string ivo = "=ivo \xc4\x8d\xc5\xbe\xff";

CaseResult text_case(const std::string &name, Verdict verdict, int line,
                     std::chrono::milliseconds took)
{
    CaseResult result;
    result.name = name;
    result.verdict = verdict;
    result.line = line;
    result.took = took;
    return result;
}

// A learner's solution of an exercise, in the class's folder "razred".
ExerciseResult solution(const std::string &learner, const std::string &exercise, int worth)
{
    ExerciseResult result;
    result.learner = learner;
    result.exercise = exercise;
    result.source = "razred/" + learner + "/" + exercise + ".cpp";
    result.worth = worth;
    return result;
}

ExerciseResult circle_of_ana()
{
    ExerciseResult circle = solution("ana", "circle", 8);
    CaseResult failed = text_case("negative \"radius\" < 0 & more", Verdict::failed, 10, 30ms);
    failed.points = 2;
    failed.input = "-1\n";
    failed.expected = "Polumjer mora biti pozitivan.\n";
    failed.got = "Polumjer je \xc4\x8d\xff\x1b[2J\n";
    failed.difference = "    expected \"Polumjer mora biti pozitivan.\\n\"\n"
                        "    got      \"Polumjer je \\u010d\\xff\\x1b[2J\\n\"\n"
                        "                       ^\n";
    failed.hints = {"the first line differs at column 10", "a second hint"};
    failed.saved = "izlazi/ana/circle/negative";
    CaseResult skipped = text_case("needs <tty> & \"keys\"", Verdict::skipped, 20, 0ms);
    skipped.reason = "needs a terminal";
    CaseResult error = text_case("start", Verdict::error, 25, 4ms);
    error.reason = "cannot start: permission denied";
    CaseResult unchecked = text_case("zero", Verdict::unchecked, 30, 7ms);
    unchecked.points = 3;
    unchecked.reason = "a full disk";
    circle.cases = {text_case("radius 2", Verdict::passed, 3, 12ms), failed, skipped, error,
                    unchecked};
    return circle;
}

ExerciseResult menu_of_ana()
{
    ExerciseResult menu = solution("ana", "menu", 4);
    CaseResult screen = text_case("izbornik\nglavni", Verdict::failed, 5, 250ms);
    screen.screen = true;
    screen.points = 3;
    screen.input = "1\x1b";
    screen.expected = "IZBORNIK\n1) krug";
    screen.got = "IZBORNIK";
    screen.difference = "    row 1: expected \"1) krug\"\n"
                        "           got      \"\"\n";
    screen.hints = {"the menu stops before its first item"};
    screen.expected_screen = {{"IZBORNIK", "1) krug"}, 2, 0};
    screen.got_screen = {{"IZBORNIK"}, 1, 8};
    menu.cases = {screen, text_case("exit", Verdict::passed, 40, 1ms)};
    return menu;
}

provjeri::Report fixture()
{
    provjeri::Report report;
    report.class_mode = true;
    report.learners = {"ana", ivo};
    ExerciseResult not_built = solution(ivo, "circle", 8);
    not_built.state = ExerciseResult::State::error;
    not_built.error = "circle.cpp:3:1: error: expected ';' before '}' token\n";
    ExerciseResult missing = solution(ivo, "menu", 4);
    missing.state = ExerciseResult::State::missing;
    missing.source.clear();
    report.exercises = {circle_of_ana(), menu_of_ana(), not_built, missing};
    report.left_out = {
        {"razred/" + ivo + "/bilje\xc5\xa1ka\n\"1\".cpp", "names no exercise", ivo},
        {"razred/" + ivo + "/stari", "is a folder in a learner's folder", ivo},
        {"razred/notes.txt", "is no learner's folder"},
    };
    report.notes = {"razred/ana/menu.cpp: taken as C++ & <built>"};
    report.replaced = {{"menu", "moje/menu.txt"}};
    report.outputs_folder = "izlazi";
    return report;
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Where two texts first differ, a line of each side, with the lines before it for context;
// every control and the line's end made visible. Empty when they are the same.
std::string first_difference(const std::string &expected, const std::string &got)
{
    if (expected == got)
        return "";
    std::vector<std::string> want = lines_of(expected), have = lines_of(got);
    std::size_t line = 0;
    while (line < want.size() && line < have.size() && want[line] == have[line])
        ++line;
    std::ostringstream shown;
    shown << "first difference at line " << line + 1 << ":\n";
    for (std::size_t before = line < 3 ? 0 : line - 3; before < line; ++before)
        shown << "  " << visible(want[before]) << "\n";
    shown << "- " << (line < want.size() ? visible(want[line]) : "(the end)") << "\n";
    shown << "+ " << (line < have.size() ? visible(have[line]) : "(the end)") << "\n";
    return shown.str();
}

struct Golden {
    provjeri::Format format;
    const char *name;
    // The reader of the format, run on the expected file; empty: none in the suite.
    std::vector<std::string> reader;
};

void PrintTo(const Golden &golden, std::ostream *out)
{
    *out << golden.name;
}

// `written` against the kept file tests/reports/NAME, and the kept file read by `reader` (with
// the file's path after it) when there is one; what the reader printed.
std::string compare_with_kept(const std::string &name, const std::string &written,
                              const std::vector<std::string> &reader)
{
    std::string path = std::string(GOLDEN) + "/" + name;
    if (std::getenv("PROVJERI_GOLDEN_UPDATE") != nullptr) {
        std::ofstream(path, std::ios::binary) << written;
        ADD_FAILURE() << "wrote " << path << ": read its git diff before committing it";
        return "";
    }
    std::string kept = read_file(path);
    EXPECT_FALSE(kept.empty()) << path << " is missing or empty";
    // Printed as it is, not through EXPECT_EQ, whose escaping would fold the lines into one.
    if (std::string differs = first_difference(kept, written); !differs.empty())
        ADD_FAILURE() << path << " (-) against what the reporter writes (+); if the change is "
                      << "meant, see the top of tests/golden_test.cpp\n"
                      << differs;
    if (reader.empty())
        return "";
    std::vector<std::string> command = reader;
    command.push_back(path);
    Finished read = run_process({.command = command}, {.limit = std::chrono::seconds(60)});
    EXPECT_EQ(read.exit.status, 0) << path << " is not valid:\n" << read.err << read.out;
    return read.out;
}

class EveryField : public testing::TestWithParam<Golden> {};

TEST_P(EveryField, WholeReportAsKept)
{
    const Golden &golden = GetParam();
    std::ostringstream out;
    provjeri::write_report(out, fixture(), golden.format, false);
    std::string read =
        compare_with_kept(std::string("class.") + golden.name, out.str(), golden.reader);
    if (golden.format == provjeri::Format::tap &&
        std::getenv("PROVJERI_GOLDEN_UPDATE") == nullptr) {
        // passed failed skipped todo tests_run planned parse_errors
        EXPECT_EQ(read, "4 5 2 0 9 9 0\n");
    }
}

// Python reads what it is given strictly: JSON with json.load, the CSV with csv's strict reader
// (every row as long as the header), TAP's YAML blocks with PyYAML's safe loader.
const char strict_csv[] = R"(
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8',
                            errors='surrogateescape'), strict=True))
assert len(rows) > 1 and all(len(row) == len(rows[0]) for row in rows), rows
)";
const char strict_json[] = "import json, sys; json.load(open(sys.argv[1], encoding='utf-8'))";

INSTANTIATE_TEST_SUITE_P(
    Reports, EveryField,
    testing::Values(Golden{provjeri::Format::text, "text", {}},
                    Golden{provjeri::Format::tap, "tap", {"perl", "-e", consumers::tap_counts}},
                    Golden{provjeri::Format::junit, "junit", {"xmllint", "--noout"}},
                    Golden{provjeri::Format::json, "json", {"python3", "-c", strict_json}},
                    Golden{provjeri::Format::csv, "csv", {"python3", "-c", strict_csv}},
                    Golden{provjeri::Format::html, "html", {}}),
    [](const testing::TestParamInfo<Golden> &which) { return std::string(which.param.name); });

// TAP's YAML blocks, each read by PyYAML: a field the TapWriter quoted wrongly cannot load.
TEST(EveryField, TapBlocksLoadAsYaml)
{
    std::string path = std::string(GOLDEN) + "/class.tap";
    std::vector<std::vector<std::string>> fields = consumers::python(consumers::yaml_fields, path);
    EXPECT_FALSE(fields.empty()) << path;
}

// The CSV of --class, as provjeri's command line writes it from a class folder: what the direct
// call cannot show (the learners found, their files matched to exercises, a file left out, the
// exercise a learner has no file for, the built-in cases' points). The learners' programs are
// shell scripts: provjeri runs any program it is given. Nothing in this CSV varies between runs
// or machines (no times; paths are relative to the folder it runs in), so nothing is normalised.
TEST(EveryField, ClassCsvThroughTheCommandLine)
{
    TempFolder folder;
    std::string ana = "razred/ana/", other = "razred/" + ivo + "/";
    std::filesystem::create_directories(folder.path() + "/" + ana);
    std::filesystem::create_directories(folder.path() + "/" + other);
    folder.add(ana + "digit-run", "#!/bin/sh\nprintf 112123123412345\n");
    folder.add(ana + "digit-rows", "#!/bin/sh\nprintf 1\n");
    folder.add(other + "digit-run", "#!/bin/sh\nprintf 112123123412345\n");
    folder.add(other + "bilje\xc5\xa1ka\n\"1\".cpp", "int main() {}\n", false);
    Finished run = run_process({.command = {"env", "-C", folder.path(), PROVJERI, "--class",
                                            "razred", "--csv", "razred.csv"}},
                               {.limit = std::chrono::minutes(3)});
    EXPECT_EQ(run.exit.status, 1) << describe(run.exit) << "\n" << visible(run.err, 2000);
    compare_with_kept("class-run.csv", read_file(folder.path() + "/razred.csv"),
                      {"python3", "-c", strict_csv});
}

} // namespace
