// What each report says, line by line, of a report made in the test: the text report's lines
// for a person, the class table's, and the fields of JSON, JUnit and TAP that a CI or a
// teacher's script reads. reports_test.cpp runs provjeri on programs; here each verdict, count
// and name is set by hand, so that a line can be held to exactly what it must say.
#include "checker/provjeri/report.h"
#include "checker/provjeri/utf8.h"
#include "checker/provjeri/writers.h"
#include "consumers.h"
#include "files.h"
#include "process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using provjeri::Verdict;
using State = provjeri::ExerciseResult::State;

provjeri::CaseResult one_case(const std::string &name, Verdict verdict,
                              const std::string &reason = "")
{
    provjeri::CaseResult result;
    result.name = name;
    result.verdict = verdict;
    result.reason = reason;
    return result;
}

provjeri::ExerciseResult exercise(const std::string &name,
                                  const std::vector<provjeri::CaseResult> &cases)
{
    provjeri::ExerciseResult result;
    result.exercise = name;
    result.source = name + ".cpp";
    result.cases = cases;
    result.worth = static_cast<int>(cases.size());
    return result;
}

std::string written(const provjeri::Report &report, provjeri::Format format)
{
    std::ostringstream out;
    provjeri::write_report(out, report, format, false);
    return out.str();
}

bool has_line(const std::string &text, const std::string &line)
{
    for (const std::string &one : lines_of(text))
        if (one == line)
            return true;
    return false;
}

// The line of an exercise in the text report: its name padded to 20 columns, its label, the
// cases passed of those that ran, what did not run, and its points.
TEST(TextReport, AnExercisesLineCountsWhatRan)
{
    struct Row {
        const char *name;
        std::vector<Verdict> verdicts;
        const char *line;
    };
    const Row rows[] = {
        {"all_passed",
         {Verdict::passed, Verdict::passed},
         "circle               ok   2/2 passed, 2/2 points"},
        {"a_case_that_could_not_start",
         {Verdict::passed, Verdict::error},
         "circle               ERROR 1/2 passed, 1/2 points"},
        {"a_case_not_checked",
         {Verdict::passed, Verdict::unchecked},
         "circle               NOT CHECKED 1/1 passed, 1 not checked, 1/1 points"},
        {"a_case_skipped",
         {Verdict::failed, Verdict::skipped},
         "circle               FAIL 0/1 passed, 1 skipped, 0/1 points"},
        {"all_skipped",
         {Verdict::skipped, Verdict::skipped},
         "circle               SKIP 0/0 passed, 2 skipped, 0/0 points"},
    };
    for (const Row &row : rows) {
        std::vector<provjeri::CaseResult> cases;
        for (Verdict verdict : row.verdicts)
            cases.push_back(one_case("case_" + std::to_string(cases.size()), verdict, "why"));
        provjeri::Report report;
        report.exercises = {exercise("circle", cases)};
        std::string text = written(report, provjeri::Format::text);
        EXPECT_TRUE(has_line(text, row.line)) << row.name << ":\n" << text;
    }
}

// A skipped case is said on a line of skipped cases, never as a failure; failures that differ
// in their reason are each shown; those that share everything are shown once, with the names
// of the others ("1 more case", "2 more cases").
TEST(TextReport, FailuresGroupedByWhatTheyShare)
{
    struct Row {
        const char *name;
        std::vector<provjeri::CaseResult> cases;
        std::vector<std::string> shown;     // lines the report has
        std::vector<std::string> not_shown; // lines it must not have
    };
    const Row rows[] = {
        {"a_skipped_case_is_no_failure",
         {one_case("a", Verdict::failed, "differs"), one_case("b", Verdict::skipped, "native")},
         {"  skipped b: native", "  FAIL a (exercise level)"},
         {"   b (exercise level)", "  FAIL b (exercise level)"}},
        {"reasons_of_their_own",
         {one_case("a", Verdict::error, "cannot start: no such file"),
          one_case("b", Verdict::error, "cannot start: permission denied")},
         {"  ERROR a (exercise level)", "  ERROR b (exercise level)"},
         {"    the same in 1 more case: b"}},
        {"one_more",
         {one_case("a", Verdict::error, "cannot start"),
          one_case("b", Verdict::error, "cannot start")},
         {"  ERROR a (exercise level)", "    the same in 1 more case: b"},
         {"  ERROR b (exercise level)"}},
        {"two_more",
         {one_case("a", Verdict::error, "cannot start"),
          one_case("b", Verdict::error, "cannot start"),
          one_case("c", Verdict::error, "cannot start")},
         {"  ERROR a (exercise level)", "    the same in 2 more cases: b, c"},
         {"  ERROR b (exercise level)"}},
    };
    for (const Row &row : rows) {
        provjeri::Report report;
        report.exercises = {exercise("circle", row.cases)};
        std::string text = written(report, provjeri::Format::text);
        for (const std::string &line : row.shown)
            EXPECT_TRUE(has_line(text, line)) << row.name << ": no line " << line << "\n" << text;
        for (const std::string &line : row.not_shown)
            EXPECT_FALSE(has_line(text, line)) << row.name << ": a line " << line << "\n" << text;
    }
}

