// The key wait and the screen clear in a real (pseudo-)terminal, byte by byte: which keys end a
// wait, where the key comes from, signals and stops, and that the terminal is left as found.
#include "process.h"
#include "programs.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

const std::string menu = "1 - Pozdrav\r\n2 - Izlaz iz programa";
const std::string clear = "\x1b[H\x1b[2J";

struct Presses {
    const char *typed; // in one write, as a terminal sends keys that come fast
    int presses;       // the key presses it holds
};

void PrintTo(const Presses &p, std::ostream *os)
{
    *os << "\"" << visible(p.typed) << "\"";
}

class KeyPresses : public testing::TestWithParam<Presses> {};

// An arrow, a function key or a letter with a diacritic sends several bytes, and keys pressed
// fast (an arrow held down) arrive together: each press must end one wait, no more and no less,
// and what follows it must stay for the next one. The menu's greeting shows the waits that ended.
TEST_P(KeyPresses, EachPressEndsOneWait)
{
    const Presses &p = GetParam();
    TerminalSession session("menu", {.stdin_pipe = true});
    std::string choices;
    for (int i = 0; i <= p.presses; ++i)
        choices += "1\n";
    session.feed(choices + "2\n");
    session.close_input();
    ASSERT_TRUE(session.waiting_for_key());
    session.type(p.typed);
    std::string greeted = clear + "Dobar dan!";
    std::string waits;
    for (int i = 0; i <= p.presses; ++i)
        waits += (i == 0 ? menu : greeted + menu);
    // The wait after the last press, still waiting: no key was taken from it.
    ASSERT_TRUE(session.expect(waits + greeted)) << visible(session.output());
    ASSERT_TRUE(session.waiting_for_key()) << visible(session.output());
    EXPECT_EQ(visible(waits + greeted), visible(session.output()));
    session.type("q");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ(visible(waits + greeted + menu), visible(session.output()));
    EXPECT_EQ("", visible(session.unread_keys()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPresses,
    testing::Values(Presses{"q", 1}, Presses{"\n", 1}, Presses{"\x1b", 1}, Presses{"\x1b[A", 1},
                    Presses{"\x1bOP", 1}, Presses{"\x1b[15~", 1}, Presses{"\x1b[1;5C", 1},
                    Presses{"\xc4\x8d", 1}, Presses{"\xe2\x82\xac", 1}, Presses{"ab", 2},
                    // Keys that come together.
                    Presses{"\x1b[A\x1b[A", 2}, Presses{"\x1b[Ax", 2},
                    Presses{"\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A", 6},
                    Presses{"\x1b[15;5~\x1bOP", 2},
                    // Alt with a letter, then a letter; Alt with an arrow; the Linux console's F1.
                    Presses{"\x1bxy", 2}, Presses{"\x1b\xc4\x8d", 1}, Presses{"\x1b\x1b[A", 1},
                    Presses{"\x1b[[A", 1}, Presses{"\x1b[[Ax", 2}),
    [](const testing::TestParamInfo<Presses> &param) {
        return "keys" + std::to_string(param.index);
    });

// The menu's "1 2 on one line": the numbers come from a pipe, the key from the terminal, and the
// 2 is still there after the key to end the menu.
TEST(KeyWait, ReadsTheTerminalNotStandardInput)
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
    EXPECT_TRUE(same_modes(before, session.modes()));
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
    EXPECT_EQ("", visible(session.terminal_bytes()));
}

// The greeting still waits: one key ends it with status 0, having written its greeting and no
// more, and leaves the terminal with these modes.
void expect_one_key_ends_the_greeting(TerminalSession &session, const termios &modes)
{
    session.type("x");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ("Pozdrav Svijetu!", visible(session.output()));
    EXPECT_TRUE(same_modes(modes, session.modes()));
}

// Every signal whose default action ends the program; all but SIGKILL can be caught.
std::vector<int> ending_signals()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
        signals.push_back(signo);
    return signals;
}

std::string signal_name(int signo)
{
    const char *name = sigabbrev_np(signo);
    return name != nullptr ? std::string("SIG") + name : "signal" + std::to_string(signo);
}

