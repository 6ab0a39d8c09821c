// provjeri's reports, each read back by what reads it: prove's parser for TAP, PyYAML for its
// YAML blocks, xmllint and ElementTree for JUnit, jq and Python's json module for JSON, Python's
// csv module for the CSV, a terminal for the text report (tests/page_test.cpp has the browser).
// The learners' folders and files are named as a class's can be: Croatian letters, an escape
// sequence, "#", quotes, a leading "=", a line break, a byte that is no UTF-8. The learners'
// programs are small shell scripts: provjeri runs any program it is given.
#include "case_files.h"
#include "checker/provjeri/report.h"
#include "checker/provjeri/utf8.h"
#include "checker/provjeri/writers.h"
#include "consumers.h"
#include "files.h"
#include "process.h"
#include "programs.h"
#include "report_lines.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using consumers::from_hex;

namespace {

struct Checked {
    Finished run;
    std::string report; // the --output file's
};

// provjeri run in `folder` with `arguments` and its report written to `file` there.
Checked provjeri(const TempFolder &folder, const std::string &file,
                 const std::vector<std::string> &arguments,
                 const std::vector<std::string> &before = {})
{
    std::vector<std::string> command = before;
    command.insert(command.end(), {"env", "-C", folder.path(), PROVJERI, "--output", file});
    command.insert(command.end(), arguments.begin(), arguments.end());
    Checked checked;
    checked.run = run_process({.command = command}, {.limit = std::chrono::minutes(3)});
    checked.report = read_file(folder.path() + "/" + file);
    return checked;
}

std::string shown(const Checked &checked)
{
    return describe(checked.run.exit) + "\nreport:\n" + visible(checked.report, 6000) +
           "\nstandard error:\n" + visible(checked.run.err, 2000);
}

// A line's width in a terminal's columns: every name here is of characters one column wide.
std::size_t columns(const std::string &line)
{
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

// Whether `line` is one of TAP's: the version, the plan, a result with its description, or a
// comment.
bool tap_line(const std::string &line)
{
    auto number_then = [&](std::size_t at, const std::string &rest) {
        std::size_t end = line.find_first_not_of("0123456789", at);
        return end != at && end != std::string::npos && line.compare(end, rest.size(), rest) == 0;
    };
    if (line == "TAP version 13" || line.starts_with("# "))
        return true;
    if (line.starts_with("1.."))
        return line.size() > 3 && line.find_first_not_of("0123456789", 3) == std::string::npos;
    std::size_t at = line.starts_with("ok ") ? 3 : line.starts_with("not ok ") ? 7 : 0;
    return at != 0 && number_then(at, " - ");
}

// The result lines of a TAP file, once each of its lines outside the YAML blocks has been found
// to be a line of TAP: a line break in a name or a reason cannot make a line of its own.
int tap_results(const std::string &file)
{
    std::istringstream lines(read_file(file));
    bool in_block = false;
    int results = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line == "  ---" || line == "  ...") {
            in_block = line == "  ---";
            continue;
        }
        if (in_block)
            continue;
        EXPECT_TRUE(tap_line(line)) << "not a TAP line: " << visible(line);
        results += line.starts_with("ok ") || line.starts_with("not ok ");
    }
    return results;
}

// A learner's folder name, and how each format that cannot hold it as it is writes it.
struct Name {
    std::string folder;
    std::string in_xml;  // XML 1.0 holds no ESC, nor a byte that is no UTF-8
    std::string in_csv;  // a leading "=" guarded; controls other than line breaks visible
    std::string in_text; // every control visible
};

const std::vector<Name> names = {
    {"ivančica", "ivančica", "ivančica", "ivančica"},
    {"ćiro žšđ", "ćiro žšđ", "ćiro žšđ", "ćiro žšđ"},
    {"ivo # TODO", "ivo # TODO", "ivo # TODO", "ivo # TODO"},
    {"=SUM(A1)", "=SUM(A1)", "'=SUM(A1)", "=SUM(A1)"},
    {"esc\x1b[2Jx", "esc\\x1b[2Jx", "esc\\x1b[2Jx", "esc\\x1b[2Jx"},
    {"line\nbreak", "line\nbreak", "line\nbreak", "line\\nbreak"},
    {"quote\"'<&>", "quote\"'<&>", "quote\"'<&>", "quote\"'<&>"},
    {"\xe8"
     "ana",
     "\\xe8ana", "\\xe8ana", "\\xe8ana"},
};

// What ćiro's digit-rows writes: DEL, a č, and a byte that is no UTF-8.
const std::string high_bytes = "\x7f\xc4\x8d\xff";

// A class of those learners: each one's digit-run passes and digit-rows fails; ivančica has
// handed in a file that names no exercise, named with an escape sequence too.
class HostileClass : public testing::Test {
protected:
    void SetUp() override
    {
        fs::path klass = fs::path(folder_.path()) / "razred";
        for (const Name &name : names) {
            fs::create_directories(klass / name.folder);
            std::string learner = "razred/" + name.folder + "/";
            folder_.add(learner + "digit-run", script("printf 112123123412345"));
            folder_.add(
                learner + "digit-rows",
                script(name.folder == "ćiro žšđ" ? "printf '\\177\\304\\215\\377'" : "printf 1"));
        }
        folder_.add("razred/ivančica/bilješka\x1b[2J.cpp", "int main() {}\n", false);
    }

    // The class's report in `format`, in a file.
    std::string report(const std::string &format)
    {
        std::string file = "razred." + format;
        Checked checked = provjeri(folder_, file, {"--class", "razred", "--format", format});
        EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
        return folder_.path() + "/" + file;
    }

    static std::set<std::string> folders()
    {
        std::set<std::string> all;
        for (const Name &name : names)
            all.insert(name.folder);
        return all;
    }

    TempFolder folder_;
};