// A class's text report: the exercises that did not pass above the table (nothing of a skipped
// case there: the class's skipped cases are counted once under the table, "1 case", "2 cases"),
// one blank line before the table.
TEST(TextReport, AClassSaysItsSkippedCasesOnceUnderTheTable)
{
    struct Row {
        const char *name;
        int skipped; // of ana's circle
        const char *counted;
    };
    const Row rows[] = {
        {"one", 1, "skipped 1 case: native only"},
        {"two", 2, "skipped 2 cases: native only"},
    };
    for (const Row &row : rows) {
        provjeri::Report report;
        report.class_mode = true;
        report.learners = {"ana"};
        std::vector<provjeri::CaseResult> cases = {one_case("a", Verdict::failed, "")};
        for (int s = 0; s < row.skipped; ++s)
            cases.push_back(one_case("s" + std::to_string(s), Verdict::skipped, "native only"));
        report.exercises = {exercise("circle", cases)};
        report.exercises[0].learner = "ana";
        std::string text = written(report, provjeri::Format::text);
        std::vector<std::string> lines = lines_of(text);
        EXPECT_TRUE(has_line(text, row.counted)) << row.name << ":\n" << text;
        for (const std::string &line : lines)
            EXPECT_FALSE(line.starts_with("  skipped")) << row.name << ":\n" << text;
        auto head = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
            return line.starts_with("learner  ");
        });
        ASSERT_NE(head, lines.end()) << text;
        ASSERT_GE(head - lines.begin(), 2) << text;
        EXPECT_EQ(*(head - 1), "") << text;
        EXPECT_NE(*(head - 2), "") << "two blank lines before the table\n" << text;
    }
}

// A table too wide for the page is turned, exercises by learners: a learner's name is its
// column's head up to 12 columns, and past that a number, named under the table.
TEST(TextReport, ATurnedTableNumbersOnlyTheLongNames)
{
    provjeri::Report report;
    report.class_mode = true;
    const std::string twelve = "ana-marija12";    // 12 columns
    const std::string thirteen = "ana-marija-13"; // 13
    report.learners = {twelve, thirteen};
    for (const std::string &learner : report.learners)
        for (int e = 0; e < 12; ++e) {
            provjeri::ExerciseResult result =
                exercise("exercise-" + std::to_string(e), {one_case("a", Verdict::failed)});
            result.learner = learner;
            report.exercises.push_back(result);
        }
    std::string text = written(report, provjeri::Format::text);
    bool turned = false;
    for (const std::string &line : lines_of(text))
        if (line.starts_with("exercise  ")) {
            turned = true;
            EXPECT_NE(line.find("  " + twelve), std::string::npos) << text;
            EXPECT_NE(line.find("  #2"), std::string::npos) << text;
            EXPECT_EQ(line.find("#1"), std::string::npos) << text;
        }
    EXPECT_TRUE(turned) << text;
    EXPECT_TRUE(has_line(text, "  #2: " + thirteen)) << text;
    EXPECT_FALSE(has_line(text, "  #1: " + twelve)) << text;
}

