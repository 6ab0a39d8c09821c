// The compatibility library's calls as learners' programs link them: Visual Studio's checked
// scanf calls, with a buffer's size after each %s, %c and %[ argument and numbers read as scanf
// reads them, and _kbhit's loop of polls at a terminal.
#include "provjeri_compat.h"

#include "terminal.h"
#include "wait_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

namespace {

struct Row {
    const char *what;
    std::function<std::string()> scan; // the call's result and what it stored
    const char *expected;
};

// Called with the result computed first: the order in which a call's arguments are evaluated
// is the compiler's.
std::string said(int result, const std::string &stored = "")
{
    return std::to_string(result) + (stored.empty() ? "" : " " + stored);
}

TEST(ScanfS, SizesFollowTheirBuffers)
{
    const Row rows[] = {
        {"a word that fits",
         [] {
             char word[8] = "?";
             int r = sscanf_s("abc", "%s", word, 8u);
             return said(r, word);
         },
         "1 abc"},
        {"a word longer than its buffer is cut to fit",
         [] {
             char word[4] = "?";
             int r = sscanf_s("abcdef", "%s", word, 4u);
             return said(r, word);
         },
         "1 abc"},
        {"a width past the buffer is cut to fit it too",
         [] {
             char word[4] = "?";
             int r = sscanf_s("abcdef", "%10s", word, 4u);
             return said(r, word);
         },
         "1 abc"},
        // Without the sizes taken, each pointer would be read from the argument before it.
        {"each %c takes its size, and the number after them lands where it should",
         [] {
             char a = '?', b = '?';
             int n = 0;
             int r = sscanf_s("xy 12", "%c%c %d", &a, 1u, &b, 1u, &n);
             return said(r, std::string{a, b, ' '} + std::to_string(n));
         },
         "3 xy 12"},
        {"a set, then a number",
         [] {
             char word[10] = "?";
             int n = 0;
             int r = sscanf_s("hello, 5", "%[a-z], %d", word, 10u, &n);
             return said(r, std::string(word) + " " + std::to_string(n));
         },
         "2 hello 5"},
        {"the size as learners write it, sizeof the buffer",
         [] {
             char word[6] = "?";
             int n = 0;
             int r = sscanf_s("ana 7", "%s %d", word, static_cast<unsigned>(sizeof word), &n);
             return said(r, std::string(word) + " " + std::to_string(n));
         },
         "2 ana 7"},
        {"a width within the buffer stays",
         [] {
             char three[3] = {'?', '?', '?'};
             int r = sscanf_s("abcd", "%3c", three, 3u);
             return said(r, std::string(three, 3));
         },
         "1 abc"},
        {"a %c width past the buffer fails that conversion",
         [] {
             char two[2] = {'?', '?'};
             int n = 0;
             int r = sscanf_s("5 abcd", "%d %3c", &n, two, 2u);
             return said(r, std::to_string(n) + std::string(two, 2));
         },
         "1 5??"},
        {"a buffer of no size fails its conversion",
         [] {
             char word[4] = "?";
             int r = sscanf_s("ab", "%s", word, 0u);
             return said(r, word);
         },
         "0 ?"},
        {"a conversion not stored takes no size",
         [] {
             int n = 0;
             int r = sscanf_s("skip 7", "%*s %d", &n);
             return said(r, std::to_string(n));
         },
         "1 7"},
        {"a percent sign, and %n counting what was read",
         [] {
             int a = 0, b = 0, count = 0;
             int r = sscanf_s("50% 3", "%d%% %d%n", &a, &b, &count);
             return said(r,
                         std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(count));
         },
         "2 50 3 5"},
        {"numbers as scanf reads them",
         [] {
             int whole = 0;
             float real = 0;
             int r = sscanf_s("-3 1.5", "%d %f", &whole, &real);
             return said(r, std::to_string(whole) + " " + std::to_string(real));
         },
         "2 -3 1.500000"},
        {"no number",
         [] {
             int n = 5;
             int r = sscanf_s("x", "%d", &n);
             return said(r, std::to_string(n));
         },
         "0 5"},
        {"input that ends first",
         [] {
             int n = 5;
             int r = sscanf_s("", "%d", &n);
             return said(r, std::to_string(n));
         },
         "-1 5"},
        {"from a stream",
         [] {
             char text[] = "12 ana";
             std::FILE *in = fmemopen(text, sizeof text - 1, "r");
             int n = 0;
             char word[3] = "?";
             int r = in == nullptr ? -2 : fscanf_s(in, "%d %s", &n, word, 3u);
             if (in != nullptr)
                 std::fclose(in);
             return said(r, std::to_string(n) + " " + word);
         },
         "2 12 an"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.scan(), row.expected) << row.what;
}

// A program polling with _kbhit (tests/support/polls.c), the hook counting its sleeps and its
// switches to line mode.
struct Polls {
    // `most`: the polls that find no key before it gives up; empty: none, it waits for a key.
    explicit Polls(const std::string &most = "")
        : hook("count-polls"),
          session("polls", {.command = most.empty() ? std::vector<std::string>{POLLS}
                                                    : std::vector<std::string>{POLLS, most},
                            .environment = hook.environment()})
    {
    }
    // Waits until it has slept in `count` polls.
    bool slept(long count)
    {
        return session.running_until([&] {
            std::string seen = hook.recorded();
            return std::count(seen.begin(), seen.end(), 'p') >= count;
        });
    }
    Hook hook;
    TerminalSession session;
};

// The first poll answers at once and gives the terminal back: a loop that drains the keys typed
// ahead may read a line next. Every poll after it sleeps in key mode and keeps it for the next:
// never back in line mode between two, where a key typed would be echoed. The key ends it.
TEST(Kbhit, LoopStaysInKeyModeBetweenPolls)
{
    Polls polls;
    ASSERT_TRUE(polls.slept(4)) << polls.hook.recorded();
    EXPECT_TRUE(polls.session.waiting_for_key());
    EXPECT_EQ(polls.hook.recorded().find('l', 1), std::string::npos)
        << "back in line mode between polls: " << polls.hook.recorded();
    polls.session.type("x");
    Exit exit = polls.session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_EQ("", visible(polls.session.output())) << "the key was echoed";
    EXPECT_TRUE(same_modes(polls.session.initial_modes(), polls.session.modes()));
    // Read after the modes: reading what is left changes them.
    EXPECT_EQ("", visible(polls.session.unread_keys()));
}

// Ctrl-C between polls that keep key mode: the modes go back, then the signal ends it.
TEST(Kbhit, CtrlCInTheLoopRestoresTheModes)
{
    Polls polls;
    ASSERT_TRUE(polls.slept(2)) << polls.hook.recorded();
    polls.session.type("\x03");
    Exit exit = polls.session.finish();
    EXPECT_EQ(SIGINT, exit.signal) << describe(exit) << "\n" << polls.hook.recorded();
    EXPECT_TRUE(same_modes(polls.session.initial_modes(), polls.session.modes()));
}

// A loop that gives up without a key and ends: the modes go back at the exit.
TEST(Kbhit, ExitAfterPollsRestoresTheModes)
{
    Polls polls("5");
    Exit exit = polls.session.finish();
    EXPECT_EQ(0, exit.status) << describe(exit);
    EXPECT_TRUE(same_modes(polls.session.initial_modes(), polls.session.modes()))
        << polls.hook.recorded();
}

} // namespace
