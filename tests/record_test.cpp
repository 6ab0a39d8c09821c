// provjeri --record: what it writes into a case file (every other line kept as it was, in its
// order), and what a reference solution's run gives or cannot give as a case's expectation. The
// references are small shell scripts: provjeri runs any program it is given. A reference in C
// and learners checked with what it recorded are provjeri_learners_test's.
#include "checker/provjeri/record.h"
#include "files.h"
#include "process.h"
#include "programs.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A case file before, what is recorded into it, and the file after.
struct Rewrite {
    const char *name;
    std::string before;
    std::vector<provjeri::Expectation> recorded;
    std::string after;
};

void PrintTo(const Rewrite &row, std::ostream *os)
{
    *os << row.name;
}

using Parts = std::vector<std::vector<std::string>>;

const std::string screen_keys_only = "description \"d\"\n"
                                     "screen s full   # keys only\n"
                                     "    step\n"
                                     "    # the answer\n"
                                     "    step \"1\\r\"\n"
                                     "    native_only \"why\"\n";

const Parts screen_parts = {{"row \"Broj:\"", "cursor 0 6", "then reads_line"},
                            {"row \"Broj: 1\"", "cursor 1 0", "then ends"},
                            {"bytes \"Broj: 1\\r\\n\""}};

const Rewrite rewrites[] = {
    {"after_the_input",
     "description \"d\"\n\n# the first\ntext a full   # its heading\n    input \"1\\n\"\n\n"
     "# the next case\ntext b full\n    input \"2\"\n    output \"x\"\n",
     {{4, false, {{"output \"1\\n\"", "\"2\""}, {}, {}}}},
     "description \"d\"\n\n# the first\ntext a full   # its heading\n    input \"1\\n\"\n"
     "    output \"1\\n\"\n           \"2\"\n\n"
     "# the next case\ntext b full\n    input \"2\"\n    output \"x\"\n"},
    // A case of no keys at all, last in a file without a final line end.
    {"after_a_bare_heading",
     "description \"d\"\n  text a full",
     {{2, false, {{}, {}, {"status 3"}}}},
     "description \"d\"\n  text a full\n      status 3\n"},
    // Recorded again: each key in its old place with its comment; a key no longer written goes,
    // one newly written comes after the case's last line.
    {"in_place_of_what_was_written",
     "description \"d\"\ntext a full\n    input \"1\"\n    output \"old\"    # the answer\n"
     "                  \"more\"\n    error \"e\\n\"\n    native_only \"why\"\n",
     {{2, false, {{"output \"new\""}, {}, {"status 2"}}}},
     "description \"d\"\ntext a full\n    input \"1\"\n    output \"new\"    # the answer\n"
     "    native_only \"why\"\n    status 2\n"},
    {"a_screen_after_each_step",
     screen_keys_only,
     {{2, true, screen_parts}},
     "description \"d\"\n"
     "screen s full   # keys only\n"
     "    step\n"
     "        row \"Broj:\"\n"
     "        cursor 0 6\n"
     "        then reads_line\n"
     "    # the answer\n"
     "    step \"1\\r\"\n"
     "        row \"Broj: 1\"\n"
     "        cursor 1 0\n"
     "        then ends\n"
     "    native_only \"why\"\n"
     "    bytes \"Broj: 1\\r\\n\"\n"},
    {"a_screen_again",
     "description \"d\"\nscreen s full\n    step\n      row \"Broj:\"\n      cursor 0 6  # here\n"
     "      then reads_line\n    step \"1\\r\"\n      row \"Broj: 2\"\n      cursor 1 0\n"
     "      then ends\n    bytes \"Broj: 2\\r\\n\"\n",
     {{2, true, screen_parts}},
     "description \"d\"\nscreen s full\n    step\n      row \"Broj:\"\n      cursor 0 6  # here\n"
     "      then reads_line\n    step \"1\\r\"\n      row \"Broj: 1\"\n      cursor 1 0\n"
     "      then ends\n    bytes \"Broj: 1\\r\\n\"\n"},
    {"windows_line_ends",
     "description \"d\"\r\ntext a full\r\n    input \"1\"\r\n",
     {{2, false, {{"output \"1\""}, {}, {}}}},
     "description \"d\"\r\ntext a full\r\n    input \"1\"\r\n    output \"1\"\r\n"},
    {"the_same_again",
     "description \"d\"\ntext a full\n    output \"x\"   # kept\n",
     {{2, false, {{"output \"x\""}, {}, {}}}},
     "description \"d\"\ntext a full\n    output \"x\"   # kept\n"},
};

class Rewrites : public testing::TestWithParam<Rewrite> {};