// A case that did not pass says why in JSON whatever its verdict; the counts keep a skipped case
// apart from one the checker could not check; the learners' rows are a class's alone.
TEST(JsonReport, SaysWhyOfEveryCaseThatDidNotPass)
{
    provjeri::Report report;
    report.exercises = {exercise("circle", {one_case("a", Verdict::error, "cannot start"),
                                            one_case("b", Verdict::skipped, "native only"),
                                            one_case("c", Verdict::unchecked, "a full disk"),
                                            one_case("d", Verdict::passed)})};
    TempFolder folder;
    std::string file = folder.add("report.json", written(report, provjeri::Format::json), false);
    Finished read = run_process(
        {.command = {"jq", "-r",
                     "([.passed, .failed, .errors, .skipped, .unchecked] | @tsv), "
                     "(.learners | length), (.exercises[0].cases[] | [.name, .reason // \"-\"] "
                     "| @tsv)",
                     file}});
    EXPECT_EQ(read.out, "1\t0\t1\t1\t1\n0\na\tcannot start\nb\tnative only\nc\ta full disk\nd\t-\n")
        << read.err;
}

// A screen case that did not pass gives in JSON the screen it should have shown and the one it
// showed; a text case has no screen to give.
TEST(JsonReport, ScreensOnlyOfScreenCases)
{
    const struct {
        const char *name;
        bool screen;
        const char *read;
    } rows[] = {
        {"text_case", false, "false\tfalse\n"},
        {"screen_case", true, "1\t8,0\n"},
    };
    for (const auto &row : rows) {
        provjeri::CaseResult failed = one_case("a", Verdict::failed);
        failed.screen = row.screen;
        failed.expected_screen.rows = {"IZBORNIK"};
        failed.got_screen.cursor_row = 8;
        provjeri::Report report;
        report.exercises = {exercise("menu", {failed})};
        TempFolder folder;
        std::string file =
            folder.add("report.json", written(report, provjeri::Format::json), false);
        Finished read = run_process(
            {.command = {"jq", "-r",
                         ".exercises[0].cases[0] | if .screen then [(.expected_screen.rows | "
                         "length), (.got_screen.cursor | map(tostring) | join(\",\"))] else "
                         "[has(\"expected_screen\"), has(\"got_screen\")] end | @tsv",
                         file}});
        EXPECT_EQ(read.out, row.read) << row.name << ": " << read.err;
    }
}

// JUnit: a failure's message is its first hint (the one the text report puts first), a case the
// checker could not check is an error of type "unchecked", and a suite's time is its cases'.
TEST(JunitReport, MessageTypeAndTimeOfEachCase)
{
    provjeri::CaseResult failed = one_case("a", Verdict::failed);
    failed.hints = {"the first hint", "the second hint"};
    failed.took = std::chrono::milliseconds(1250);
    provjeri::CaseResult unchecked = one_case("b", Verdict::unchecked, "a full disk");
    unchecked.took = std::chrono::milliseconds(500);
    provjeri::Report report;
    report.exercises = {exercise("circle", {failed, unchecked})};
    TempFolder folder;
    std::string file = folder.add("report.xml", written(report, provjeri::Format::junit), false);
    Finished read = run_process(
        {.command = {
             "xmllint", "--xpath",
             "concat(//testcase[@name='a']/failure/@message, '|', "
             "//testcase[@name='b']/error/@type, '|', //testcase[@name='b']/error/@message, "
             "'|', //testsuite[@name='circle']/@time, '|', /testsuites/@time)",
             file}});
    EXPECT_EQ(read.out, "the first hint|unchecked|could not be checked: a full disk|1.750|1.750\n")
        << read.err << written(report, provjeri::Format::junit);
}

// TAP: the severity of a case that did not pass says which it was.
TEST(TapReport, SeverityByTheVerdict)
{
    const std::pair<Verdict, const char *> rows[] = {
        {Verdict::failed, "fail"},
        {Verdict::error, "error"},
        {Verdict::unchecked, "unchecked"},
    };
    for (const auto &[verdict, severity] : rows) {
        provjeri::Report report;
        report.exercises = {exercise("circle", {one_case("a", verdict, "why")})};
        std::string tap = written(report, provjeri::Format::tap);
        EXPECT_TRUE(has_line(tap, std::string("  severity: \"") + severity + "\"")) << tap;
    }
}