// Every line of the stream outside its YAML blocks is one of TAP's: a name that holds a line
// break cannot make a line of its own, and "#" cannot start a directive.
TEST_F(HostileClass, TapByTheParserOfProve)
{
    std::string file = report("tap");
    std::vector<std::vector<std::string>> counts =
        consumers::run({"perl", "-e", consumers::tap_counts, file});
    ASSERT_EQ(counts.size(), 1U);
    // passed failed skipped todo run planned parse-errors: digit-rows fails for every learner,
    // ivo's too ("ivo # TODO" makes no TODO of it).
    std::string n = std::to_string(names.size());
    std::string all = std::to_string(2 * names.size());
    EXPECT_EQ(counts[0][0], n + " " + n + " 0 0 " + all + " " + all + " 0") << read_file(file);

    Finished proved = run_process({.command = {"prove", "--exec", "cat", file}});
    EXPECT_NE(proved.out.find("Failed " + n + "/" + all + " subtests"), std::string::npos)
        << proved.out << proved.err;

    EXPECT_EQ(tap_results(file), static_cast<int>(2 * names.size()));
}

// Each failure's YAML block names its learner exactly, and holds what the program wrote, byte
// for byte.
TEST_F(HostileClass, TapYamlBlocksByPyYaml)
{
    std::set<std::string> learners;
    std::string got;
    for (const std::vector<std::string> &field :
         consumers::python(consumers::yaml_fields, report("tap"))) {
        ASSERT_EQ(field.size(), 3U);
        if (field[1] == "learner")
            learners.insert(from_hex(field[2]));
        if (field[1] == "got" && from_hex(field[2]) != "1")
            got = from_hex(field[2]);
    }
    EXPECT_EQ(learners, folders());
    EXPECT_EQ(got, high_bytes) << visible(got);
}

// The counts of the root and of every suite are those of the testcases they hold; the file
// left out is a skipped testcase of its learner's.
TEST_F(HostileClass, JunitByXmllintAndElementTree)
{
    std::string file = report("junit");
    Finished valid = run_process({.command = {"xmllint", "--noout", file}});
    EXPECT_EQ(valid.exit.status, 0) << valid.err;
    std::set<std::string> suites;
    for (const std::vector<std::string> &suite : consumers::python(consumers::junit_suites, file)) {
        ASSERT_EQ(suite.size(), 3U);
        std::string name = from_hex(suite[0]);
        EXPECT_EQ(suite[1], suite[2]) << "the counts of " << visible(name);
        if (name == "testsuites") {
            EXPECT_EQ(suite[1], std::to_string(2 * names.size() + 1) + " " +
                                    std::to_string(names.size()) + " 0 1");
        }
        suites.insert(name);
    }
    for (const Name &name : names) {
        EXPECT_EQ(suites.count(name.in_xml + "/digit-rows"), 1U) << visible(name.in_xml);
        EXPECT_EQ(suites.count(name.in_xml + "/digit-run"), 1U) << visible(name.in_xml);
    }
    EXPECT_EQ(suites.count("ivančica (left out)"), 1U);
}

// Names and outputs as they were: jq reads the valid UTF-8 as it is, Python's json module (with
// "surrogateescape") every byte, the one that is no UTF-8 too.
TEST_F(HostileClass, JsonByJqAndPython)
{
    std::string file = report("json");
    std::set<std::string> learners;
    std::string got;
    for (const std::vector<std::string> &line : consumers::python(consumers::json_strings, file)) {
        if (line[0] == "learner")
            learners.insert(from_hex(line[1]));
        if (line[0] == "got" && from_hex(line[1]) == "ćiro žšđ")
            got = from_hex(line[2]);
    }
    EXPECT_EQ(learners, folders());
    EXPECT_EQ(got, high_bytes) << visible(got);

    Finished jq =
        run_process({.command = {"jq", "-j", ".learners[].name | (., \"\\u0000\")", file}});
    EXPECT_EQ(jq.exit.status, 0) << jq.err;
    std::set<std::string> read;
    std::istringstream each(jq.out);
    for (std::string learner; std::getline(each, learner, '\0');)
        read.insert(learner);
    std::set<std::string> wanted = folders();
    // A strict reader takes the byte that is no UTF-8 for U+FFFD: it is not taken for a letter.
    wanted.erase("\xe8"
                 "ana");
    wanted.insert("\xef\xbf\xbd"
                  "ana");
    EXPECT_EQ(read, wanted);
    Finished bytes =
        run_process({.command = {"jq", "-r",
                                 ".exercises[] | select(.learner == \"ćiro žšđ\" and .exercise "
                                 "== \"digit-rows\") | .cases[0].got | explode | @csv",
                                 file}});
    EXPECT_EQ(bytes.out, "127,269,65533\n") << bytes.err;
    // The file itself holds no DEL, which a terminal that shows it would take.
    std::string text = read_file(file);
    EXPECT_EQ(text.find('\x7f'), std::string::npos) << visible(text, 6000);
    EXPECT_NE(text.find("\\u007f"), std::string::npos) << visible(text, 6000);
}

// Each learner a row, each cell intact, as a spreadsheet reads the file: a leading "=" shows as
// text, and the counts, points and file of each exercise are cells of their own.
TEST_F(HostileClass, CsvByPythonsCsv)
{
    std::string file = report("csv");
    std::string text = read_file(file);
    EXPECT_TRUE(text.starts_with("learner,") && text.find("\r\n") < text.find('\n'))
        << "RFC 4180 records end in \\r\\n";
    auto table = consumers::csv(file);
    EXPECT_EQ(table.size(), names.size());
    for (const Name &name : names) {
        ASSERT_EQ(table.count(name.in_csv), 1U) << visible(name.in_csv);
        std::map<std::string, std::string> &row = table[name.in_csv];
        EXPECT_EQ(row["digit-rows"], "failed");
        EXPECT_EQ(row["digit-rows passed"], "0");
        EXPECT_EQ(row["digit-rows cases"], "1");
        EXPECT_EQ(row["digit-run"], "passed");
        EXPECT_EQ(row["points"], "1");
        EXPECT_EQ(row["points possible"], "2");
        EXPECT_TRUE(row["digit-rows file"].ends_with("/digit-rows")) << row["digit-rows file"];
    }
    EXPECT_NE(table["ivančica"]["left out"].find("bilješka\\x1b[2J.cpp: names no exercise"),
              std::string::npos)
        << table["ivančica"]["left out"];
}

