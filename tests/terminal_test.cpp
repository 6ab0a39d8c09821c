// The key wait and the screen clear in a real (pseudo-)terminal: what is on the screen while a
// program waits, where the key comes from, and that the terminal is left as it was found.
#include "process.h"
#include "programs.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

const std::string menu = "1 - Pozdrav\r\n2 - Izlaz iz programa";
const std::string clear = "\x1b[H\x1b[2J";

// What a terminal shows for a typed line: the echo, with its line break as "\r\n".
std::string echoed(const std::string &typed)
{
    std::string shown;
    for (char c : typed)
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
}

struct Answer {
    const char *program;
    const char *typed;
    const char *answer;
};

void PrintTo(const Answer &a, std::ostream *os)
{
    *os << a.program << " <<< \"" << visible(a.typed) << "\"";
}

class KeyWait : public testing::TestWithParam<Answer> {};

// The answer ends without a line break, yet it must be on the screen before the wait begins; the
// wait blocks until a key comes, does not echo it, and leaves the modes as they were.
TEST_P(KeyWait, ShowsTheAnswerAndWaitsForOneKey)
{
    const Answer &a = GetParam();
    TerminalSession session(a.program);
    const termios &before = session.initial_modes();
    session.type(a.typed);
    ASSERT_TRUE(session.expect(a.answer)) << "screen: \"" << visible(session.output()) << "\"";
    ASSERT_TRUE(session.waiting_for_key()) << "screen: \"" << visible(session.output()) << "\"";
    EXPECT_EQ(echoed(a.typed) + a.answer, session.output())
        << "more than the answer before the key";
    session.type("x");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ(visible(echoed(a.typed) + a.answer), visible(session.output()));
    EXPECT_EQ("", session.errors());
    EXPECT_TRUE(same_modes(before, session.modes())) << mode_differences(before, session.modes());
}

INSTANTIATE_TEST_SUITE_P(Programs, KeyWait,
                         testing::Values(Answer{"greeting", "", "Pozdrav Svijetu!"},
                                         Answer{"circle", "2\n", "P=12.000000, O=12.000000"},
                                         Answer{"sum-prototype", "2 3\n", "5"},
                                         Answer{"branch", "1\n", "Pritisnuli ste tipku 1"},
                                         Answer{"branch", "+1\n", "Pritisnuli ste tipku 1"},
                                         Answer{"branch", "7\n", "Pritisnuli ste tipku 2"}),
                         [](const testing::TestParamInfo<Answer> &param) {
                             return std::to_string(param.index) + "_" +
                                    identifier(param.param.program);
                         });

class OneKey : public testing::TestWithParam<const char *> {};

// An arrow, a function key or a letter with a diacritic sends several bytes: all of them belong
// to the one wait, and none is left to end the next one.
TEST_P(OneKey, EndsOneWaitAndLeavesNothing)
{
    TerminalSession session("greeting");
    ASSERT_TRUE(session.waiting_for_key());
    session.type(GetParam());
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ("", visible(session.unread_keys()));
    EXPECT_EQ("Pozdrav Svijetu!", session.output());
}

INSTANTIATE_TEST_SUITE_P(Keys, OneKey,
                         testing::Values("q", "\n", "\x1b", "\x1b[A", "\x1bOP", "\x1b[15~",
                                         "\x1b[1;5C", "\xc4\x8d", "\xe2\x82\xac"),
                         [](const testing::TestParamInfo<const char *> &param) {
                             return "key" + std::to_string(param.index);
                         });

// Two ordinary keys typed at once are two key presses: the second stays for whoever reads next.
TEST(KeyWait, TakesOnlyOneOfTwoKeysTypedTogether)
{
    TerminalSession session("greeting");
    ASSERT_TRUE(session.waiting_for_key());
    session.type("ab");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ("b", session.unread_keys());
}