// A class's row counts the exercises passed: an exercise where no case ran is not one. The CSV
// gives each cell's cases that ran, a case the checker could not check among them.
TEST(ClassRow, CountsOnlyExercisesThatPassed)
{
    provjeri::Report report;
    report.class_mode = true;
    report.learners = {"ana"};
    report.exercises = {exercise("circle", {one_case("a", Verdict::passed)}),
                        exercise("greeting", {one_case("a", Verdict::skipped, "native only")}),
                        exercise("digit-run", {one_case("a", Verdict::passed),
                                               one_case("b", Verdict::unchecked, "a full disk")})};
    for (provjeri::ExerciseResult &result : report.exercises)
        result.learner = "ana";
    // ivo handed in one exercise: the two he did not are missing, not skipped.
    report.learners.push_back("ivo");
    report.exercises.push_back(exercise("circle", {one_case("a", Verdict::passed)}));
    report.exercises.back().learner = "ivo";
    TempFolder folder;
    std::string json = folder.add("report.json", written(report, provjeri::Format::json), false);
    Finished read = run_process(
        {.command = {"jq", "-r", ".learners[] | [.name, .exercises_passed] | @tsv", json}});
    EXPECT_EQ(read.out, "ana\t1\nivo\t1\n") << read.err;
    auto csv =
        consumers::csv(folder.add("report.csv", written(report, provjeri::Format::csv), false));
    EXPECT_EQ(csv["ana"]["passed"], "1");
    EXPECT_EQ(csv["ana"]["skipped"], "1");
    EXPECT_EQ(csv["ana"]["digit-run"], "unchecked");
    EXPECT_EQ(csv["ana"]["digit-run passed"], "1");
    EXPECT_EQ(csv["ana"]["digit-run cases"], "2");
    EXPECT_EQ(csv["ivo"]["missing"], "2");
    EXPECT_EQ(csv["ivo"]["skipped"], "0");
    EXPECT_EQ(csv["ivo"]["greeting"], "missing");
}

