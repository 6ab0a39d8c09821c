// Random and hostile input: random bytes, odd tokens, huge numbers, very long lines and input cut
// off at every read, for every program that reads. Whatever comes, a program must end soon, with
// status 0 or 1, one error line at most, and nothing on standard output but its own texts. A
// well-formed input must give exactly its answer, worked out here apart from the programs, where
// the answer is plain to tell (all but the real-number results of circle, area-function and
// triangle); cut off at any read, it must give a prefix of that.
//
// HOSTILE_RUNS sets the runs per program (default 100), HOSTILE_SEED the seed (default fixed); a
// failure names both so that it can be replayed.
#include "case_files.h"
#include "case_names.h"
#include "console/input.h"
#include "process.h"
#include "programs.h"
#include "run_report.h"
#include "tests/support/memory_file.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// A whole number from the environment, or `fallback` when it is unset; nullopt, with a failure
// that says why, when it is not a number of at least `least`.
std::optional<unsigned long> count_setting(const char *name, unsigned long fallback,
                                           unsigned long least)
{
    std::string value = setting(name);
    if (value.empty())
        return fallback;
    char *end = nullptr;
    errno = 0;
    unsigned long count = std::strtoul(value.c_str(), &end, 10);
    if (value.find_first_not_of("0123456789") != std::string::npos || errno != 0 || count < least) {
        ADD_FAILURE() << name << "=" << value << ": it must be a whole number of at least "
                      << least;
        return std::nullopt;
    }
    return count;
}

// A tiny matcher over a program's output: each step takes one expected piece at `at`.
class Output {
public:
    explicit Output(const std::string &text) : text_(text) {}

    bool done() const { return at_ == text_.size(); }
    bool take(const std::string &piece)
    {
        if (text_.compare(at_, piece.size(), piece) != 0)
            return false;
        at_ += piece.size();
        return true;
    }
    // A whole number as "%d" or "%lld" writes it.
    bool integer()
    {
        std::size_t start = at_;
        take("-");
        std::size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) {
            at_ = start;
            return false;
        }
        return true;
    }
    // A number as "%f" writes it: six decimals, or inf.
    bool fixed()
    {
        std::size_t start = at_;
        if (take("inf") || take("-inf"))
            return true;
        if (integer() && take(".")) {
            std::size_t decimals = at_;
            while (at_ < text_.size() && at_ - decimals < 6 && text_[at_] >= '0' &&
                   text_[at_] <= '9')
                ++at_;
            if (at_ - decimals == 6)
                return true;
        }
        at_ = start;
        return false;
    }

private:
    const std::string &text_;
    std::size_t at_ = 0;
};

// The lines keys-while and keys-do-while write.
const std::string key1_line = text::key1 + "\n";
const std::string key2_line = text::key2 + "\n";
const std::string key3_line = text::key3 + "\n";

// Whether a program's output is made of nothing but what the program can write.
using Validator = std::function<bool(Output &)>;

// A well-formed input as it is typed: each token a read the program makes, with the one space or
// line break after it.
using Typed = std::vector<std::string>;

// What a program writes for a well-formed input.
using Answer = std::function<std::string(const Typed &)>;

struct Program {
    const char *name;
    Validator valid;
    // The tokens of a well-formed input.
    std::function<std::vector<std::string>(std::mt19937 &)> tokens;
    Answer answer;            // when the answer is plain to tell
    bool prime_range = false; // keep the range narrow
};

// A typed whole number's value: "+2" and "01" are 2 and 1.
long long value(const std::string &typed)
{
    return std::stoll(typed);
}

std::string any_int(std::mt19937 &random)
{
    switch (random() % 4) {
    case 0:
        return std::to_string(static_cast<int>(random() % 11) - 5);
    case 1:
        return std::to_string(static_cast<int>(random() % 2001) - 1000);
    default:
        return std::to_string(static_cast<int>(random()));
    }
}

std::string any_real(std::mt19937 &random)
{
    const char *forms[] = {"2",   "1.5",  "-0.1",  ".5",   "5.",           "1e3",   "2.5E-1",
                           "3.3", "1e19", "-2e19", "3e38", "3.4028235e38", "1e-45", "0"};
    if (random() % 2 == 0)
        return forms[random() % (sizeof forms / sizeof forms[0])];
    char text[64];
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::snprintf(text, sizeof text, "%.*fe%d", static_cast<int>(random() % 9), mantissa(random),
                  static_cast<int>(random() % 80) - 40);
    return text;
}

std::vector<std::string> ints(std::mt19937 &random, int count)
{
    std::vector<std::string> tokens;
    for (int i = 0; i < count; ++i)
        tokens.push_back(any_int(random));
    return tokens;
}