// The menu's "1 2 on one line": the numbers come from a pipe, the key from the terminal, and the
// 2 is still there after the key to end the menu.
TEST(KeyWait, TakesTheKeyFromTheTerminalAndLeavesStandardInput)
{
    TerminalSession session("menu", {.stdin_pipe = true});
    const termios &before = session.initial_modes();
    session.feed("1 2\n");
    session.close_input();
    ASSERT_TRUE(session.expect(menu + clear + "Dobar dan!")) << visible(session.output());
    ASSERT_TRUE(session.waiting_for_key()) << visible(session.output());
    EXPECT_EQ(menu + clear + "Dobar dan!", session.output());
    session.type("2");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ(visible(menu + clear + "Dobar dan!" + menu), visible(session.output()));
    EXPECT_TRUE(same_modes(before, session.modes())) << mode_differences(before, session.modes());
}

// The arrow ends the first wait only; the second wait still waits for a key of its own.
TEST(KeyWait, ArrowKeyEndsOnlyOneOfTheMenusWaits)
{
    TerminalSession session("menu", {.stdin_pipe = true});
    session.feed("1\n1\n2\n");
    session.close_input();
    ASSERT_TRUE(session.waiting_for_key());
    session.type("\x1b[B");
    ASSERT_TRUE(session.expect(clear + "Dobar dan!" + menu + clear + "Dobar dan!"))
        << visible(session.output());
    ASSERT_TRUE(session.waiting_for_key()) << visible(session.output());
    session.type(" ");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ(visible(menu + clear + "Dobar dan!" + menu + clear + "Dobar dan!" + menu),
              visible(session.output()));
}

// Typed at the menu as a person would: the choice is echoed, the screen cleared before each
// answer, and after the key the menu stands on the answer's line.
TEST(Menu, ClearsAnswersAndWaitsInATerminal)
{
    TerminalSession session("menu");
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.expect(menu));
    session.type("1\n");
    ASSERT_TRUE(session.waiting_for_key());
    session.type("k");
    ASSERT_TRUE(session.expect("Dobar dan!" + menu));
    session.type("7\n");
    ASSERT_TRUE(session.waiting_for_key());
    session.type("k");
    ASSERT_TRUE(session.expect("Pogresan izbor!" + menu));
    session.type("2\n");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ(visible(menu + "1\r\n" + clear + "Dobar dan!" + menu + "7\r\n" + clear +
                      "Pogresan izbor!" + menu + "2\r\n"),
              visible(session.output()));
    EXPECT_TRUE(same_modes(before, session.modes())) << mode_differences(before, session.modes());
}

// With a terminal present but standard output a pipe, the clear writes nothing into the pipe.
TEST(ClearScreen, WritesNothingIntoAPipe)
{
    TerminalSession session("menu", {.stdin_pipe = true, .stdout_pipe = true});
    session.feed("1\n0\n2\n");
    session.close_input();
    ASSERT_TRUE(session.waiting_for_key());
    session.type("k");
    ASSERT_TRUE(session.expect("Pogresan izbor!"));
    ASSERT_TRUE(session.waiting_for_key());
    session.type("k");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    std::string plain_menu = "1 - Pozdrav\n2 - Izlaz iz programa";
    EXPECT_EQ(visible(plain_menu + "Dobar dan!" + plain_menu + "Pogresan izbor!" + plain_menu),
              visible(session.output()));
    EXPECT_EQ("", visible(session.screen()));
}

class Signal : public testing::TestWithParam<int> {};

// A signal that ends the program during the wait ends it as it would have anyway, but only
// after the terminal has its modes back.
TEST_P(Signal, DuringTheWaitRestoresTheTerminalThenEnds)
{
    TerminalSession session("greeting");
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.waiting_for_key());
    ASSERT_FALSE(same_modes(before, session.modes())) << "the wait should change the modes";
    kill(session.pid(), GetParam());
    Exit exit = session.finish();
    EXPECT_EQ(GetParam(), exit.signal) << describe(exit);
    EXPECT_TRUE(same_modes(before, session.modes())) << mode_differences(before, session.modes());
}

INSTANTIATE_TEST_SUITE_P(Ending, Signal, testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int> &param) {
                             return std::string(sigabbrev_np(param.param));
                         });