TEST_P(Rewrites, KeepEveryOtherLine)
{
    const Rewrite &row = GetParam();
    cases::Exercise exercise = cases::parse(row.before, "t.txt");
    provjeri::Rewritten rewritten = provjeri::rewrite("t.txt", row.before, exercise, row.recorded);
    EXPECT_EQ(visible(row.after), visible(rewritten.text));
    EXPECT_EQ(rewritten.text == row.before, rewritten.diff.empty()) << rewritten.diff;
    // What it writes reads back as a case file.
    EXPECT_NO_THROW(cases::parse(rewritten.text, "t.txt")) << rewritten.text;
}

INSTANTIATE_TEST_SUITE_P(Files, Rewrites, testing::ValuesIn(rewrites),
                         [](const testing::TestParamInfo<Rewrite> &param) {
                             return std::string(param.param.name);
                         });

// The diff a person is shown: a unified diff, three lines of context around the change.
TEST(Rewrite, ShowsAUnifiedDiff)
{
    const Rewrite &row = rewrites[0];
    provjeri::Rewritten rewritten = provjeri::rewrite(
        "moje/t.txt", row.before, cases::parse(row.before, "t.txt"), row.recorded);
    EXPECT_EQ("--- moje/t.txt\n"
              "+++ moje/t.txt\n"
              "@@ -3,6 +3,8 @@\n"
              " # the first\n"
              " text a full   # its heading\n"
              "     input \"1\\n\"\n"
              "+    output \"1\\n\"\n"
              "+           \"2\"\n"
              " \n"
              " # the next case\n"
              " text b full\n",
              rewritten.diff);
}

// A folder with a case file of its own, moje/answer.txt, and a reference solution.
class Recording : public testing::Test {
protected:
    void SetUp() override { fs::create_directory(folder_.path() + "/moje"); }

    Finished provjeri(std::vector<std::string> arguments) const
    {
        std::vector<std::string> command = {"env", "-C", folder_.path(), PROVJERI};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_process({.command = command}, {.limit = std::chrono::minutes(2)});
    }

    std::string file() const { return folder_.path() + "/moje/answer.txt"; }

    static std::string shown(const Finished &run)
    {
        return describe(run.exit) + "\nstandard output:\n" + run.out + "standard error:\n" +
               run.err;
    }

    TempFolder folder_;
};

// What a run gives is written; what cannot be a case's expectation (an exercise case that ends
// with an error, a run past its time) is said, and the case left as it was.
TEST_F(Recording, WritesWhatARunCanBe)
{
    folder_.add("moje/answer.txt",
                "description \"Answers.\"\n"
                "text plain exercise\n    input \"1\\n\"\n"
                "text fails exercise\n    input \"fail\\n\"\n"
                "text slow full\n    input \"slow\\n\"\n    timeout 0.5\n"
                "text lost full     # its output cannot be written\n    input \"1\\n\"\n"
                "    stdout full_device\n"
                "text ends_badly full\n    input \"fail\\n\"\n",
                false);
    folder_.add("answer", script("read x\ncase $x in\n"
                                 "fail) echo Greska. >&2; exit 3 ;;\n"
                                 "slow) exec sleep 10 ;;\n"
                                 "*) printf 'Odgovor: %s\\n' \"$x\" 2>/dev/null ||\n"
                                 "   { echo 'Greska pri pisanju izlaza.' >&2; exit 1; } ;;\n"
                                 "esac"));
    Finished run = provjeri({"--record", "--cases", "moje", "answer"});
    EXPECT_EQ(run.exit.status, 1) << shown(run);
    EXPECT_NE(run.err.find("moje/answer.txt:4: fails: not recorded: an exercise case ends with "
                           "status 0 and writes no error, but the reference ended with status 3"),
              std::string::npos)
        << shown(run);
    EXPECT_NE(
        run.err.find("moje/answer.txt:6: slow: not recorded: still running after 3.5 s of waiting"),
        std::string::npos)
        << shown(run);
    cases::Exercise recorded = cases::load(file());
    ASSERT_EQ(recorded.text.size(), 5u);
    const cases::TextCase &plain = recorded.text[0], &fails = recorded.text[1],
                          &slow = recorded.text[2], &lost = recorded.text[3],
                          &badly = recorded.text[4];
    EXPECT_TRUE(plain.recorded);
    EXPECT_EQ(plain.output, "Odgovor: 1\n");
    EXPECT_FALSE(fails.recorded);
    EXPECT_FALSE(slow.recorded);
    EXPECT_TRUE(lost.recorded);
    EXPECT_EQ(lost.error, "Greska pri pisanju izlaza.\n");
    EXPECT_EQ(lost.status, 1);
    EXPECT_TRUE(badly.recorded);
    EXPECT_EQ(badly.output, "");
    EXPECT_EQ(badly.error, "Greska.\n");
    EXPECT_EQ(badly.status, 3);
    EXPECT_NE(read_file(file()).find("text lost full     # its output cannot be written\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("+    output \"Odgovor: 1\\n\"\n"), std::string::npos) << shown(run);
}