std::vector<std::string> keys(std::mt19937 &random, const std::vector<std::string> &choices)
{
    std::vector<std::string> tokens;
    for (std::size_t n = 1 + random() % 8; n > 0; --n)
        tokens.push_back(choices[random() % choices.size()]);
    return tokens;
}

std::vector<std::string> prime_bounds(std::mt19937 &random)
{
    long long low = static_cast<int>(random());
    if (random() % 4 == 0)
        low = random() % 2 == 0 ? INT_MAX - static_cast<long long>(random() % 3000)
                                : INT_MIN + static_cast<long long>(random() % 100);
    else if (random() % 3 == 0)
        low = static_cast<long long>(random() % 2000) - 1000;
    // Both ints: a bound past the range would be an input error, not a well-formed input.
    long long high =
        std::clamp<long long>(low + static_cast<long long>(random() % 3050) - 50, INT_MIN, INT_MAX);
    return {std::to_string(low), std::to_string(high)};
}

bool primes_valid(Output &out)
{
    while (!out.done())
        if (!out.integer() || !out.take(", "))
            return false;
    return true;
}

std::string keys_while(const Typed &typed)
{
    std::string out;
    for (const std::string &key : typed) {
        long long number = value(key);
        if (number != 1 && number != 2)
            break;
        out += number == 1 ? key1_line : key2_line;
    }
    return out;
}

std::string keys_do_while(const Typed &typed)
{
    std::string out;
    for (const std::string &key : typed) {
        long long number = value(key);
        const std::string *lines[] = {&key1_line, &key2_line, &key3_line};
        if (number >= 1 && number <= 3)
            out += *lines[number - 1];
        if (number != 1 && number != 2)
            break;
    }
    return out;
}

const std::vector<std::string> menu_choices = {"1", "0", "3", "-5", "x", "1.5", "99999999999", "2"};

// The menu's answers to menu_choices. A whole number is the choice it names; "1.5" is the choice 1,
// then ".5", which is not a number. What is not a number, or is too large for one, is a wrong
// choice, and the rest of its line goes with it.
std::string menu_answers(const Typed &typed)
{
    std::string out = text::menu;
    bool in_dropped_line = false;
    for (const std::string &piece : typed) {
        bool line_ends = piece.back() == '\n';
        std::string choice = piece.substr(0, piece.size() - 1);
        if (in_dropped_line) {
            in_dropped_line = !line_ends;
            continue;
        }
        if (choice == "2")
            break;
        if (choice == "1" || choice == "1.5")
            out += text::hello + text::menu;
        if (choice != "1")
            out += text::wrong + text::menu;
        if (choice == "x" || choice == "1.5" || choice == "99999999999")
            in_dropped_line = !line_ends;
    }
    return out;
}

// b^e mod m, for m below 2^32.
unsigned long long power_mod(unsigned long long b, unsigned long long e, unsigned long long m)
{
    unsigned long long result = 1;
    for (b %= m; e > 0; e >>= 1, b = b * b % m)
        if (e & 1)
            result = result * b % m;
    return result;
}

// Miller-Rabin with the bases 2, 7 and 61, which decide every number below 4759123141: all ints.
bool is_prime(long long n)
{
    if (n < 2)
        return false;
    for (long long p : {2, 3, 5, 7, 61})
        if (n % p == 0)
            return n == p;
    auto m = static_cast<unsigned long long>(n);
    unsigned long long odd = m - 1;
    int twos = 0;
    for (; odd % 2 == 0; odd /= 2)
        ++twos;
    for (unsigned long long base : {2ull, 7ull, 61ull}) {
        unsigned long long x = power_mod(base, odd, m);
        if (x == 1)
            continue;
        for (int squared = 1; squared < twos && x != m - 1; ++squared)
            x = x * x % m;
        if (x != m - 1)
            return false;
    }
    return true;
}

std::string listed(long long n)
{
    return std::to_string(n) + ", ";
}

// With the divisor loop testing first, a number below 4 has no divisor to try; from 4 up, those
// with no divisor up to their half are the primes.
std::string primes_while(const Typed &bounds)
{
    std::string out;
    for (long long n = value(bounds[0]); n <= value(bounds[1]); ++n)
        if (n < 4 || is_prime(n))
            out += listed(n);
    return out;
}

// With both loops testing last, the lower bound is always examined and 2 always tried: no even
// number is listed, every odd one below 5 is, and from 5 up the primes.
std::string primes_do_while(const Typed &bounds)
{
    std::string out;
    long long n = value(bounds[0]);
    do {
        if (n % 2 != 0 && (n < 5 || is_prime(n)))
            out += listed(n);
    } while (++n <= value(bounds[1]));
    return out;
}