// The text report reaches the terminal with no control character of a name, and its table is
// aligned by the columns a terminal shows.
TEST_F(HostileClass, TextReportShowsEveryNameVisibly)
{
    std::string text = read_file(report("text"));
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << visible(text);
    std::vector<std::string> table;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("learner "))
            table.push_back(line);
        else if (!table.empty() && !line.empty() && line[0] != ' ' && table.size() <= names.size())
            table.push_back(line);
    }
    ASSERT_EQ(table.size(), names.size() + 1) << text;
    // Each cell starts where its column's head does.
    auto starts = [](const std::string &line) {
        std::vector<std::size_t> at;
        std::size_t column = 0;
        int blanks = 0;
        for (char c : line) {
            if ((static_cast<unsigned char>(c) & 0xc0) == 0x80)
                continue;
            if (c != ' ' && (column == 0 || blanks >= 2))
                at.push_back(column);
            blanks = c == ' ' ? blanks + 1 : 0;
            ++column;
        }
        return at;
    };
    for (const std::string &line : table) {
        EXPECT_EQ(starts(line), starts(table[0])) << line << "\n" << table[0];
        EXPECT_LE(columns(line), 100U) << line;
    }
    for (const Name &name : names)
        EXPECT_TRUE(std::any_of(
            table.begin(), table.end(),
            [&](const std::string &row) { return row.starts_with(name.in_text + "  "); }))
            << name.in_text << "\n"
            << text;
}

// A teacher's exercise whose cases run for native programs only, checked under a launcher
// (env): those cases are skipped. A skipped case never counts as passed, in any report, and a
// check where nothing ran says so with exit status 5.
struct Skipping {
    const char *name;
    bool both_native; // otherwise only the second case
    bool passes;      // the program gives the right answers
    int status;
    Closing closing;
};

void PrintTo(const Skipping &row, std::ostream *os)
{
    *os << row.name;
}

class Skipped : public testing::TestWithParam<Skipping> {};

TEST_P(Skipped, CountedAsSkippedInEveryReport)
{
    const Skipping &row = GetParam();
    TempFolder folder;
    fs::create_directory(folder.path() + "/cases");
    // The reason a case is skipped for is made safe in TAP too.
    std::string native = "    native_only \"a reason # TODO\\nwith a line break\"\n";
    folder.add("cases/echo.txt",
               "description \"Echoes a number.\"\nreads yes\nwaits_for_key no\nclears no\n\n"
               "text first exercise\n    input \"1\\n\"\n    output \"1\\n\"\n" +
                   (row.both_native ? native : "") +
                   "\ntext second exercise\n    input \"2\\n\"\n    output \"2\\n\"\n" + native,
               false);
    folder.add("echo", script(row.passes ? "read n; echo \"$n\"" : "read n; echo x"));
    std::vector<std::string> check = {"--cases", "cases", "--launcher", "env", "echo"};
    auto in = [&](const char *format) {
        std::vector<std::string> arguments = {"--format", format};
        arguments.insert(arguments.end(), check.begin(), check.end());
        Checked checked = provjeri(folder, std::string("report.") + format, arguments);
        EXPECT_EQ(checked.run.exit.status, row.status) << format << ": " << shown(checked);
        return folder.path() + "/report." + format;
    };
    const Closing &want = row.closing;
    std::optional<Closing> said = closing_line(read_file(in("text")));
    ASSERT_TRUE(said) << read_file(folder.path() + "/report.text");
    EXPECT_EQ(std::tie(said->passed, said->failed, said->skipped),
              std::tie(want.passed, want.failed, want.skipped));

    std::string json = in("json");
    // A skipped case is neither won nor lost: each case here is worth a point.
    Finished counts = run_process(
        {.command = {"jq", "-r", "[.passed, .failed, .skipped, .points, .points_possible] | @tsv",
                     json}});
    EXPECT_EQ(counts.out, std::to_string(want.passed) + "\t" + std::to_string(want.failed) + "\t" +
                              std::to_string(want.skipped) + "\t" + std::to_string(want.passed) +
                              "\t" + std::to_string(want.passed + want.failed) + "\n");
    auto suites = consumers::python(consumers::junit_suites, in("junit"));
    ASSERT_FALSE(suites.empty());
    EXPECT_EQ(suites[0][1],
              "2 " + std::to_string(want.failed) + " 0 " + std::to_string(want.skipped));
    EXPECT_EQ(suites[0][1], suites[0][2]);
    // TAP counts a skipped test among those that pass: the skip is said apart.
    std::string tap_file = in("tap");
    EXPECT_EQ(tap_results(tap_file), 2);
    auto tap = consumers::run({"perl", "-e", consumers::tap_counts, tap_file});
    ASSERT_EQ(tap.size(), 1U);
    EXPECT_EQ(tap[0][0], std::to_string(2 - want.failed) + " " + std::to_string(want.failed) + " " +
                             std::to_string(want.skipped) + " 0 2 2 0");
    auto csv = consumers::csv(in("csv"));
    EXPECT_EQ(csv[""]["echo"], want.failed > 0 ? "failed" : want.passed > 0 ? "passed" : "skipped");
}

INSTANTIATE_TEST_SUITE_P(Rows, Skipped,
                         testing::Values(Skipping{"nothing_ran", true, true, 5, {0, 0, 2}},
                                         Skipping{"one_passed", false, true, 0, {1, 0, 1}},
                                         Skipping{"one_failed", false, false, 1, {0, 1, 1}}),
                         [](const testing::TestParamInfo<Skipping> &param) {
                             return std::string(param.param.name);
                         });

// A JSON report without its "seconds": the one thing that differs from one run to the next.
std::string without_times(const std::string &report)
{
    std::string kept;
    const std::string key = "\"seconds\": ";
    for (std::size_t at = 0; at < report.size();) {
        std::size_t found = report.find(key, at);
        kept += report.substr(at, found - at);
        if (found == std::string::npos)
            break;
        at = report.find_first_not_of("0123456789.", found + key.size());
    }
    return kept;
}