// A text quoted in a line of its own is cut where its escaped form would pass the columns it
// has, and then says how long it was.
TEST(Shown, CutWhereItsEscapedFormWouldPassItsColumns)
{
    const struct {
        std::string bytes;
        std::size_t columns;
        std::string shown;
    } rows[] = {
        {"abc", 3, "\"abc\""},
        {"abcd", 3, "\"abc\"...(4 bytes)"},
        {"a\nb", 3, "\"a\\n\"...(3 bytes)"},
        {"a\nb", 4, "\"a\\nb\""},
        {"", 0, "\"\""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(provjeri::shown(row.bytes, row.columns), row.shown)
            << visible(row.bytes) << " in " << row.columns;
}

// Above a class's table, a line for each exercise that did not pass: the table alone says which
// passed and which have no file.
TEST(TextReport, AClassHasLinesOnlyForWhatDidNotPass)
{
    provjeri::Report report;
    report.class_mode = true;
    report.learners = {"ana"};
    report.exercises = {exercise("circle", {one_case("a", Verdict::failed)}),
                        exercise("greeting", {one_case("a", Verdict::passed)}),
                        exercise("digit-run", {})};
    report.exercises[2].state = State::missing;
    for (provjeri::ExerciseResult &result : report.exercises)
        result.learner = "ana";
    std::string text = written(report, provjeri::Format::text);
    int circle = 0;
    for (const std::string &line : lines_of(text)) {
        circle += line.starts_with("ana/circle ");
        EXPECT_FALSE(line.starts_with("ana/greeting")) << text;
        EXPECT_FALSE(line.starts_with("ana/digit-run")) << text;
    }
    EXPECT_EQ(circle, 1) << text;
}

// An attribute's value as XmlWriter writes it, between its quotes.
std::string in_xml_attribute(const std::string &text)
{
    std::ostringstream out;
    {
        provjeri::XmlWriter xml(out);
        xml.start("a").attribute("v", text).end();
    }
    std::string written = out.str();
    std::size_t from = written.find("v=\"") + 3;
    return written.substr(from, written.rfind("\"/>") - from);
}

// What each machine format cannot hold as it is, written as that format says it: a quote, the
// controls (DEL and the C1 ones too), a byte that is no UTF-8; a letter as it is.
TEST(Writers, EachFormatEscapesWhatItCannotHold)
{
    const struct {
        const char *name;
        std::string text;
        std::string json;
        std::string yaml;
        std::string xml_attribute;
    } rows[] = {
        {"letter", "\xc4\x8d", "\"\xc4\x8d\"", "\"\xc4\x8d\"", "\xc4\x8d"},
        {"quote", "\"", "\"\\\"\"", "\"\\\"\"", "&quot;"},
        {"bell", "\a", "\"\\u0007\"", "\"\\a\"", "\\x07"},
        {"carriage_return", "\r", "\"\\r\"", "\"\\r\"", "&#13;"},
        {"line_feed", "\n", "\"\\n\"", "\"\\n\"", "&#10;"},
        {"delete", "\x7f", "\"\\u007f\"", "\"\\x7f\"", "&#127;"},
        {"next_line", "\xc2\x85", "\"\\u0085\"", "\"\\N\"", "&#133;"},
        {"no_utf8", "\xff", "\"\\udcff\"", "\"\\udcff\"", "\\xff"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(provjeri::json_quoted(row.text), row.json) << row.name;
        EXPECT_EQ(provjeri::yaml_quoted(row.text), row.yaml) << row.name;
        EXPECT_EQ(in_xml_attribute(row.text), row.xml_attribute) << row.name;
    }
}

// The page: a cell that passed with a case skipped opens its cases as one that failed does, an
// exercise not built shows the compiler's words, the summary counts one error as it counts
// more, and a blank at a line's end is marked before a carriage return as before a line feed.
TEST(HtmlReport, ShowsWhatAPersonMustSee)
{
    auto skipped = [] {
        provjeri::Report report;
        report.exercises = {exercise("circle", {one_case("a", Verdict::passed),
                                                one_case("b", Verdict::skipped, "native only")})};
        return report;
    };
    auto not_built = [] {
        provjeri::Report report;
        report.exercises = {exercise("circle", {})};
        report.exercises[0].state = State::error;
        report.exercises[0].error = "circle.cpp:1: error: expected a semicolon";
        return report;
    };
    auto markup = [&] {
        provjeri::Report report = not_built();
        report.exercises[0].error = "<script>alert(1)</script>";
        return report;
    };
    auto blank_at_the_end = [] {
        provjeri::CaseResult failed = one_case("a", Verdict::failed);
        failed.expected = "P=2\r\n";
        failed.got = "P=1 \r\n";
        provjeri::Report report;
        report.exercises = {exercise("circle", {failed})};
        return report;
    };
    const struct {
        const char *name;
        provjeri::Report report;
        std::string shown;
    } rows[] = {
        {"passed_with_a_case_skipped", skipped(), "<a href=\"#d-0-0\">1/1<small>"},
        {"not_built", not_built(),
         "<pre class=\"error\">circle.cpp:1: error: expected a semicolon</pre>"},
        {"one_error", not_built(), "0 passed, 0 failed, 1 could not be built or started</p>"},
        {"markup_in_the_compilers_words", markup(),
         "<pre class=\"error\">&lt;script&gt;alert(1)&lt;/script&gt;</pre>"},
        {"blank_before_a_carriage_return", blank_at_the_end(),
         "P=<mark>1</mark><span class=\"esc\">&#xB7;</span><span class=\"esc\">\\r</span>"},
    };
    for (const auto &row : rows) {
        std::string page = written(row.report, provjeri::Format::html);
        EXPECT_NE(page.find(row.shown), std::string::npos) << row.name << ":\n" << page;
    }
}

// TAP's plan is the number of result lines: a line for each case, and one for an exercise that
// is missing or not built, so that prove finds every test it was told of.
TEST(TapReport, PlanCountsEveryResultLine)
{
    provjeri::Report report;
    report.class_mode = true;
    report.learners = {"ana"};
    report.exercises = {
        exercise("circle", {one_case("a", Verdict::passed), one_case("b", Verdict::failed)}),
        exercise("greeting", {}), exercise("menu", {})};
    report.exercises[1].state = State::missing;
    report.exercises[2].state = State::error;
    for (provjeri::ExerciseResult &result : report.exercises)
        result.learner = "ana";
    TempFolder folder;
    std::string file = folder.add("report.tap", written(report, provjeri::Format::tap), false);
    auto counts = consumers::run({"perl", "-e", consumers::tap_counts, file});
    ASSERT_EQ(counts.size(), 1U);
    // passed failed skipped todo run planned parse errors
    EXPECT_EQ(counts[0][0], "2 2 1 0 4 4 0") << written(report, provjeri::Format::tap);
}

// Under the exercises' lines, a line for each kind of case that neither passed nor failed, then
// the counts of those that did, with the skipped ones.
TEST(TextReport, ClosingLinesCountEachKind)
{
    provjeri::Report report;
    report.exercises = {
        exercise("circle", {one_case("a", Verdict::passed), one_case("b", Verdict::failed),
                            one_case("c", Verdict::skipped, "native only"),
                            one_case("d", Verdict::unchecked, "a full disk"),
                            one_case("e", Verdict::error, "cannot start")})};
    std::vector<std::string> lines = lines_of(written(report, provjeri::Format::text));
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"1 could not be built or started",
                                        "1 could not be checked, for the checker's own trouble",
                                        "1 passed, 1 failed, 1 skipped"}));
}