TEST(Signal, CtrlCTypedDuringTheWaitRestoresTheTerminal)
{
    TerminalSession session("menu", {.stdin_pipe = true});
    const termios &before = session.initial_modes();
    session.feed("0\n");
    ASSERT_TRUE(session.waiting_for_key());
    session.type("\x03");
    Exit exit = session.finish();
    EXPECT_EQ(SIGINT, exit.signal) << describe(exit);
    EXPECT_TRUE(same_modes(before, session.modes())) << mode_differences(before, session.modes());
}

// Ctrl-Z during the wait: the terminal gets its modes back before the program stops, and key mode
// again once it continues, still waiting for its key.
TEST(Signal, CtrlZStopsWithTheTerminalRestoredAndContinuesTheWait)
{
    TerminalSession session("greeting", {.job_control = true});
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.waiting_for_key());
    session.type("\x1a");
    ASSERT_TRUE(session.stopped());
    EXPECT_TRUE(same_modes(before, session.modes())) << mode_differences(before, session.modes());
    kill(session.pid(), SIGCONT);
    ASSERT_TRUE(session.waiting_for_key());
    session.type("x");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ("Pozdrav Svijetu!", visible(session.output()));
    EXPECT_TRUE(same_modes(before, session.modes())) << mode_differences(before, session.modes());
}

// Each prompt reaches the screen before the program waits for its point, even when standard
// output is a pipe, which stdio would otherwise hold back until the end.
TEST(Triangle, ShowsEachPromptBeforeReading)
{
    for (bool piped : {false, true}) {
        TerminalSession session("triangle", {.stdin_pipe = piped, .stdout_pipe = piped});
        auto give = [&](const std::string &typed) {
            piped ? session.feed(typed) : session.type(typed);
        };
        ASSERT_TRUE(session.expect("Unesi koordinate za tocku A (x1, y1):")) << piped;
        give("0 0\n");
        ASSERT_TRUE(session.expect("Unesi koordinate za tocku B (x2, y2):")) << piped;
        give("3 0\n");
        ASSERT_TRUE(session.expect("Unesi koordinate za tocku C (x3, y3):")) << piped;
        give("0 4\n");
        ASSERT_TRUE(session.expect("a=5.000000, b=4.000000, c=3.000000")) << piped;
        EXPECT_EQ(0, session.finish().status) << piped;
        std::string screen = "Unesi koordinate za tocku A (x1, y1):0 0\r\n"
                             "Unesi koordinate za tocku B (x2, y2):3 0\r\n"
                             "Unesi koordinate za tocku C (x3, y3):0 4\r\n"
                             "a=5.000000, b=4.000000, c=3.000000\r\nO=12.000000";
        std::string pipe =
            "Unesi koordinate za tocku A (x1, y1):Unesi koordinate za tocku B (x2, y2):"
            "Unesi koordinate za tocku C (x3, y3):a=5.000000, b=4.000000, c=3.000000\nO=12.000000";
        EXPECT_EQ(visible(piped ? pipe : screen), visible(session.output()));
    }
}

// Output that cannot be written ends the program at the flush before the wait: no wait follows,
// and the terminal is not touched.
TEST(KeyWait, IsSkippedWhenTheAnswerCannotBeWritten)
{
    TerminalSession session("greeting", {.stdout_path = "/dev/full"});
    const termios &before = session.initial_modes();
    Exit exit = session.finish();
    EXPECT_EQ(1, exit.status) << describe(exit);
    EXPECT_EQ("Greska pri pisanju izlaza.\n", session.errors());
    EXPECT_TRUE(same_modes(before, session.modes())) << mode_differences(before, session.modes());
}

// Without a terminal there is no keyboard to wait for: every waiting program ends by itself.
TEST(KeyWait, ReturnsAtOnceWithoutATerminal)
{
    for (const char *program : {"greeting", "circle", "sum-prototype", "branch", "menu"}) {
        Finished run = run_process(program_command(program),
                                   {.input = "1 1\n0 2\n", .limit = std::chrono::seconds(5)});
        EXPECT_FALSE(run.exit.timed_out) << program;
        EXPECT_EQ(0, run.exit.status) << program << ": " << describe(run.exit);
    }
}

} // namespace
