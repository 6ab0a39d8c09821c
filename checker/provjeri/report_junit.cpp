// JUnit XML for a CI's test view: a testsuite per solution (LEARNER/EXERCISE in class mode), a
// testcase per case, and a testsuite of the files left out. Every count is made from the
// testcases written, so that each suite's and the root's agree with what they hold.

#include "checker/provjeri/reporters.h"
#include "checker/provjeri/writers.h"

namespace provjeri::reporters {

namespace {

// One testcase as it will stand in the XML, made before anything is written. The five verdicts of
// a case are folded into four kinds: unchecked becomes an error and is told apart by its type.
struct Testcase {
    enum class Kind { passed, failure, error, skipped };
    Testcase(std::string name_, Kind kind_, std::string message_ = {}, std::string text_ = {})
        : name(std::move(name_)), kind(kind_), message(std::move(message_)), text(std::move(text_))
    {
    }

    std::string name;
    Kind kind;
    // Goes into the message attribute of a skipped, failure or error element; a passed testcase
    // has none.
    std::string message;
    // The body of a failure or error element; for the other kinds it is not written.
    std::string text;
    std::string time; // empty: none measured
    std::string type; // of an error: "unchecked" for the checker's own trouble
};

// Suites are collected first and written later, because the root element carries totals as
// attributes and these come before the suites in the output.
struct Suite {
    explicit Suite(std::string name_) : name(std::move(name_)) {}

    std::string name;
    // The sum over the cases that were run; it stays zero for a suite that stands for a missing
    // file, a failed build or files left out.
    std::chrono::milliseconds took{0};
    // Of an exercise's suite: its points, in class mode its learner's, and the case file that
    // replaced the built-in cases it was checked by.
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<Testcase> cases;
};

// Turns a case's verdict into a testcase. The lambda lets each verdict return its own form, and
// the time is then set in one place for all of them.
Testcase testcase(const CaseResult &result)
{
    using Kind = Testcase::Kind;
    Testcase one = [&] {
        switch (result.verdict) {
        case Verdict::skipped:
            return Testcase(result.name, Kind::skipped, result.reason);
        case Verdict::error:
            return Testcase(result.name, Kind::error, result.reason, result.reason);
        case Verdict::unchecked: {
            Testcase unchecked(result.name, Kind::error, "could not be checked: " + result.reason,
                               result.reason);
            unchecked.type = "unchecked";
            return unchecked;
        }
        case Verdict::failed:
            // The short message is the first hint when there is one, and the full details go into
            // the body.
            return Testcase(result.name, Kind::failure,
                            result.hints.empty() ? "output differs" : result.hints.front(),
                            details(result));
        case Verdict::passed:
            break;
        }
        return Testcase(result.name, Kind::passed);
    }();
    one.time = seconds(result.took);
    return one;
}

// Makes a suite that is never empty for a missing or unbuilt solution: a single testcase named
// after the exercise stands in for its cases, so the totals show it.
Suite suite_of(const ExerciseResult &exercise, const std::vector<Report::Replaced> &replaced)
{
    Suite suite(exercise.suite());
    Points won = points(exercise);
    suite.properties = {{"points", std::to_string(won.won)},
                        {"points possible", std::to_string(won.possible)}};
    // Matched by the exercise's name, so in class mode every learner's suite for that exercise
    // names the replacing file.
    for (const Report::Replaced &one : replaced)
        if (one.exercise == exercise.exercise)
            suite.properties.emplace_back("cases", one.file);
    if (exercise.state == ExerciseResult::State::missing) {
        suite.cases.emplace_back(exercise.exercise, Testcase::Kind::skipped, "no file for it");
    } else if (exercise.state == ExerciseResult::State::error) {
        suite.cases.emplace_back(exercise.exercise, Testcase::Kind::error,
                                 "could not be built or started",
                                 exercise.source + "\n" + exercise.error);
    } else {
        for (const CaseResult &result : exercise.cases) {
            suite.took += result.took;
            suite.cases.push_back(testcase(result));
        }
    }
    return suite;
}

// The same sums serve a single suite and the root. Three passed, one failed and one skipped
// testcase give tests 5, failures 1, errors 0, skipped 1; passed ones are only part of tests.
struct Tally {
    int tests = 0;
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    std::chrono::milliseconds took{0};

