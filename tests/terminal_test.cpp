// The key wait and the screen clear in a real (pseudo-)terminal, byte by byte: which keys end a
// wait, where the key comes from, signals and stops, and that the terminal is left as found.
#include "case_files.h"
#include "process.h"
#include "programs.h"
#include "terminal.h"
#include "texts.h"
#include "wait_hook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using text::clear;
const std::string menu = text::crlf(text::menu);

// The modes of the key wait, made from those it found: single keys without echo, and none of them
// taken by the terminal (no flow control; no literal-next or discard key, which the BSDs act on
// outside line mode too). Linux ignores IEXTEN outside line mode, so only the modes show it.
termios key_mode(termios found)
{
    found.c_iflag &= ~static_cast<tcflag_t>(IXON);
    found.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    found.c_cc[VMIN] = 1;
    found.c_cc[VTIME] = 0;
    return found;
}

// The terminal during the wait has the key mode made from `found`, and no more changes.
void expect_key_mode_from(const termios &found, TerminalSession &session)
{
    termios now = session.modes();
    EXPECT_EQ(0u, now.c_iflag & IXON) << "flow control is on";
    EXPECT_EQ(0u, now.c_lflag & IEXTEN) << "the literal-next and discard keys are on";
    EXPECT_TRUE(same_modes(key_mode(found), now));
}