const std::vector<Program> programs = {
    {"circle",
     [](Output &out) {
         return out.done() ||
                (out.take("P=") && out.fixed() && out.take(", O=") && out.fixed() && out.done());
     },
     [](std::mt19937 &random) { return std::vector<std::string>{any_real(random)}; }},
    {"area-function",
     [](Output &out) {
         return out.done() || (out.fixed() && (out.done() || (out.fixed() && out.done())));
     },
     [](std::mt19937 &random) { return ints(random, 2); }},
    {"sum-prototype", [](Output &out) { return out.done() || (out.integer() && out.done()); },
     [](std::mt19937 &random) { return ints(random, 2); },
     [](const Typed &typed) { return std::to_string(value(typed[0]) + value(typed[1])); }},
    {"triangle",
     [](Output &out) {
         if (!out.take(text::prompt_a) || out.done())
             return out.done();
         if (!out.take(text::prompt_b) || out.done())
             return out.done();
         if (!out.take(text::prompt_c) || out.done())
             return out.done();
         return out.take("a=") && out.fixed() && out.take(", b=") && out.fixed() &&
                out.take(", c=") && out.fixed() && out.take("\nO=") && out.fixed() && out.done();
     },
     [](std::mt19937 &random) { return ints(random, 6); }},
    {"branch",
     [](Output &out) {
         return out.done() || ((out.take(text::key1) || out.take(text::key2)) && out.done());
     },
     [](std::mt19937 &random) { return ints(random, 1); },
     [](const Typed &typed) { return value(typed[0]) == 1 ? text::key1 : text::key2; }},
    {"keys-while",
     [](Output &out) {
         while (out.take(key1_line) || out.take(key2_line)) {
         }
         return out.done();
     },
     [](std::mt19937 &random) {
         return keys(random, {"1", "2", "1", "2", "3", "0", "-1", "01", "+2"});
     },
     keys_while},
    {"keys-do-while",
     [](Output &out) {
         while (out.take(key1_line) || out.take(key2_line)) {
         }
         out.take(key3_line);
         return out.done();
     },
     [](std::mt19937 &random) {
         return keys(random, {"1", "2", "1", "2", "3", "4", "0", "-1"});
     },
     keys_do_while},
    // Without a terminal its key waits return at once.
    {"menu",
     [](Output &out) {
         if (!out.take(text::menu))
             return false;
         while ((out.take(text::hello) || out.take(text::wrong)) && out.take(text::menu)) {
         }
         return out.done();
     },
     [](std::mt19937 &random) { return keys(random, menu_choices); }, menu_answers},
    {"primes-while", primes_valid, prime_bounds, primes_while, true},
    {"primes-do-while", primes_valid, prime_bounds, primes_do_while, true},
};

const char *odd_tokens[] = {"+",
                            "-",
                            "+-",
                            "--1",
                            ".",
                            "-.",
                            "e",
                            "1e",
                            "1e+",
                            "1E-",
                            "1E5",
                            "0x1f",
                            "0X1P3",
                            "inf",
                            "-inf",
                            "nan",
                            "NaN",
                            "infinity",
                            "2147483647",
                            "2147483648",
                            "-2147483648",
                            "-2147483649",
                            "4294967296",
                            "99999999999",
                            "3.4028235e38",
                            "3.4028236e38",
                            "1e39",
                            "-1e39",
                            "1e-46",
                            "1e-400",
                            "0.000001",
                            "1.5",
                            "-0",
                            "+0",
                            "007",
                            "\x1b[A",
                            "\x1a",
                            "\xff",
                            "\xc4\x8d",
                            "1,5"};
const char *separators[] = {" ", " ", "\n", "\t", "\r\n", "\v", "\f", "", "  \n "};

std::string pick_separator(std::mt19937 &random)
{
    return separators[random() % (sizeof separators / sizeof separators[0])];
}

std::string random_bytes(std::mt19937 &random)
{
    std::string bytes(random() % 200, '\0');
    for (char &c : bytes)
        c = random() % 4 == 0 ? "0123456789 \n-+.e"[random() % 16]
                              : static_cast<char>(random() % 256);
    return bytes;
}

std::string random_tokens(std::mt19937 &random, const Program &program)
{
    std::string input;
    for (std::size_t n = random() % 12; n > 0; --n) {
        switch (random() % 5) {
        case 0:
            input += std::string(1 + random() % 5000, static_cast<char>('0' + random() % 10));
            break;
        case 1:
            input += program.tokens(random)[0];
            break;
        default:
            input += odd_tokens[random() % (sizeof odd_tokens / sizeof odd_tokens[0])];
        }
        input += pick_separator(random);
    }
    return input;
}

std::string long_line(std::mt19937 &random)
{
    const char *alphabets[] = {"0123456789", "3 ", "1 2 ", "x ", "0123456789 -+.eabc"};
    std::string alphabet = alphabets[random() % 5];
    std::string line(100'000 + random() % 100'000, ' ');
    for (char &c : line)
        c = alphabet[random() % alphabet.size()];
    return random() % 2 == 0 ? line : line + "\n";
}