// A class checked at once gives the report it gives one solution at a time, whatever order the
// jobs end in: some learners' programs take a while.
TEST(ClassMode, SameReportAtAnyJobs)
{
    TempFolder folder;
    const char *const learners[] = {"ana", "iva", "marko", "petra", "zoran", "ćiro"};
    for (std::size_t l = 0; l < std::size(learners); ++l) {
        std::string learner = std::string("razred/") + learners[l] + "/";
        fs::create_directories(folder.path() + "/" + learner);
        std::string wait = l % 2 == 0 ? "sleep 0.3; " : "";
        folder.add(learner + "digit-run",
                   script(wait + (l % 3 == 0 ? "printf 1" : "printf 112123123412345")));
        folder.add(learner + "digit-rows", script(wait + "printf 1"));
        if (l != 2)
            folder.add(learner + "count-loop",
                       script(l % 2 == 0 ? "seq 1 100" : "sleep 0.2; seq 1 101"));
    }
    for (const char *format : {"text", "tap", "csv", "json"}) {
        std::string reports[2];
        for (int one = 0; one < 2; ++one) {
            std::string file = std::string("report-") + (one ? "1." : "8.") + format;
            Checked checked = provjeri(
                folder, file, {"--class", "razred", "--format", format, "-j", one ? "1" : "8"});
            EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
            // Only the times differ.
            reports[one] = without_times(checked.report);
        }
        EXPECT_EQ(reports[0], reports[1]) << format << ":\n" << reports[0] << "\n" << reports[1];
    }
}

// At -j 2 two learners are checked at once: each one's program waits until the other's has
// started, which one learner after the other never does. They meet in a folder of the test's,
// unwalled, and end at once when both run.
TEST(ClassMode, LearnersCheckedAtOnce)
{
    TempFolder folder;
    std::string meet = folder.path() + "/meet";
    fs::create_directory(meet);
    for (const std::string learner : {"ana", "iva"}) {
        std::string other = learner == "ana" ? "iva" : "ana";
        fs::create_directories(folder.path() + "/razred/" + learner);
        folder.add("razred/" + learner + "/digit-run",
                   script("touch '" + meet + "/" + learner + "'\nwhile [ ! -e '" + meet + "/" +
                          other + "' ]; do sleep 0.01; done\nprintf 112123123412345"));
    }
    Checked checked =
        provjeri(folder, "report.text", {"--class", "razred", "--isolation", "off", "-j", "2"});
    EXPECT_EQ(checked.run.exit.status, 0) << shown(checked);
}

// A learner who has no file for an exercise, or one that does not build, has all it is worth to
// lose: their row's possible points are those of a learner whose solution ran every case.
TEST(ClassMode, WhatCouldNotBeCheckedIsWorthItsWholeExercise)
{
    struct Row {
        const char *name;
        const char *file; // iva's, in razred/iva/; none: she has no file for it
        std::string text;
        int status; // of the check: a missing file fails nothing
    };
    const Row rows[] = {
        {"no_file", nullptr, "", 0},
        {"not_built", "digit-run.cpp", "int main() { return }\n", 2},
    };
    for (const Row &row : rows) {
        TempFolder folder;
        fs::create_directories(folder.path() + "/razred/ana");
        fs::create_directories(folder.path() + "/razred/iva");
        folder.add("razred/ana/digit-run", script("printf 112123123412345"));
        if (row.file != nullptr)
            folder.add(std::string("razred/iva/") + row.file, row.text, false);
        Checked checked =
            provjeri(folder, "report.json", {"--class", "razred", "--format", "json"});
        EXPECT_EQ(checked.run.exit.status, row.status) << row.name << ": " << shown(checked);
        Finished read = run_process(
            {.command = {"jq", "-r", ".learners[] | [.name, .points, .points_possible] | @tsv",
                         folder.path() + "/report.json"}});
        std::vector<std::string> rows_read;
        std::istringstream lines(read.out);
        for (std::string line; std::getline(lines, line);)
            rows_read.push_back(line);
        ASSERT_EQ(rows_read.size(), 2U) << row.name << ": " << read.out << read.err;
        std::string possible = rows_read[0].substr(rows_read[0].rfind('\t') + 1);
        EXPECT_NE(possible, "0") << row.name << ": " << read.out;
        EXPECT_EQ(rows_read[1], "iva\t0\t" + possible) << row.name << ": " << read.out;
    }
}

// A file beside the learners' folders is no learner's: it is said left out, and checked for no
// one. The full outputs a learner's earlier check kept go when that exercise is checked again.
TEST(ClassMode, AFileBesideTheLearnersIsLeftOutAndOldOutputsGo)
{
    TempFolder folder;
    fs::create_directories(folder.path() + "/razred/ana");
    folder.add("razred/digit-run", script("printf 112123123412345"));
    folder.add("razred/ana/digit-run", script("printf 1"));
    std::string kept = folder.path() + "/provjeri-out/ana/digit-run";
    Checked failed = provjeri(folder, "report.text", {"--class", "razred"});
    EXPECT_EQ(failed.run.exit.status, 1) << shown(failed);
    EXPECT_NE(failed.report.find("left out: razred/digit-run: not in a learner's folder\n"),
              std::string::npos)
        << shown(failed);
    EXPECT_TRUE(fs::is_directory(kept)) << shown(failed);
    folder.add("razred/ana/digit-run", script("printf 112123123412345"));
    Checked passed = provjeri(folder, "report.text", {"--class", "razred"});
    EXPECT_EQ(passed.run.exit.status, 0) << shown(passed);
    EXPECT_FALSE(fs::exists(kept)) << shown(passed);
}

// The learners' rows are in the order of their names, whatever order the folder lists them in.
TEST(ClassMode, LearnersInTheOrderOfTheirNames)
{
    TempFolder folder;
    const std::vector<std::string> learners = {"ana", "boris", "cvita", "dario",
                                               "ema", "filip", "goran", "hana"};
    // Made last first: a folder that lists its newest first, or by hash, lists them out of order.
    for (auto learner = learners.rbegin(); learner != learners.rend(); ++learner) {
        fs::create_directories(folder.path() + "/razred/" + *learner);
        folder.add("razred/" + *learner + "/digit-run", script("printf 1"));
    }
    Checked checked = provjeri(folder, "report.json", {"--class", "razred", "--format", "json"});
    Finished read = run_process({.command = {"jq", "-r", "[.learners[].name] | join(\" \")",
                                             folder.path() + "/report.json"}});
    EXPECT_EQ(read.out, "ana boris cvita dario ema filip goran hana\n") << shown(checked);
}

provjeri::CaseResult case_of(provjeri::Verdict verdict, int points = 1)
{
    provjeri::CaseResult result;
    result.name = "case_" + std::to_string(points);
    result.verdict = verdict;
    result.points = points;
    return result;
}