// A run that writes nothing at all is recorded by how it ends, or the case would still wait for
// a record: with its output on a pipe, the empty output says it too.
TEST_F(Recording, ARunThatWritesNothingIsRecordedByItsEnd)
{
    const struct {
        const char *name;
        const char *sink; // the case's stdout line, or empty for a pipe
        const char *written;
    } rows[] = {
        {"output_not_on_a_pipe", "    stdout full_device\n", "    status 0\n"},
        {"output_on_a_pipe", "", "    output \"\"\n"},
    };
    folder_.add("answer", script("exit 0"));
    for (const auto &row : rows) {
        folder_.add("moje/answer.txt",
                    "description \"Answers.\"\ntext quiet full\n    input \"1\\n\"\n" +
                        std::string(row.sink),
                    false);
        Finished run = provjeri({"--record", "--cases", "moje", "answer"});
        EXPECT_EQ(run.exit.status, 0) << row.name << ": " << shown(run);
        cases::Exercise recorded = cases::load(file());
        ASSERT_EQ(recorded.text.size(), 1u) << row.name;
        EXPECT_TRUE(recorded.text[0].recorded) << row.name << ": " << read_file(file());
        EXPECT_NE(read_file(file()).find(row.written), std::string::npos)
            << row.name << ": " << read_file(file());
    }
}

// Without --force what is written stays, whatever the reference does; with it, the diff shows
// what changed.
TEST_F(Recording, OverwritesOnlyWhenForced)
{
    // The second case as the reference prints it, written by hand its own way.
    std::string written = "description \"Answers.\"\ntext plain exercise\n    input \"1\\n\"\n"
                          "    output \"Odgovor: 1\\n\"   # by hand\n"
                          "text two_lines exercise\n    input \"2\\n\"\n    output \"a\\nb\\n\"\n";
    folder_.add("moje/answer.txt", written, false);
    folder_.add("answer", script("read x; if [ \"$x\" = 2 ]; then printf 'a\\nb\\n'; else "
                                 "printf 'Odgovor: %s!\\n' \"$x\"; fi"));
    Finished kept = provjeri({"--record", "--cases", "moje", "answer"});
    EXPECT_EQ(kept.exit.status, 0) << shown(kept);
    EXPECT_EQ(kept.out, "") << shown(kept);
    EXPECT_NE(kept.err.find("2 cases say what to expect already, left as written"),
              std::string::npos)
        << shown(kept);
    EXPECT_EQ(read_file(file()), written);

    Finished forced = provjeri({"--record", "--force", "--cases", "moje", "answer"});
    EXPECT_EQ(forced.exit.status, 0) << shown(forced);
    EXPECT_NE(forced.out.find("-    output \"Odgovor: 1\\n\"   # by hand\n"
                              "+    output \"Odgovor: 1!\\n\"   # by hand\n"),
              std::string::npos)
        << shown(forced);
    EXPECT_EQ(cases::load(file()).text[0].output, "Odgovor: 1!\n");
    EXPECT_NE(read_file(file()).find("\n    output \"a\\nb\\n\"\n"), std::string::npos)
        << read_file(file());
    EXPECT_EQ(forced.out.find("\n-    output \"a"), std::string::npos) << shown(forced);
    EXPECT_EQ(forced.out.find("\n+    output \"a"), std::string::npos) << shown(forced);
}

// A screen case needs the reference at a terminal of this system's own: under a launcher the
// text cases are recorded, and the screen cases said not to be.
TEST_F(Recording, ScreenCasesOnlyFromANativeProgram)
{
    folder_.add("moje/answer.txt",
                "description \"Answers.\"\ntext plain exercise\n    input \"1\\n\"\n"
                "screen typed exercise\n    step \"1\\r\"\n",
                false);
    folder_.add("answer", script("read x; printf 'Odgovor: %s\\n' \"$x\""));
    Finished run = provjeri({"--record", "--cases", "moje", "--launcher", "env", "answer"});
    EXPECT_EQ(run.exit.status, 0) << shown(run);
    EXPECT_NE(run.err.find("moje/answer.txt: screen cases not recorded (they are recorded from a "
                           "native program only, not from a Windows one or one under a "
                           "launcher): typed"),
              std::string::npos)
        << shown(run);
    cases::Exercise recorded = cases::load(file());
    EXPECT_TRUE(recorded.text[0].recorded);
    EXPECT_FALSE(recorded.screen[0].recorded);
}