// For the prime listings: true when the bounds the program would read span more than a few
// thousand numbers, which would make a long run of a quick test.
bool too_wide(const std::string &input)
{
    MemoryFile stream(input);
    if (stream.file() == nullptr)
        return false;
    NumberReader reader(stream.file());
    int low = 0, high = 0;
    return reader.read(low) == Read::number && reader.read(high) == Read::number &&
           static_cast<long long>(high) - low > 5000;
}

void PrintTo(const Program &program, std::ostream *os)
{
    *os << program.name;
}

// The facts of the program's case file: whether it reads, and whether a real.
const cases::Exercise *facts_of(const std::string &name)
{
    for (const cases::Exercise &e : case_files())
        if (e.program == name)
            return &e;
    return nullptr;
}

// Every program whose case file says it reads is here, and only those.
TEST(HostileInput, TableHoldsEveryReader)
{
    std::vector<std::string> listed, readers;
    for (const Program &program : programs)
        listed.push_back(program.name);
    for (const cases::Exercise &e : case_files())
        if (e.reads)
            readers.push_back(e.program);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(readers, listed);
}

class HostileInput : public testing::TestWithParam<Program> {};

TEST_P(HostileInput, EndsCleanly)
{
    const Program &program = GetParam();
    std::optional<unsigned long> runs_setting = count_setting("HOSTILE_RUNS", 100, 1);
    std::optional<unsigned long> seed_setting = count_setting("HOSTILE_SEED", 20261220, 0);
    if (!runs_setting || !seed_setting)
        return;
    unsigned long runs = *runs_setting, seed = *seed_setting;
    std::mt19937 random(
        static_cast<std::mt19937::result_type>(seed + std::hash<std::string>{}(program.name)));
    // The test's own full name: a pattern built from the program's would read its "-" as the
    // start of the excluded patterns.
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string replay = "replay: HOSTILE_SEED=" + std::to_string(seed) +
                               " HOSTILE_RUNS=" + std::to_string(runs) +
                               " --gtest_filter=" + test->test_suite_name() + "." + test->name();
    const cases::Exercise *facts = facts_of(program.name);
    ASSERT_NE(nullptr, facts) << "cases/" << program.name << ".txt: " << case_files_error();
    const std::string errors[] = {
        text::missing, facts->reads_real ? text::not_real : text::not_whole, text::out_of_range};

    auto check = [&](const std::string &input) {
        Finished run = run_process({.command = program_command(program.name)},
                                   {.input = input, .limit = std::chrono::seconds(10)});
        auto report = [&](const std::string &what) {
            ADD_FAILURE() << program.name << ": " << what << "\n"
                          << run_report(program.name, input, run) << "\n"
                          << replay;
        };
        Output out(run.out);
        if (run.exit.timed_out || run.exit.signal != 0 ||
            (run.exit.status != 0 && run.exit.status != 1))
            report("must end by itself with status 0 or 1");
        else if (run.exit.status == 0 && !run.err.empty())
            report("status 0 with something on standard error");
        else if (run.exit.status == 1 && run.err != errors[0] && run.err != errors[1] &&
                 run.err != errors[2])
            report("status 1 needs exactly one of the reader's error lines");
        else if (!program.valid(out))
            report("standard output holds something the program does not write");
        return run;
    };

    for (unsigned long done = 0; done < runs && !HasFailure();) {
        unsigned kind = random() % 8;
        if (kind < 2) {
            // A well-formed input must give its answer; cut off at any read, a prefix of what it
            // gave in full. Tokens glued together would read as one number; keep them apart here.
            Typed typed;
            std::vector<std::string> cuts = {""};
            for (const std::string &token : program.tokens(random)) {
                typed.push_back(token + (random() % 2 == 0 ? " " : "\n"));
                cuts.push_back(cuts.back() + typed.back());
            }
            Finished full = check(cuts.back());
            if (program.answer) {
                EXPECT_TRUE(gave(program.name, cuts.back(), full, {program.answer(typed)}))
                    << replay;
            }
            cuts.pop_back();
            for (const std::string &cut : cuts) {
                std::string out = check(cut).out;
                EXPECT_EQ(0u, full.out.rfind(out, 0))
                    << program.name << ": input cut to \"" << visible(cut) << "\" gave \""
                    << visible(out) << "\", not a prefix of \"" << visible(full.out) << "\"\n"
                    << replay;
            }
            done += cuts.size() + 1;
            continue;
        }
        std::string input = kind < 5   ? random_tokens(random, program)
                            : kind < 7 ? random_bytes(random)
                                       : long_line(random);
        if (program.prime_range && too_wide(input))
            continue;
        check(input);
        ++done;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, HostileInput, testing::ValuesIn(programs),
                         named_by(&Program::name));

} // namespace