// The table, the CSV and the JSON of a report, each in a file of the folder.
struct Written {
    std::string text;
    std::string csv;
    std::string json;
    std::string tap;
    std::string junit;
};

Written written(const TempFolder &folder, const provjeri::Report &report)
{
    auto write = [&](provjeri::Format format, const std::string &name) {
        std::ofstream file(folder.path() + "/" + name, std::ios::binary);
        provjeri::write_report(file, report, format, false);
        return folder.path() + "/" + name;
    };
    return {read_file(write(provjeri::Format::text, "report.text")),
            write(provjeri::Format::csv, "report.csv"),
            write(provjeri::Format::json, "report.json"),
            read_file(write(provjeri::Format::tap, "report.tap")),
            write(provjeri::Format::junit, "report.junit")};
}

// A row of the text report's table: its cells, split where two blanks or more stand.
std::vector<std::string> table_row(const std::string &text, const std::string &head)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(head + "  "))
            continue;
        std::vector<std::string> cells(1);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line.compare(i, 2, "  ") != 0) {
                cells.back() += line[i];
                continue;
            }
            std::size_t next = line.find_first_not_of(' ', i);
            if (next == std::string::npos)
                break;
            i = next - 1;
            cells.emplace_back();
        }
        return cells;
    }
    return {};
}

// What each cell says of a learner's exercise, by the verdicts of its cases: a case that could
// not start makes the cell an error whatever else passed, a case the checker could not check
// makes it unchecked, and a cell where nothing ran has passed nothing.
TEST(ClassTable, EachCellByTheVerdictsOfItsCases)
{
    using provjeri::Verdict;
    using State = provjeri::ExerciseResult::State;
    struct Row {
        const char *learner;
        State state;
        std::vector<Verdict> verdicts;
        const char *in_table;
        const char *in_csv;
    };
    const Row rows[] = {
        {"all_passed", State::checked, {Verdict::passed, Verdict::passed}, "2/2", "passed"},
        {"a_failure", State::checked, {Verdict::passed, Verdict::failed}, "1/2", "failed"},
        {"a_case_error", State::checked, {Verdict::passed, Verdict::error}, "ERR", "error"},
        {"error_and_failure", State::checked, {Verdict::failed, Verdict::error}, "ERR", "error"},
        {"not_checked", State::checked, {Verdict::failed, Verdict::unchecked}, "?", "unchecked"},
        {"all_skipped", State::checked, {Verdict::skipped, Verdict::skipped}, "skip", "skipped"},
        {"one_skipped", State::checked, {Verdict::passed, Verdict::skipped}, "1/1", "passed"},
        {"not_built", State::error, {}, "ERR", "error"},
        {"no_file", State::missing, {}, "-", "missing"},
    };
    provjeri::Report report;
    report.class_mode = true;
    for (const Row &row : rows) {
        report.learners.push_back(row.learner);
        provjeri::ExerciseResult result;
        result.learner = row.learner;
        result.exercise = "circle";
        result.state = row.state;
        result.worth = 2;
        for (Verdict verdict : row.verdicts)
            result.cases.push_back(case_of(verdict));
        report.exercises.push_back(result);
    }
    TempFolder folder;
    Written files = written(folder, report);
    auto csv = consumers::csv(files.csv);
    Finished json = run_process(
        {.command = {"jq", "-r", ".exercises[] | [.learner, .cell] | @tsv", files.json}});
    for (const Row &row : rows) {
        std::vector<std::string> cells = table_row(files.text, row.learner);
        ASSERT_GE(cells.size(), 2U) << row.learner << "\n" << files.text;
        EXPECT_EQ(cells[1], row.in_table) << row.learner << "\n" << files.text;
        EXPECT_EQ(csv[row.learner]["circle"], row.in_csv) << row.learner;
        EXPECT_NE(json.out.find(std::string(row.learner) + "\t" + row.in_csv + "\n"),
                  std::string::npos)
            << row.learner << "\n"
            << json.out;
    }
    for (const auto &suite : consumers::python(consumers::junit_suites, files.junit))
        EXPECT_EQ(suite[1], suite[2]) << "the counts of " << from_hex(suite[0]);
}

// Each case's points, added up per exercise and per learner: a missing exercise, and one that
// does not build, lose all they are worth.
TEST(Points, AddedUpPerExerciseAndPerLearner)
{
    using provjeri::Verdict;
    provjeri::Report report;
    report.class_mode = true;
    report.learners = {"ana", "iva"};
    auto result = [](const char *learner, const char *exercise, int worth) {
        provjeri::ExerciseResult one;
        one.learner = learner;
        one.exercise = exercise;
        one.worth = worth;
        return one;
    };
    provjeri::ExerciseResult ana_circle = result("ana", "circle", 10);
    ana_circle.cases = {case_of(Verdict::passed, 2), case_of(Verdict::failed, 3),
                        case_of(Verdict::passed, 5)};
    provjeri::ExerciseResult ana_greeting = result("ana", "greeting", 4);
    ana_greeting.state = provjeri::ExerciseResult::State::missing;
    provjeri::ExerciseResult iva_circle = result("iva", "circle", 10);
    iva_circle.state = provjeri::ExerciseResult::State::error;
    provjeri::ExerciseResult iva_greeting = result("iva", "greeting", 4);
    iva_greeting.cases = {case_of(Verdict::passed, 4)};
    report.exercises = {ana_circle, ana_greeting, iva_circle, iva_greeting};

    TempFolder folder;
    Written files = written(folder, report);
    std::vector<std::string> ana = table_row(files.text, "ana");
    std::vector<std::string> iva = table_row(files.text, "iva");
    // learner, circle, greeting, passed, points
    EXPECT_EQ(ana, (std::vector<std::string>{"ana", "2/3", "-", "0", "7/14"})) << files.text;
    EXPECT_EQ(iva, (std::vector<std::string>{"iva", "ERR", "1/1", "1", "4/14"})) << files.text;

    auto csv = consumers::csv(files.csv);
    EXPECT_EQ(csv["ana"]["points"], "7");
    EXPECT_EQ(csv["ana"]["points possible"], "14");
    EXPECT_EQ(csv["ana"]["circle points"], "7");
    EXPECT_EQ(csv["ana"]["circle points possible"], "10");
    EXPECT_EQ(csv["ana"]["greeting points possible"], "4");
    EXPECT_EQ(csv["iva"]["points"], "4");
    EXPECT_EQ(csv["iva"]["circle points possible"], "10");

    Finished json = run_process(
        {.command = {"jq", "-r",
                     "(.learners[] | [.name, .points, .points_possible]), (.exercises[] | "
                     "[.learner, .exercise, .points, .points_possible]) | @tsv",
                     files.json}});
    EXPECT_EQ(json.out, "ana\t7\t14\niva\t4\t14\nana\tcircle\t7\t10\nana\tgreeting\t0\t4\n"
                        "iva\tcircle\t0\t10\niva\tgreeting\t4\t4\n")
        << json.err;
    EXPECT_NE(files.tap.find("# ana/circle: 7/10 points\n"), std::string::npos) << files.tap;
    EXPECT_NE(files.tap.find("# ana/greeting: 0/4 points\n"), std::string::npos) << files.tap;
    EXPECT_NE(files.tap.find("# ana: 7/14 points\n"), std::string::npos) << files.tap;
    EXPECT_NE(files.tap.find("# iva: 4/14 points\n"), std::string::npos) << files.tap;
    Finished junit = run_process(
        {.command = {"xmllint", "--xpath",
                     "concat(//testsuite[@name='ana/circle']/properties/property[@name='points']/"
                     "@value, ' ', //testsuite[@name='ana/circle']/properties/"
                     "property[@name='learner points']/@value)",
                     files.junit}});
    EXPECT_EQ(junit.out, "7 7\n") << junit.err;
}