// A hint is wrapped to the page only past its 100 columns: one that fills them is one line.
TEST(TextReport, AHintFillingThePageIsOneLine)
{
    const std::string word = "abcdefghi"; // and a blank: 10 columns
    for (std::size_t columns : {99U, 100U}) {
        std::string hint;
        while (hint.size() + 10 + word.size() + 1 <= columns - 10)
            hint += word + " ";
        hint += std::string(columns - 10 - hint.size(), 'x');
        provjeri::CaseResult failed = one_case("a", Verdict::failed);
        failed.hints = {hint};
        provjeri::Report report;
        report.exercises = {exercise("circle", {failed})};
        std::string text = written(report, provjeri::Format::text);
        EXPECT_TRUE(has_line(text, "    hint: " + hint)) << columns << " columns:\n" << text;
    }
}

// JUnit: a failure's text holds every hint, and the files left out of every learner's folder are
// testcases of a suite of their own.
TEST(JunitReport, FailureTextAndFilesOfNoLearner)
{
    provjeri::CaseResult failed = one_case("a", Verdict::failed);
    failed.hints = {"the first hint", "the second hint"};
    provjeri::Report report;
    report.class_mode = true;
    report.learners = {"ana"};
    report.exercises = {exercise("circle", {failed})};
    report.exercises[0].learner = "ana";
    report.left_out = {{"razred/notes.txt", "not in a learner's folder"}};
    TempFolder folder;
    std::string file = folder.add("report.xml", written(report, provjeri::Format::junit), false);
    Finished read = run_process({.command = {"xmllint", "--xpath",
                                             "concat(//testcase[@name='a']/failure, '|', "
                                             "//testsuite[@name='(left out)']/testcase/@name)",
                                             file}});
    EXPECT_EQ(read.out,
              "    hint: the first hint\n    hint: the second hint\n|razred/notes.txt: not "
              "in a learner's folder\n")
        << read.err << written(report, provjeri::Format::junit);
}

// The page sorts learners by the share of their points won, not by how many: 1 of 1 is ahead of
// 2 of 4.
TEST(HtmlReport, ScoreIsTheShareOfThePointsWon)
{
    provjeri::Report report;
    report.class_mode = true;
    report.learners = {"ana", "iva"};
    report.exercises = {
        exercise("circle", {one_case("a", Verdict::passed)}),
        exercise("circle", {one_case("a", Verdict::passed), one_case("b", Verdict::passed),
                            one_case("c", Verdict::failed), one_case("d", Verdict::failed)})};
    report.exercises[0].learner = "ana";
    report.exercises[1].learner = "iva";
    std::string page = written(report, provjeri::Format::html);
    auto score = [&](const std::string &learner) {
        std::size_t row = page.find("<tr data-learner=\"" + learner + "\" data-score=\"");
        EXPECT_NE(row, std::string::npos) << page;
        return row == std::string::npos
                   ? -1
                   : std::stoll(page.substr(page.find("data-score=\"", row) + 12));
    };
    EXPECT_GT(score("ana"), score("iva"));
    EXPECT_EQ(score("ana"), 2 * score("iva"));
}

} // namespace