// In a build with AddressSanitizer, the program's own handling of these is the sanitizer's: it
// reports and exits with status 1.
bool sanitizer_handles(int signo)
{
#ifdef __SANITIZE_ADDRESS__
    return signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE;
#else
    return signo == 0;
#endif
}

class Signal : public testing::TestWithParam<int> {};

// A signal that ends the program during the wait ends it as it would have anyway, but only
// after the terminal has its modes back.
TEST_P(Signal, RestoresTheModesThenEnds)
{
    TerminalSession session("greeting");
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.waiting_for_key());
    ASSERT_FALSE(same_modes(before, session.modes())) << "the wait should change the modes";
    kill(session.pid(), GetParam());
    Exit exit = session.finish();
    if (sanitizer_handles(GetParam()))
        EXPECT_EQ(1, exit.status) << describe(exit);
    else
        EXPECT_EQ(GetParam(), exit.signal) << describe(exit);
    EXPECT_TRUE(same_modes(before, session.modes()));
}

INSTANTIATE_TEST_SUITE_P(Ending, Signal, testing::ValuesIn(ending_signals()),
                         [](const testing::TestParamInfo<int> &param) {
                             return signal_name(param.param);
                         });

// A signal the program was started with ignored stays ignored: the wait goes on.
TEST(Signal, IgnoredAtTheStartStaysIgnored)
{
    TerminalSession session("greeting", {.ignored_signals = {SIGHUP, SIGUSR1}});
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.waiting_for_key());
    kill(session.pid(), SIGHUP);
    kill(session.pid(), SIGUSR1);
    ASSERT_TRUE(session.waiting_for_key());
    expect_one_key_ends_the_greeting(session, before);
}

TEST(Signal, CtrlCRestoresTheModes)
{
    TerminalSession session("menu", {.stdin_pipe = true});
    const termios &before = session.initial_modes();
    session.feed("0\n");
    ASSERT_TRUE(session.waiting_for_key());
    session.type("\x03");
    Exit exit = session.finish();
    EXPECT_EQ(SIGINT, exit.signal) << describe(exit);
    EXPECT_TRUE(same_modes(before, session.modes()));
}

// Ctrl-Z during the wait: the terminal gets its modes back before the program stops, and key mode
// again once it continues, still waiting for its key.
TEST(Signal, CtrlZStopsRestoredThenWaitsAgain)
{
    TerminalSession session("greeting", {.job = Spawn::Job::foreground});
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.waiting_for_key());
    session.type("\x1a");
    ASSERT_TRUE(session.stopped());
    EXPECT_TRUE(same_modes(before, session.modes()));
    kill(session.pid(), SIGCONT);
    ASSERT_TRUE(session.waiting_for_key());
    expect_one_key_ends_the_greeting(session, before);
}

// SIGSTOP cannot be caught: the program stops in key mode, and while it is stopped a shell puts
// its own modes on the terminal. On continuing, the wait must set key mode again from the modes
// it began with, and put those back at the end.
TEST(Signal, SigstopThenSigcontSetsKeyModeAgain)
{
    TerminalSession session("greeting");
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.waiting_for_key());
    kill(session.pid(), SIGSTOP);
    ASSERT_TRUE(session.stopped());
    session.set_modes(before);
    kill(session.pid(), SIGCONT);
    ASSERT_TRUE(session.waiting_for_key()) << "key mode is not back";
    expect_one_key_ends_the_greeting(session, before);
}

// Started in the background (`greeting &`), the program stops on SIGTTOU before it changes the
// modes. After `fg` it waits, with key mode made from the modes the terminal has by then (a
// shell puts its own back before continuing a job), and leaves those.
TEST(Signal, BackgroundJobWaitsAfterFg)
{
    TerminalSession session("greeting", {.job = Spawn::Job::background});
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.stopped());
    EXPECT_TRUE(same_modes(before, session.modes()));
    termios shells = before;
    shells.c_cc[VERASE] = 0x08;
    session.set_modes(shells);
    session.bring_to_foreground();
    ASSERT_TRUE(session.waiting_for_key());
    expect_one_key_ends_the_greeting(session, shells);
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
    EXPECT_TRUE(same_modes(before, session.modes()));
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