// A case that did not run (skipped, or the checker could not check it) is worth nothing either
// way: its points are neither won nor possible.
TEST(Points, OnlyCasesThatRanArePossible)
{
    using provjeri::Verdict;
    const struct {
        const char *name;
        Verdict verdict;
        int won;
        int possible;
    } rows[] = {
        {"passed", Verdict::passed, 2 + 4, 2 + 4}, {"failed", Verdict::failed, 2, 2 + 4},
        {"error", Verdict::error, 2, 2 + 4},       {"skipped", Verdict::skipped, 2, 2},
        {"unchecked", Verdict::unchecked, 2, 2},
    };
    for (const auto &row : rows) {
        provjeri::ExerciseResult result;
        result.cases = {case_of(Verdict::passed, 2), case_of(row.verdict, 4)};
        provjeri::Points sum = provjeri::points(result);
        EXPECT_EQ(sum.won, row.won) << row.name;
        EXPECT_EQ(sum.possible, row.possible) << row.name;
    }
}

// A learner's files left out, and a learner's folder that cannot be read, are in the learner's
// row of the table and the CSV, and are testcases of the learner's in JUnit. The folder is
// unreadable to provjeri run in a user namespace of its own, where it has no power over files
// (as root it would read it anyway).
TEST(LeftOut, InTheTableTheCsvAndJunit)
{
    if (run_process({.command = {"unshare", "--user", "true"}}).exit.status != 0)
        GTEST_SKIP() << "unshare --user cannot make a user namespace here";
    TempFolder folder;
    for (const char *learner : {"ana", "iva", "marko"}) {
        fs::create_directories(folder.path() + "/razred/" + learner);
        folder.add(std::string("razred/") + learner + "/digit-run",
                   script("printf 112123123412345"));
    }
    folder.add("razred/ana/notes.cpp", "int main() {}\n", false);
    // A hidden folder (a repository's .git) is no learner's.
    fs::create_directories(folder.path() + "/razred/.git");
    folder.add("razred/.git/digit-run", script("printf 1"));
    fs::permissions(folder.path() + "/razred/marko", fs::perms::none);
    std::vector<std::string> user = {"unshare", "--user"};
    Checked text =
        provjeri(folder, "report.text", {"--class", "razred", "--csv", "report.csv"}, user);
    Checked junit =
        provjeri(folder, "report.junit", {"--class", "razred", "--format", "junit"}, user);
    fs::permissions(folder.path() + "/razred/marko", fs::perms::owner_all);
    EXPECT_EQ(text.run.exit.status, 0) << shown(text);

    std::vector<std::string> head = table_row(text.report, "learner");
    ASSERT_FALSE(head.empty()) << text.report;
    EXPECT_EQ(head.back(), "left out") << text.report;
    EXPECT_EQ(table_row(text.report, "ana").back(), "1") << text.report;
    EXPECT_EQ(table_row(text.report, "iva").back(), "0") << text.report;
    EXPECT_EQ(table_row(text.report, "marko").back(), "1") << text.report;
    EXPECT_TRUE(table_row(text.report, ".git").empty()) << text.report;

    auto csv = consumers::csv(folder.path() + "/report.csv");
    EXPECT_NE(csv["ana"]["left out"].find("ana/notes.cpp: names no exercise"), std::string::npos)
        << csv["ana"]["left out"];
    EXPECT_NE(csv["marko"]["left out"].find("marko: cannot be read"), std::string::npos)
        << csv["marko"]["left out"];
    EXPECT_EQ(csv["iva"]["left out"], "");

    std::map<std::string, std::vector<std::string>> suites;
    for (const auto &suite :
         consumers::python(consumers::junit_suites, folder.path() + "/report.junit"))
        suites[from_hex(suite[0])] = suite;
    EXPECT_EQ(suites["ana (left out)"].at(1), "1 0 0 1") << junit.report;
    EXPECT_EQ(suites["marko (left out)"].at(1), "1 0 0 1") << junit.report;
    EXPECT_EQ(suites.count("iva (left out)"), 0U) << junit.report;
}