struct Presses {
    const char *name;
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
// and what follows it must stay for the next one. The menu's greeting shows the waits that ended,
// and reaches the screen after each of them. The terminal is in key mode during each wait and
// gets its modes back after every one.
TEST_P(KeyPresses, EachPressEndsOneWait)
{
    const Presses &p = GetParam();
    TerminalSession session("menu", {.in = Stream::pipe()});
    std::string choices;
    for (int i = 0; i <= p.presses; ++i)
        choices += "1\n";
    session.feed(choices + "2\n");
    session.close_input();
    ASSERT_TRUE(session.waiting_for_key());
    expect_key_mode_from(session.initial_modes(), session);
    session.type(p.typed);
    std::string greeted = clear + text::hello;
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
    EXPECT_TRUE(same_modes(session.initial_modes(), session.modes()));
    EXPECT_EQ("", visible(session.unread_keys()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPresses,
    testing::Values(
        // Which bytes make one key is keys_test's table; these show the wait reads keys with
        // that parser: a letter, Escape alone (once the gap has passed), keys that come
        // together, a broken character that takes only the byte that broke it.
        Presses{"letter", "q", 1}, Presses{"escape", "\x1b", 1},
        Presses{"up_held_down", "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A", 6},
        Presses{"ctrl_up_f2_letter", "\x1b[1;5A\x1bOQx", 3},
        Presses{"four_byte_character_then_letter", "\xf0\x9f\x98\x80x", 2},
        Presses{"broken_character_then_letter", "\303ab", 2},
        // Enter, flow control and the literal-next and discard keys are keys like any other
        // in key mode, and Ctrl-S must not freeze the output that follows.
        Presses{"enter", "\n", 1}, Presses{"ctrl_s", "\x13", 1}, Presses{"ctrl_q", "\x11", 1},
        Presses{"ctrl_v", "\x16", 1}, Presses{"ctrl_o", "\x0f", 1}),
    [](const testing::TestParamInfo<Presses> &param) { return std::string(param.param.name); });

// The menu's "1 2 on one line": the numbers come from a pipe, the key from the terminal, and the
// 2 is still there after the key to end the menu.
// A program's name may hold parentheses (Windows names a copy "menu(1)"): its state is read
// after the last one. The child names itself so that a reading after the first finds 'R'.
TEST(ProcessState, ReadAfterTheNamesLastParenthesis)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "a) R (b", 0, 0, 0);
        (void)!write(ready[1], "x", 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char state = process_state(child);
    while (state != 'S' && std::chrono::steady_clock::now() < deadline) {
        sched_yield();
        state = process_state(child);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(state, 'S') << "a child asleep in pause(), named \"a) R (b\"";
}

TEST(KeyWait, ReadsTheTerminalNotStandardInput)
{
    TerminalSession session("menu", {.in = Stream::pipe()});
    const termios &before = session.initial_modes();
    session.feed("1 2\n");
    session.close_input();
    ASSERT_TRUE(session.expect(menu + clear + text::hello)) << visible(session.output());
    ASSERT_TRUE(session.waiting_for_key()) << visible(session.output());
    EXPECT_EQ(menu + clear + text::hello, session.output());
    session.type("2");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ(visible(menu + clear + text::hello + menu), visible(session.output()));
    EXPECT_TRUE(same_modes(before, session.modes()));
}

// With a terminal present but standard output a pipe, the clear writes nothing into the pipe.
TEST(ClearScreen, WritesNothingIntoAPipe)
{
    TerminalSession session("menu", {.in = Stream::pipe(), .out = Stream::pipe()});
    session.feed("1\n0\n2\n");
    session.close_input();
    ASSERT_TRUE(session.waiting_for_key());
    session.type("k");
    ASSERT_TRUE(session.expect(text::wrong));
    ASSERT_TRUE(session.waiting_for_key());
    session.type("k");
    Exit exit = session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    using text::hello, text::wrong;
    EXPECT_EQ(visible(text::menu + hello + text::menu + wrong + text::menu),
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
    EXPECT_EQ(text::greeting, visible(session.output()));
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
    return sanitized() && (signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE);
}

// A program that died of `signo`, or of the sanitizer's report on it.
void expect_ended_by(int signo, const Exit &exit)
{
    if (sanitizer_handles(signo))
        EXPECT_EQ(1, exit.status) << describe(exit);
    else
        EXPECT_EQ(signo, exit.signal) << describe(exit);
}

class Signal : public testing::TestWithParam<int> {};

// A signal that ends the program during the wait ends it as it would have anyway, but only
// after the terminal has its modes back.
TEST_P(Signal, RestoresTheModesThenEnds)
{
    TerminalSession session("greeting");
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.waiting_for_key());
    expect_key_mode_from(before, session);
    kill(session.pid(), GetParam());
    expect_ended_by(GetParam(), session.finish());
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
    TerminalSession session("menu", {.in = Stream::pipe()});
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
    TerminalSession session("greeting", {.job = Child::Job::foreground});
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
    TerminalSession session("greeting", {.job = Child::Job::background});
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

// SIGSTOP from outside, then `bg` and `fg` in a shell that does not put its modes back on a stop
// (dash, busybox sh): the terminal is still in key mode when the wait tries again, first in the
// background, where it stops, then in the foreground. The modes put back at the end are still
// those the wait first found.
TEST(Signal, SigstopBgFgLeavesTheModesFirstFound)
{
    TerminalSession session("greeting", {.job = Child::Job::foreground});
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.waiting_for_key());
    kill(session.pid(), SIGSTOP);
    ASSERT_TRUE(session.stopped());
    ASSERT_TRUE(session.continue_in_background());
    ASSERT_TRUE(session.stopped()) << "a background job must stop on the terminal";
    session.bring_to_foreground();
    ASSERT_TRUE(session.waiting_for_key());
    expect_key_mode_from(before, session);
    expect_one_key_ends_the_greeting(session, before);
}

// `greeting &` under a parent that ignores SIGTTOU (and SIGTTIN), as some shells and scripts
// run jobs: the terminal cannot stop it, so it must neither switch the shell's terminal to its
// key mode nor spin retrying. It sleeps until `fg`, then waits for its key.
class IgnoringTerminalStops : public testing::TestWithParam<std::vector<int>> {};

TEST_P(IgnoringTerminalStops, BackgroundJobSleepsUntilFg)
{
    TerminalSession session("greeting",
                            {.job = Child::Job::background, .ignored_signals = GetParam()});
    const termios &before = session.initial_modes();
    ASSERT_TRUE(session.expect(text::greeting));
    std::chrono::milliseconds used = cpu_time(session.pid());
    ASSERT_TRUE(session.still_running_after(std::chrono::seconds(1)));
    used = cpu_time(session.pid()) - used;
    EXPECT_LT(used.count(), 100) << "ms of processor time in one second in the background";
    EXPECT_TRUE(same_modes(before, session.modes()));
    session.bring_to_foreground();
    ASSERT_TRUE(session.waiting_for_key());
    expect_key_mode_from(before, session);
    expect_one_key_ends_the_greeting(session, before);
}

INSTANTIATE_TEST_SUITE_P(Signal, IgnoringTerminalStops,
                         testing::Values(std::vector<int>{SIGTTOU},
                                         std::vector<int>{SIGTTOU, SIGTTIN}),
                         [](const testing::TestParamInfo<std::vector<int>> &param) {
                             std::string name = "ignoring";
                             for (int signo : param.param)
                                 name += "_" + signal_name(signo);
                             return name;
                         });

// Ctrl-Z and `fg` with no time between them (SIGTSTP, then SIGCONT at once): the continue
// cancels the stop, as the kernel cancels a stop still pending, whenever in the wait it comes.
// The wait then goes on; it must never stay stopped, nor end without its key.
TEST(Signal, StopThenContinueAtOnceGoesOnWaiting)
{
    if (setting("PROGRAMS_KEY_WAIT") == "pselect")
        GTEST_SKIP() << "without signalfd the wait catches the stop and raises it again, which "
                        "discards a continue sent within that one call (a few in a thousand here)";
    for (int attempt = 0; attempt < 32; ++attempt) {
        TerminalSession session("greeting", {.job = Child::Job::foreground});
        ASSERT_TRUE(session.waiting_for_key());
        kill(session.pid(), SIGTSTP);
        kill(session.pid(), SIGCONT);
        ASSERT_TRUE(session.waiting_for_key())
            << "attempt " << attempt << ": state " << process_state(session.pid());
        expect_one_key_ends_the_greeting(session, session.initial_modes());
        if (HasFailure())
            FAIL() << "attempt " << attempt;
    }
}

// Each prompt reaches the screen before the program waits for its point, even when standard
// output is a pipe, which stdio would otherwise hold back until the end.
TEST(Triangle, ShowsEachPromptBeforeReading)
{
    for (bool piped : {false, true}) {
        Stream stream = piped ? Stream::pipe() : Stream::terminal();
        TerminalSession session("triangle", {.in = stream, .out = stream});
        auto give = [&](const std::string &typed) {
            piped ? session.feed(typed) : session.type(typed);
        };
        ASSERT_TRUE(session.expect(text::prompt_a)) << piped;
        give("0 0\n");
        ASSERT_TRUE(session.expect(text::prompt_b)) << piped;
        give("3 0\n");
        ASSERT_TRUE(session.expect(text::prompt_c)) << piped;
        give("0 4\n");
        ASSERT_TRUE(session.expect("a=5.000000, b=4.000000, c=3.000000")) << piped;
        EXPECT_EQ(0, session.finish().status) << piped;
        std::string answer = "a=5.000000, b=4.000000, c=3.000000\nO=12.000000";
        // On the terminal the typed coordinates are echoed, each line after its prompt.
        std::string screen = text::crlf(text::prompt_a + "0 0\n" + text::prompt_b + "3 0\n" +
                                        text::prompt_c + "0 4\n" + answer);
        std::string pipe = text::prompts + answer;
        EXPECT_EQ(visible(piped ? pipe : screen), visible(session.output()));
    }
}

// Escape, then the rest of an arrow's sequence about 10 ms after the program took the Escape, as
// a terminal can send it in two writes: one key, since the rest came within the gap allowed
// between a key's bytes (and a wait for it much shorter than 10 ms would end the key without it).
// A test too slow to type the rest within 40 ms of the Escape tries again.
TEST(KeyWait, RestOfASequenceThatComesLaterIsTheSameKey)
{
    using Clock = std::chrono::steady_clock;
    for (int attempt = 0; attempt < 5; ++attempt) {
        TerminalSession session("greeting");
        ASSERT_TRUE(session.waiting_for_key());
        auto escape_typed = Clock::now();
        session.type("\x1b");
        ASSERT_TRUE(session.typed_keys_taken());
        session.still_running_after(std::chrono::milliseconds(10));
        session.type("[A");
        if (Clock::now() - escape_typed > std::chrono::milliseconds(40))
            continue;
        Exit exit = session.finish();
        EXPECT_EQ(0, exit.status) << describe(exit);
        EXPECT_EQ(text::greeting, visible(session.output()));
        EXPECT_TRUE(same_modes(session.initial_modes(), session.modes()));
        EXPECT_EQ("", visible(session.unread_keys()));
        return;
    }
    GTEST_SKIP() << "the machine is too busy to type the rest within 40 ms";
}

// Output that cannot be written ends the program at the flush before the wait: no wait follows,
// and the terminal is not touched.
TEST(KeyWait, IsSkippedWhenTheAnswerCannotBeWritten)
{
    TerminalSession session("greeting", {.out = Stream::file("/dev/full")});
    const termios &before = session.initial_modes();
    Exit exit = session.finish();
    EXPECT_EQ(1, exit.status) << describe(exit);
    EXPECT_EQ(text::write_error, session.errors());
    EXPECT_TRUE(same_modes(before, session.modes()));
}

// The greeting with a hook preloaded: only a dynamic program of this machine loads it.
class HookedGreeting : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why = why_not_preloadable("greeting");
        if (!why.empty())
            GTEST_SKIP() << "the hook cannot be preloaded: " << why;
    }
};

// Another program reading the same terminal can take the byte that the wait was told is there
// (`greeting | greeting`). The wait must not then sit in a read that no signal can end.
TEST_F(HookedGreeting, EndsOnASignalAfterItsKeyWasTaken)
{
    Hook hook("steal-key");
    TerminalSession session("greeting", {.environment = hook.environment()});
    ASSERT_TRUE(session.waiting_for_key());
    session.type("a");
    ASSERT_TRUE(session.running_until([&] { return hook.fired(); })) << "the hook never fired";
    ASSERT_TRUE(session.waiting_for_key());
    kill(session.pid(), SIGTERM);
    Exit exit = session.finish(std::chrono::seconds(1));
    EXPECT_EQ(SIGTERM, exit.signal) << describe(exit);
    EXPECT_TRUE(same_modes(session.initial_modes(), session.modes()));
}

// A signal that comes while the wait installs its handlers, before it waits, must still end the
// program, and after the terminal has its modes back.
TEST_F(HookedGreeting, LosesNoSignalWhileTheWaitSetsUp)
{
    Hook hook("term-in-setup");
    TerminalSession session("greeting", {.environment = hook.environment()});
    Exit exit = session.finish(std::chrono::seconds(1));
    EXPECT_TRUE(hook.fired()) << "the hook never fired";
    EXPECT_EQ(SIGTERM, exit.signal) << describe(exit);
    EXPECT_TRUE(same_modes(session.initial_modes(), session.modes()));
}

// A bug of the program's own that faults inside the wait (not a signal sent from outside, which
// the wait could hold back until it is done): the modes go back at once, then the fault ends the
// program as it would have.
TEST_F(HookedGreeting, FaultInsideTheWaitRestoresTheModes)
{
    Hook hook("fault-in-wait");
    TerminalSession session("greeting", {.environment = hook.environment()});
    Exit exit = session.finish();
    EXPECT_TRUE(hook.fired()) << "the hook never fired";
    expect_ended_by(SIGSEGV, exit);
    EXPECT_TRUE(same_modes(session.initial_modes(), session.modes()));
}

// Ctrl-Z, then `fg` before the stop took effect: the continue comes just after the stop ended
// the wait's sleep, before the wait is done with it. It cancels the stop, as the kernel cancels a
// stop still pending, and the wait goes on.
TEST_F(HookedGreeting, ContinueAfterTheStopCancelsIt)
{
    Hook hook("continue-after-stop");
    TerminalSession session("greeting",
                            {.job = Child::Job::foreground, .environment = hook.environment()});
    ASSERT_TRUE(session.waiting_for_key());
    kill(session.pid(), SIGTSTP);
    ASSERT_TRUE(session.running_until([&] { return hook.fired(); })) << "the hook never fired";
    ASSERT_TRUE(session.waiting_for_key()) << "state " << process_state(session.pid());
    expect_one_key_ends_the_greeting(session, session.initial_modes());
}

// A parent can leave many descriptors open: the terminal then gets a number past FD_SETSIZE.
// Where the wait sleeps in ppoll it waits there as anywhere; a build that waits with pselect
// (PROGRAMS_KEY_WAIT=pselect), which cannot take that number, returns at once, as without a
// terminal.
TEST(KeyWait, WaitsOnADescriptorPastFdSetSize)
{
    const int open_below = 1100;
    rlimit files = {};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_max < open_below + 1)
        GTEST_SKIP() << "the hard limit on open files is " << files.rlim_max;
    TerminalSession session("greeting", {.descriptors_open_below = open_below});
    if (setting("PROGRAMS_KEY_WAIT") == "pselect") {
        Exit exit = session.finish(std::chrono::seconds(1));
        EXPECT_EQ(0, exit.status) << describe(exit);
        EXPECT_EQ(text::greeting, visible(session.output()));
        EXPECT_TRUE(same_modes(session.initial_modes(), session.modes()));
        return;
    }
    ASSERT_TRUE(session.waiting_for_key()) << "standard error: " << session.errors();
    expect_one_key_ends_the_greeting(session, session.initial_modes());
}