// A start that Wine failed in itself (it wrote only its report of that) is tried again, as a
// check tries it: what is recorded is the reference's output, never Wine's report.
TEST_F(Recording, RetriesAStartThatWineFailed)
{
    folder_.add("moje/answer.txt",
                "description \"Answers.\"\ntext plain exercise\n    input \"1\\n\"\n", false);
    folder_.add("answer", script("read x; printf 'Odgovor: %s\\n' \"$x\""));
    folder_.add("starts", "0", false);
    // It counts its starts in its own folder, which only an unwalled run sees (as Wine's are).
    std::string launcher = folder_.add(
        "launcher", script("dir=$(dirname \"$0\")\n"
                           "starts=$(cat \"$dir/starts\")\n"
                           "echo $((starts + 1)) >\"$dir/starts\"\n"
                           "if [ \"$starts\" -eq 0 ]; then\n"
                           "    printf 'Application could not be started, or no application "
                           "associated with the specified file.\\nShellExecuteEx failed: "
                           "Internal error.\\r\\n'\n"
                           "    exit 1\n"
                           "fi\n"
                           "exec \"$@\""));
    Finished run = provjeri(
        {"--record", "--isolation", "off", "--cases", "moje", "--launcher", launcher, "answer"});
    EXPECT_EQ(run.exit.status, 0) << shown(run);
    cases::Exercise recorded = cases::load(file());
    ASSERT_EQ(recorded.text.size(), 1u);
    EXPECT_TRUE(recorded.text[0].recorded) << shown(run);
    EXPECT_EQ(recorded.text[0].output, "Odgovor: 1\n") << shown(run);
    EXPECT_EQ(read_file(folder_.path() + "/starts"), "2\n") << shown(run);
}

// A step's screen is taken once the program has read the keys typed and waits again: keys typed
// while it is busy elsewhere (asleep, here) are not yet its answer.
TEST_F(Recording, AStepWaitsUntilItsKeysAreRead)
{
    folder_.add("moje/answer.txt",
                "description \"Answers.\"\nscreen late exercise\n    step\n    step \"1\\r\"\n",
                false);
    folder_.add("answer", script("printf A; sleep 2; read x; printf \"B$x\"; read y"));
    Finished run = provjeri({"--record", "--cases", "moje", "answer"});
    EXPECT_EQ(run.exit.status, 0) << shown(run);
    cases::Exercise recorded = cases::load(file());
    ASSERT_EQ(recorded.screen.size(), 1u);
    ASSERT_EQ(recorded.screen[0].steps.size(), 2u) << read_file(file());
    const cases::Step &answered = recorded.screen[0].steps[1];
    EXPECT_EQ(answered.rows, (std::vector<std::string>{"A1", "B1"})) << read_file(file());
    EXPECT_EQ(answered.then, cases::Then::reads_line);
}

struct Misuse {
    const char *name;
    std::vector<std::string> arguments;
    int status;
    const char *said;
};

void PrintTo(const Misuse &row, std::ostream *os)
{
    *os << row.name;
}

const Misuse misuses[] = {
    {"no_folder", {"--record", "answer"}, 4, "--record writes into the case files of --cases DIR"},
    {"force_alone", {"--force", "answer"}, 4, "--force goes with --record"},
    {"no_reference", {"--record", "--cases", "moje"}, 4, "nothing given to record from"},
    // The built-in case files are the package's, not the teacher's to write.
    {"a_built_in_exercise",
     {"--record", "--cases", "moje", "digit-run"},
     5,
     "digit-run: names no exercise"},
};

class Misuses : public testing::TestWithParam<Misuse> {};

TEST_P(Misuses, AreRefused)
{
    const Misuse &row = GetParam();
    TempFolder folder;
    fs::create_directory(folder.path() + "/moje");
    folder.add("moje/answer.txt", "description \"Answers.\"\ntext plain exercise\n", false);
    folder.add("answer", script("echo 1"));
    folder.add("digit-run", script("printf 112123123412345"));
    std::vector<std::string> command = {"env", "-C", folder.path(), PROVJERI};
    command.insert(command.end(), row.arguments.begin(), row.arguments.end());
    Finished run = run_process({.command = command});
    EXPECT_EQ(run.exit.status, row.status) << run.err;
    EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
    EXPECT_EQ(read_file(folder.path() + "/moje/answer.txt"),
              "description \"Answers.\"\ntext plain exercise\n");
}

INSTANTIATE_TEST_SUITE_P(Rows, Misuses, testing::ValuesIn(misuses),
                         [](const testing::TestParamInfo<Misuse> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