// Failures that share their fault are shown once, with the names of the others; failures that
// differ are each shown. The outputs folder and the JSON report keep every case all the same.
TEST(TextReport, TheSameFailureOnce)
{
    struct Row {
        const char *name;
        std::string program;
        bool once; // the text cases' failures shown once
    };
    const Row rows[] = {
        {"a_hint", script("read r; printf 'P=%.2f, O=%.2f' 1 2"), true},
        {"the_same_output", script("printf x"), true},
        {"outputs_of_their_own", script("read r; printf 'P=%s' \"$r\""), false},
    };
    const cases::Exercise *circle = nullptr;
    for (const cases::Exercise &exercise : case_files())
        if (exercise.program == "circle")
            circle = &exercise;
    ASSERT_NE(circle, nullptr) << case_files_error();
    std::vector<std::string> text_cases;
    for (const cases::TextCase &text : circle->text)
        if (text.level == cases::Level::exercise)
            text_cases.push_back(text.name);
    for (const Row &row : rows) {
        TempFolder folder;
        folder.add("circle", row.program);
        Checked checked = provjeri(folder, "report.text", {"--timeout", "1", "circle"});
        EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
        std::string report = checked.report;
        int shown_failures = 0;
        for (const std::string &name : text_cases)
            shown_failures += report.find("  FAIL " + name + " ") != std::string::npos;
        EXPECT_EQ(shown_failures == 1, row.once)
            << row.name << ": " << shown_failures << " of " << text_cases.size() << "\n"
            << report;
        if (row.once) {
            EXPECT_NE(collapsed(report).find(
                          "the same in " + std::to_string(text_cases.size() - 1) + " more cases:"),
                      std::string::npos)
                << report;
        }
        for (const std::string &name : text_cases)
            EXPECT_NE(report.find(name), std::string::npos) << row.name << ": " << name << "\n"
                                                            << report;
        // Shown once, kept whole: each case's got in the outputs folder, each failure in the
        // JSON report.
        Checked json =
            provjeri(folder, "report.json", {"--timeout", "1", "--format", "json", "circle"});
        Finished failed = run_process(
            {.command = {"jq", "-r",
                         ".exercises[].cases[] | select(.verdict == \"failed\") | .name",
                         folder.path() + "/report.json"}});
        std::vector<std::string> in_json = lines_of(failed.out);
        for (const std::string &name : text_cases) {
            EXPECT_TRUE(fs::exists(folder.path() + "/provjeri-out/circle/" + name + "/got"))
                << row.name << ": " << name;
            EXPECT_EQ(std::count(in_json.begin(), in_json.end(), name), 1)
                << row.name << ": " << name << "\n"
                << shown(json);
        }
    }
}

// Ten learners, fifteen exercises: the report has no line for a missing exercise, and every line
// fits 100 columns, the table too (turned: exercises by learners).
TEST(ClassTable, TenLearnersFitAHundredColumns)
{
    TempFolder folder;
    // The exercises of one text case and no screen case pass with their output; the rest
    // fail.
    std::map<std::string, int> cases_of;
    std::map<std::string, std::string> passing; // exercise: the script's line that passes it
    // In a shell's single quotes every byte is itself but the quote, written '\''.
    auto quoted = [](const std::string &text) {
        std::string inside;
        for (char c : text)
            inside += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return inside;
    };
    for (const cases::Exercise &exercise : case_files()) {
        int at_exercise_level = 0;
        for (const cases::TextCase &text : exercise.text)
            at_exercise_level += text.level == cases::Level::exercise;
        for (const cases::ScreenCase &screen : exercise.screen)
            at_exercise_level += screen.level == cases::Level::exercise;
        cases_of[exercise.program] = at_exercise_level;
        // The output is in the script itself: a run reaches no file of the test's folder.
        if (at_exercise_level == 1 && !exercise.text.empty() && exercise.screen.empty())
            passing[exercise.program] =
                "printf '%s' '" + quoted(exercise.text.front().output) + "'";
    }
    ASSERT_EQ(cases_of.size(), 15U) << case_files_error();
    const char *const learners[] = {"ana",     "ivančica", "ćiro", "marko", "petra",
                                    "đurđica", "luka",     "šime", "žarko", "zrinka"};
    std::map<std::string, std::map<std::string, std::string>> wanted; // exercise, learner: cell
    int l = 0;
    for (const char *learner : learners) {
        std::string own = folder.path() + "/razred/" + learner;
        fs::create_directories(own);
        int e = 0;
        for (const auto &[exercise, count] : cases_of) {
            ++e;
            std::string &cell = wanted[exercise][learner];
            if ((l + e) % 5 == 0) {
                cell = "-";
            } else if (passing.count(exercise) != 0 && (l + e) % 3 != 0) {
                folder.add(std::string("razred/") + learner + "/" + exercise,
                           script(passing.at(exercise)));
                cell = "1/1";
            } else {
                folder.add(std::string("razred/") + learner + "/" + exercise, script("printf x"));
                cell = "0/" + std::to_string(count);
            }
        }
        ++l;
    }
    Checked checked = provjeri(folder, "report.text", {"--class", "razred", "--timeout", "1"});
    EXPECT_EQ(checked.run.exit.status, 1) << shown(checked);
    std::string report = checked.report;
    EXPECT_EQ(report.find("missing"), std::string::npos) << report;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(columns(line), 100U) << line;
    std::vector<std::string> head = table_row(report, "exercise");
    ASSERT_EQ(head.size(), std::size(learners) + 1) << report;
    for (const auto &[exercise, cells] : wanted) {
        std::vector<std::string> row = table_row(report, exercise);
        ASSERT_EQ(row.size(), head.size()) << exercise << "\n" << report;
        for (std::size_t c = 1; c < head.size(); ++c)
            EXPECT_EQ(row[c], cells.at(head[c])) << exercise << ", " << head[c] << "\n" << report;
    }
}