// The calls the programs wait with are the ones the tests are told of: a leg that means to test
// the branches of systems without ppoll and signalfd must not test Linux's.
TEST(KeyWait, SleepsInTheCallTheTestsExpect)
{
    std::string why = why_not_preloadable("greeting");
    if (!why.empty())
        GTEST_SKIP() << "the program's imports cannot be read: " << why;
    Finished imports =
        run_process({.command = {NM, "-D", "--undefined-only", program_path("greeting")}});
    ASSERT_EQ(0, imports.exit.status) << describe(imports.exit) << "\n" << imports.err;
    // "                 U ppoll@GLIBC_2.4", or without the version where a sanitizer's runtime
    // has the call.
    auto imported = [&](const std::string &name) {
        std::istringstream lines(imports.out);
        for (std::string line; std::getline(lines, line);) {
            std::string symbol = line.substr(line.find_last_of(' ') + 1);
            if (symbol.substr(0, symbol.find('@')) == name)
                return true;
        }
        return false;
    };
    bool pselect = setting("PROGRAMS_KEY_WAIT") == "pselect";
    EXPECT_EQ(pselect, imported("pselect")) << imports.out;
    EXPECT_EQ(!pselect, imported("ppoll") || imported("__ppoll_chk")) << imports.out;
    EXPECT_EQ(!pselect, imported("signalfd")) << imports.out;
}

// Without a terminal there is no keyboard to wait for: every waiting program ends by itself.
TEST(KeyWait, ReturnsAtOnceWithoutATerminal)
{
    int waiting = 0;
    for (const cases::Exercise &e : case_files()) {
        if (!e.waits_for_key)
            continue;
        ++waiting;
        Finished run = run_process(program(e.program),
                                   {.input = "1 1\n0 2\n", .limit = std::chrono::seconds(1)});
        EXPECT_FALSE(run.exit.timed_out) << e.program;
        EXPECT_EQ(0, run.exit.status) << e.program << ": " << describe(run.exit);
    }
    EXPECT_LT(0, waiting) << "no case file says its program waits for a key: "
                          << case_files_error();
}

} // namespace