    void add(const Suite &suite)
    {
        took += suite.took;
        for (const Testcase &one : suite.cases) {
            ++tests;
            failures += one.kind == Testcase::Kind::failure;
            errors += one.kind == Testcase::Kind::error;
            skipped += one.kind == Testcase::Kind::skipped;
        }
    }
};

// Has to follow the start of an element directly, before any child or text, since attributes
// belong to its opening tag.
void counts(XmlWriter &xml, const Tally &tally)
{
    xml.attribute("tests", tally.tests)
        .attribute("failures", tally.failures)
        .attribute("errors", tally.errors)
        .attribute("skipped", tally.skipped)
        .attribute("time", seconds(tally.took));
}

// Tallies the suite from the testcases it is about to write, then writes the properties ahead of
// them.
void write_suite(XmlWriter &xml, const Suite &suite)
{
    Tally tally;
    tally.add(suite);
    xml.start("testsuite").attribute("name", suite.name);
    counts(xml, tally);
    if (!suite.properties.empty()) {
        xml.start("properties");
        for (const auto &[name, value] : suite.properties)
            xml.start("property").attribute("name", name).attribute("value", value).end();
        xml.end();
    }
    for (const Testcase &one : suite.cases) {
        xml.start("testcase").attribute("name", one.name).attribute("classname", suite.name);
        if (!one.time.empty())
            xml.attribute("time", one.time);
        switch (one.kind) {
        case Testcase::Kind::passed:
            break;
        case Testcase::Kind::skipped:
            xml.start("skipped").attribute("message", one.message).end();
            break;
        // Failure and error differ only in the element's name; the type appears just for those
        // that set one.
        case Testcase::Kind::failure:
        case Testcase::Kind::error:
            xml.start(one.kind == Testcase::Kind::failure ? "failure" : "error");
            if (!one.type.empty())
                xml.attribute("type", one.type);
            xml.attribute("message", one.message).text(one.text).end();
            break;
        }
        xml.end();
    }
    xml.end();
}

} // namespace

// Works in two passes: all suites are gathered, then tallied for the root and written.
void write_junit(std::ostream &out, const Report &report)
{
    Grid table = grid(report);
    std::vector<Suite> suites;
    for (std::size_t l = 0; l < table.learners.size(); ++l) {
        // Summed once for the row and repeated in each of the learner's suites, but only in class
        // mode.
        Points learner = totals(table.cells[l]).points;
        for (const ExerciseResult *exercise : table.cells[l]) {
            if (exercise == nullptr)
                continue;
            suites.push_back(suite_of(*exercise, report.replaced));
            if (report.class_mode)
                suites.back().properties.insert(
                    suites.back().properties.end(),
                    {{"learner points", std::to_string(learner.won)},
                     {"learner points possible", std::to_string(learner.possible)}});
        }
    }
    // The files left out, a suite for each learner who has some (and one for the rest): each a
    // skipped testcase, so that a CI's test view shows it.
    auto left_out_suite = [&](const std::string &learner,
                              const std::vector<const LeftOut *> &left) {
        // No suite is made for a learner with nothing left out, so the view holds no empty ones.
        if (left.empty())
            return;
        Suite suite(learner.empty() ? "(left out)" : learner + " (left out)");
        for (const LeftOut *one : left)
            suite.cases.emplace_back(one->line(), Testcase::Kind::skipped, one->line());
        suites.push_back(suite);
    };
    for (std::size_t l = 0; l < table.learners.size(); ++l)
        left_out_suite(table.learners[l], table.left_out[l]);
    // The empty name gives the suite the plain title "(left out)", for files that belong to no
    // learner.
    left_out_suite("", table.left_out_of_none);

    // Taken only after the last suite is added, so the files left out count in the root's tests
    // and skipped too.
    Tally all;
    for (const Suite &suite : suites)
        all.add(suite);
    XmlWriter xml(out);
    xml.start("testsuites").attribute("name", "provjeri");
    counts(xml, all);
    for (const Suite &suite : suites)
        write_suite(xml, suite);
    xml.end();
}

} // namespace provjeri::reporters