// UTF-8 as the reports read it: the shortest form only, no surrogates, nothing past U+10FFFF;
// each byte of anything else is a piece of its own, said as a byte.
TEST(Utf8, ValidOnlyInItsShortestForm)
{
    struct Row {
        std::string bytes;
        std::vector<bool> pieces; // valid or not, piece by piece
        std::size_t columns;      // at a terminal, as shown
    };
    const Row rows[] = {
        {"ivan\xc4\x8d"
         "ica",
         {true, true, true, true, true, true, true, true},
         8},
        {"\xc0\xaf", {false, false}, 2},                       // "/" overlong
        {"\xe0\x80\xaf", {false, false, false}, 3},            // overlong in three
        {"\xe0\x9f\xbf", {false, false, false}, 3},            // U+07FF overlong in three
        {"\xf0\x8f\xbf\xbf", {false, false, false, false}, 4}, // U+FFFF overlong in four
        {"\xed\xa0\x80", {false, false, false}, 3},            // a surrogate
        {"\xf4\x90\x80\x80", {false, false, false, false}, 4}, // past U+10FFFF
        {"\xe2\x82", {false, false}, 2},                       // cut short
        {"\xe2\x82\xac", {true}, 1},                           // the euro sign
        {"\xf0\x9f\x98\x80", {true}, 2},                       // an emoji, two columns
        {"\xe6\x97\xa5", {true}, 2},                           // a CJK ideograph
        {"e\xcc\x81", {true, true}, 1},                        // a combining accent
    };
    for (const Row &row : rows) {
        std::vector<bool> pieces;
        provjeri::utf8::for_each(
            row.bytes, [&](const provjeri::utf8::Piece &piece) { pieces.push_back(piece.valid); });
        EXPECT_EQ(pieces, row.pieces) << visible(row.bytes);
        EXPECT_EQ(provjeri::utf8::width(row.bytes), row.columns) << visible(row.bytes);
    }
}

// What a terminal would take for a control is shown escaped, at each end of each range of them
// (C0, DEL, C1, the marks that turn the text's direction, the line and paragraph separators);
// what stands next to a range is shown as it is.
TEST(Utf8, VisibleEscapesEveryControl)
{
    const std::pair<char32_t, std::string> rows[] = {
        {0x1f, "\\x1f"},          {0x20, " "},          {0x7e, "~"},
        {0x7f, "\\x7f"},          {0x80, "\\u0080"},    {0x9f, "\\u009f"},
        {0xa0, "\xc2\xa0"},       {0x061b, "\xd8\x9b"}, {0x061c, "\\u061c"},
        {0x200d, "\xe2\x80\x8d"}, {0x200e, "\\u200e"},  {0x200f, "\\u200f"},
        {0x2010, "\xe2\x80\x90"}, {0x2028, "\\u2028"},  {0x202e, "\\u202e"},
        {0x202f, "\xe2\x80\xaf"}, {0x2066, "\\u2066"},  {0x2069, "\\u2069"},
        {0x206a, "\xe2\x81\xaa"},
    };
    for (const auto &[code, shown] : rows)
        EXPECT_EQ(provjeri::utf8::visible(provjeri::utf8::encode(code)), shown)
            << "U+" << std::hex << static_cast<unsigned>(code);
}

// A spreadsheet reads a cell that begins with "=", "+", "-", "@", a tab or a carriage return as a
// formula: each is guarded with a leading "'", and Python's csv module reads every cell back.
TEST(Csv, CellsGuardedAndQuoted)
{
    const std::pair<std::string, std::string> cells[] = {
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"a=b", "a=b"},
        {"a,b", "a,b"},
        {"say \"hi\"", "say \"hi\""},
        {"\"hi\" said", "\"hi\" said"},
        {"two\nlines", "two\nlines"},
        {"ž\x1b[2J", "ž\\x1b[2J"},
        {"", ""},
    };
    TempFolder folder;
    {
        std::ofstream file(folder.path() + "/cells.csv", std::ios::binary);
        provjeri::CsvWriter csv(file);
        csv.cell("row");
        for (std::size_t i = 0; i < std::size(cells); ++i)
            csv.cell("c" + std::to_string(i));
        csv.end_row();
        csv.cell("r");
        for (const auto &[given, read] : cells)
            csv.cell(given);
        csv.end_row();
    }
    auto table = consumers::csv(folder.path() + "/cells.csv");
    for (std::size_t i = 0; i < std::size(cells); ++i)
        EXPECT_EQ(table["r"]["c" + std::to_string(i)], cells[i].second) << visible(cells[i].first);
}

// docs/ci/provjeri.yml, its steps run as a runner runs them (each script by bash -e, in the
// repository's folder): the checker unpacked from a package of this build's provjeri, fetched
// from a file:// address and checked against its SHA-256, then run on a learner's repository.
TEST(SampleWorkflow, ChecksALearnersRepository)
{
    TempFolder package;
    fs::path top = fs::path(package.path()) / "vjezbe-0-linux-x86_64";
    fs::create_directories(top / "bin");
    fs::copy_file(PROVJERI, top / "bin" / "provjeri");
    std::string archive = package.path() + "/vjezbe.tar.gz";
    ASSERT_EQ(run_process({.command = {"tar", "-czf", archive, "-C", package.path(),
                                       top.filename().string()}})
                  .exit.status,
              0);
    std::string sha256 = run_process({.command = {"sha256sum", archive}}).out.substr(0, 64);
    auto steps = consumers::python(consumers::workflow_steps, WORKFLOW);
    ASSERT_EQ(steps.size(), 3U) << "unpack, check, JUnit";

    struct Row {
        const char *name;
        std::string program; // zadaca/digit-run, or none
        int status;          // of the check
        const char *said;
    };
    const Row rows[] = {
        {"passes", script("printf 112123123412345"), 0, "provjeri: every case that ran passed"},
        {"fails", script("printf 1"), 1, "::error::provjeri: a case failed"},
        {"holds_nothing", "", 5, "::error::provjeri found nothing to check in zadaca/"},
    };
    for (const Row &row : rows) {
        TempFolder repository;
        fs::create_directory(repository.path() + "/zadaca");
        if (!row.program.empty())
            repository.add("zadaca/digit-run", row.program);
        for (const std::vector<std::string> &step : steps) {
            Child child = {
                .command = {"env", "-C", repository.path(), "bash", "-e", "-c", from_hex(step[2])},
                .environment = {"PACKAGE=file://" + archive, "SHA256=" + sha256}};
            Finished ran = run_process(child, {.limit = std::chrono::minutes(2)});
            std::string name = from_hex(step[1]);
            bool check = name.starts_with("Check");
            EXPECT_EQ(ran.exit.status, check ? row.status : 0) << row.name << ": " << name << "\n"
                                                               << ran.out << ran.err;
            if (check) {
                EXPECT_NE(ran.out.find(row.said), std::string::npos) << row.name << "\n" << ran.out;
            }
        }
        Finished valid =
            run_process({.command = {"xmllint", "--noout", repository.path() + "/provjeri.xml"}});
        EXPECT_EQ(valid.exit.status, 0) << row.name << ": " << valid.err;
    }
}

} // namespace
