// Every program as a user meets it: what is typed, what appears on standard output and standard
// error, and the exit status. Runs against this build, or another one named in the environment.
#include "process.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string missing = "Neispravan unos: nedostaje broj.\n";
const std::string not_whole = "Neispravan unos: ocekivan je cijeli broj.\n";
const std::string not_real = "Neispravan unos: ocekivan je broj.\n";
const std::string out_of_range = "Neispravan unos: broj je izvan dopustenog raspona.\n";

const std::string prompt_a = "Unesi koordinate za tocku A (x1, y1):";
const std::string prompt_b = "Unesi koordinate za tocku B (x2, y2):";
const std::string prompt_c = "Unesi koordinate za tocku C (x3, y3):";
const std::string prompts = prompt_a + prompt_b + prompt_c;

const std::string menu = "1 - Pozdrav\n2 - Izlaz iz programa";
const std::string hello = "Dobar dan!";
const std::string wrong = "Pogresan izbor!";

const std::string key1 = "Pritisnuli ste tipku 1";
const std::string key2 = "Pritisnuli ste tipku 2";
const std::string key3 = "Pritisnuli ste tipku 3";

std::string count_to_101()
{
    std::string text;
    for (int n = 1; n <= 100; ++n)
        text += std::to_string(n) + "\n";
    return text + "101";
}

struct Case {
    std::string program;
    std::string input;
    std::string out;
    std::string err = "";
    int status = 0;
};

std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.program << " <<< \"" << visible(c.input, 40) << "\"";
}

const std::vector<Case> cases = {
    // greeting reads nothing; the key wait has no terminal here and returns at once.
    {"greeting", "", "Pozdrav Svijetu!"},
    {"greeting", "5\n", "Pozdrav Svijetu!"},

    {"circle", "2\n", "P=12.000000, O=12.000000"},
    {"circle", "1.5", "P=6.750000, O=9.000000"},
    {"circle", "0.1\n", "P=0.030000, O=0.600000"},
    {"circle", "10\n", "P=300.000000, O=60.000000"},
    {"circle", "0\n", "P=0.000000, O=0.000000"},
    {"circle", "-1\n", "P=3.000000, O=-6.000000"},
    // Single-precision results, and a square that is not rounded on its own.
    {"circle", "3.3\n", "P=32.669998, O=19.799999"},
    {"circle", "1.45\n", "P=6.307500, O=8.700001"},
    {"circle", "1.05\n", "P=3.307500, O=6.300000"},
    // The forms of a real number, and what ends one.
    {"circle", " \n\t +2\n", "P=12.000000, O=12.000000"},
    {"circle", ".5", "P=0.750000, O=3.000000"},
    {"circle", "5.", "P=75.000000, O=30.000000"},
    {"circle", "1e1", "P=300.000000, O=60.000000"},
    {"circle", "1E+1", "P=300.000000, O=60.000000"},
    {"circle", "1e", "P=3.000000, O=6.000000"},
    {"circle", "2abc", "P=12.000000, O=12.000000"},
    {"circle", "1e-50", "P=0.000000, O=0.000000"},
    // scanf would read a hexadecimal radius; a radius of 0 would be a wrong answer.
    {"circle", "0x10", "", not_real, 1},
    {"circle", "-0x1.8p1", "", not_real, 1},
    {"circle", "0x.8", "", not_real, 1},
    {"circle", "0xg", "P=0.000000, O=0.000000"},
    // Rounded from every digit, however many: a halfway case decided 400 places past it.
    {"circle", "1.000000059604644775390625" + std::string(400, '0') + "1",
     "P=3.000001, O=6.000001"},
    {"circle", "1.000000059604644775390625" + std::string(400, '0'), "P=3.000000, O=6.000000"},
    {"circle", "1.5" + std::string(2'000'000, '0'), "P=6.750000, O=9.000000"},
    // Large radii that fit: "%f" writes what the float holds, "inf" past the float range.
    {"circle", "1e19",
     "P=300000000549775575777803994281145270272.000000, O=59999997684015431680.000000"},
    {"circle", "2e19", "P=inf, O=119999995368030863360.000000"},
    {"circle", "3e38", "P=inf, O=inf"},
    {"circle", "1e39", "", out_of_range, 1},
    {"circle", "-1e39", "", out_of_range, 1},
    {"circle", "", "", missing, 1},
    {"circle", " \n \n", "", missing, 1},
    {"circle", "abc", "", not_real, 1},
    {"circle", "inf", "", not_real, 1},
    {"circle", "nan", "", not_real, 1},
    {"circle", "-", "", not_real, 1},
    {"circle", ".", "", not_real, 1},
    {"circle", "-.e5", "", not_real, 1},

    {"area-function", "1 2", "3.14000012.560000"},
    {"area-function", "3\n5\n", "28.26000078.500000"},
    {"area-function", "0 7", "0.000000153.860001"},
    {"area-function", "100 12345", "31400.001953478532960.000000"},
    {"area-function", "4097 -2", "52706188.00000012.560000"},
    {"area-function", "702726609 -702726609",
     "1550609500254240768.0000001550609500254240768.000000"},
    {"area-function", "1405453218 -1405453218",
     "6202438001016963072.0000006202438001016963072.000000"},
    {"area-function", "-2147483648 2147483647",
     "14480694581647114240.00000014480694581647114240.000000"},
    {"area-function", "", "", missing, 1},
    {"area-function", "5", "78.500000", missing, 1},
    {"area-function", "5 x", "78.500000", not_whole, 1},
    {"area-function", "1.5 2", "3.140000", not_whole, 1},
    {"area-function", "2147483648 1", "", out_of_range, 1},
    {"area-function", "1 -2147483649", "3.140000", out_of_range, 1},

    {"sum-prototype", "2 3", "5"},
    {"sum-prototype", "-7\n4\n", "-3"},
    {"sum-prototype", "0 0", "0"},
    {"sum-prototype", "+2 03", "5"},
    {"sum-prototype", "2147483647 1", "2147483648"},
    {"sum-prototype", "-2147483648 -1", "-2147483649"},
    {"sum-prototype", "2147483647 2147483647", "4294967294"},
    {"sum-prototype", "-2147483648 -2147483648", "-4294967296"},
    {"sum-prototype", "", "", missing, 1},
    {"sum-prototype", "2\n", "", missing, 1},
    {"sum-prototype", "2 +", "", not_whole, 1},
    {"sum-prototype", "abc", "", not_whole, 1},
    {"sum-prototype", "99999999999 1", "", out_of_range, 1},
    {"sum-prototype", "1 -2147483649", "", out_of_range, 1},

    {"triangle", "0 0\n3 0\n0 4\n", prompts + "a=5.000000, b=4.000000, c=3.000000\nO=12.000000"},
    {"triangle", "0 0 1 1 2 0", prompts + "a=1.414214, b=2.000000, c=1.414214\nO=4.828427"},
    {"triangle", "1\n2\n4\n6\n-2\n6\n",
     prompts + "a=6.000000, b=5.000000, c=5.000000\nO=16.000000"},
    {"triangle", "0 0 1 0 2 0", prompts + "a=1.000000, b=2.000000, c=1.000000\nO=4.000000"},
    {"triangle", "5 5 5 5 5 5", prompts + "a=0.000000, b=0.000000, c=0.000000\nO=0.000000"},
    // Sides rounded to float, and a perimeter rounded once.
    {"triangle", "0 0 3 3 3 0", prompts + "a=3.000000, b=3.000000, c=4.242640\nO=10.242640"},
    {"triangle", "0 0 1 2 0 1", prompts + "a=1.414214, b=1.000000, c=2.236068\nO=4.650281"},
    {"triangle", "0 0 50000 0 0 50000",
     prompts + "a=70710.679688, b=50000.000000, c=50000.000000\nO=170710.687500"},
    // Differences past 32 bits.
    {"triangle", "-2147483648 -2147483648 2147483647 2147483647 0 0",
     prompts +
         "a=3037000448.000000, b=3037000448.000000, c=6074000896.000000\nO=12148001792.000000"},
    // A fused multiply-add would skip rounding the first square to double: a=3135229184.
    {"triangle", "2147483647 2147483647 -69475784 -69440374 2147483647 2147483647",
     prompts + "a=3135228928.000000, b=0.000000, c=3135228928.000000\nO=6270457856.000000"},
    // The true side c is just above the midpoint of two floats; rounded as the program writes
    // it, it lands exactly on the midpoint and goes to the even float. Kept in the x87 unit's
    // 80-bit registers instead (32-bit x86 without SSE), it rounds up: c=2823915776.
    {"triangle", "2147483647 16 -676432001 0 0 0",
     prompts + "a=676432000.000000, b=2147483648.000000, c=2823915520.000000\nO=5647831040.000000"},
    {"triangle", "", prompt_a, missing, 1},
    {"triangle", "0 0", prompt_a + prompt_b, missing, 1},
    {"triangle", "0 0 1 1 2", prompts, missing, 1},
    {"triangle", "0 x", prompt_a, not_whole, 1},
    {"triangle", "0 0 2147483648", prompt_a + prompt_b, out_of_range, 1},

    {"branch", "1", key1},
    {"branch", "2\n", key2},
    {"branch", "0", key2},
    {"branch", "3", key2},
    {"branch", "-1", key2},
    {"branch", "100", key2},
    {"branch", "-0", key2},
    // The number read decides, not the text typed.
    {"branch", "01", key1},
    {"branch", "+1", key1},
    {"branch", "1.5", key1},
    {"branch", " \n 1 2 3", key1},
    {"branch", "", "", missing, 1},
    {"branch", "x", "", not_whole, 1},
    {"branch", "+", "", not_whole, 1},
    {"branch", "-x", "", not_whole, 1},
    {"branch", "99999999999", "", out_of_range, 1},

    {"keys-while", "3", ""},
    {"keys-while", "0", ""},
    {"keys-while", "-1", ""},
    {"keys-while", "1 2 2 1 5", key1 + "\n" + key2 + "\n" + key2 + "\n" + key1 + "\n"},
    {"keys-while", "1\n2\n2\n1\n5\n", key1 + "\n" + key2 + "\n" + key2 + "\n" + key1 + "\n"},
    {"keys-while", "1 3 1", key1 + "\n"},
    {"keys-while", "01 +2 7", key1 + "\n" + key2 + "\n"},
    // Nothing is read after the number that ends the loop.
    {"keys-while", "1 3 x", key1 + "\n"},
    {"keys-while", "", ""},
    {"keys-while", "1 2", key1 + "\n" + key2 + "\n"},
    {"keys-while", "x", "", not_whole, 1},
    {"keys-while", "1 x", key1 + "\n", not_whole, 1},
    {"keys-while", "1.5", key1 + "\n", not_whole, 1},
    {"keys-while", "2 99999999999", key2 + "\n", out_of_range, 1},

    {"keys-do-while", "3", key3 + "\n"},
    {"keys-do-while", "3 1", key3 + "\n"},
    {"keys-do-while", "4", ""},
    {"keys-do-while", "0", ""},
    {"keys-do-while", "-1", ""},
    {"keys-do-while", "1 2 3", key1 + "\n" + key2 + "\n" + key3 + "\n"},
    {"keys-do-while", "2\n1\n0\n", key2 + "\n" + key1 + "\n"},
    {"keys-do-while", "1 1 2 5 1", key1 + "\n" + key1 + "\n" + key2 + "\n"},
    {"keys-do-while", "3 x", key3 + "\n"},
    {"keys-do-while", "", ""},
    {"keys-do-while", "1 2", key1 + "\n" + key2 + "\n"},
    {"keys-do-while", "1 x", key1 + "\n", not_whole, 1},
    {"keys-do-while", "-", "", not_whole, 1},
    {"keys-do-while", "2147483648", "", out_of_range, 1},

    {"menu", "2", menu},
    {"menu", "2 1", menu},
    {"menu", "1\n2\n", menu + hello + menu},
    {"menu", "1 2", menu + hello + menu},
    {"menu", "0\n3\n-5\n2\n", menu + wrong + menu + wrong + menu + wrong + menu},
    {"menu", "3 1\n2", menu + wrong + menu + hello + menu},
    // The end of input ends the menu quietly.
    {"menu", "", menu},
    {"menu", "1", menu + hello + menu},
    // What is not a whole number is a wrong choice, and the rest of its line goes with it.
    {"menu", "x\n2\n", menu + wrong + menu},
    {"menu", "x 1\n2\n", menu + wrong + menu},
    {"menu", "-\n2\n", menu + wrong + menu},
    {"menu", "99999999999\n2\n", menu + wrong + menu},
    {"menu", "1.5\n2\n", menu + hello + menu + wrong + menu},
    {"menu", "x", menu + wrong + menu},

    {"count-loop", "", count_to_101()},
    {"digit-rows", "", "1\n12\n123\n1234\n12345\n1234\n123\n12\n1\n"},
    {"digit-run", "", "112123123412345"},
    {"digit-pyramid", "", "    1\n   121\n  12321\n 1234321\n123454321\n"},

    {"primes-while", "1 20", "1, 2, 3, 5, 7, 11, 13, 17, 19, "},
    {"primes-while", "1\n20\n", "1, 2, 3, 5, 7, 11, 13, 17, 19, "},
    {"primes-while", "2 2", "2, "},
    {"primes-while", "24 28", ""},
    {"primes-while", "4 4", ""},
    {"primes-while", "10 5", ""},
    {"primes-while", "-2 1", "-2, -1, 0, 1, "},
    {"primes-while", "-2147483648 -2147483646", "-2147483648, -2147483647, -2147483646, "},
    {"primes-while", "2147483629 2147483629", "2147483629, "},
    {"primes-while", "2147483645 2147483645", ""},
    {"primes-while", "2147483640 2147483647", "2147483647, "},
    {"primes-while", "2147483647 2147483647", "2147483647, "},
    {"primes-while", "", "", missing, 1},
    {"primes-while", "5", "", missing, 1},
    {"primes-while", "x 5", "", not_whole, 1},
    {"primes-while", "1 x", "", not_whole, 1},
    {"primes-while", "1 2147483648", "", out_of_range, 1},

    {"primes-do-while", "1 20", "1, 3, 5, 7, 11, 13, 17, 19, "},
    {"primes-do-while", "1\n20\n", "1, 3, 5, 7, 11, 13, 17, 19, "},
    {"primes-do-while", "2 2", ""},
    {"primes-do-while", "7 3", "7, "},
    {"primes-do-while", "10 5", ""},
    {"primes-do-while", "-3 0", "-3, -1, "},
    {"primes-do-while", "-5 5", "-5, -3, -1, 1, 3, 5, "},
    {"primes-do-while", "9 9", ""},
    {"primes-do-while", "2147483645 2147483645", ""},
    {"primes-do-while", "2147483640 2147483647", "2147483647, "},
    {"primes-do-while", "2147483647 2147483647", "2147483647, "},
    {"primes-do-while", "2147483647 -2147483648", "2147483647, "},
    {"primes-do-while", "", "", missing, 1},
    {"primes-do-while", "5\n", "", missing, 1},
    {"primes-do-while", "-", "", not_whole, 1},
    {"primes-do-while", "-2147483649 5", "", out_of_range, 1},
};

class Programs : public testing::TestWithParam<Case> {};

TEST_P(Programs, BehaveAsTyped)
{
    const Case &c = GetParam();
    Finished run = run_process(program_command(c.program), {.input = c.input});
    std::string out = as_written(c.out);
    std::string err = as_written(c.err);
    EXPECT_TRUE(run.out == out && run.err == err && !run.exit.timed_out && run.exit.signal == 0 &&
                run.exit.status == c.status)
        << "program: " << program_path(c.program) << "\n"
        << "input:   \"" << visible(c.input, 300) << "\"\n"
        << "stdout:  \"" << visible(run.out) << "\"\n"
        << "wanted:  \"" << visible(out) << "\"\n"
        << "stderr:  \"" << visible(run.err) << "\"\n"
        << "wanted:  \"" << visible(err) << "\"\n"
        << "ended:   " << describe(run.exit) << ", wanted exit status " << c.status;
}

std::string case_name(const testing::TestParamInfo<Case> &param)
{
    return std::to_string(param.index) + "_" + identifier(param.param.program);
}

INSTANTIATE_TEST_SUITE_P(Table, Programs, testing::ValuesIn(cases), case_name);

struct Reader {
    const char *program;
    const char *written; // what it writes before its first read
};

void PrintTo(const Reader &r, std::ostream *os)
{
    *os << r.program;
}

class ReadError : public testing::TestWithParam<Reader> {};

// Standard input that cannot be read is not the end of the input: every program that reads says
// so and fails, the keyed loops and the menu included, keeping what it wrote before.
TEST_P(ReadError, IsReported)
{
    const Reader &r = GetParam();
    for (RunOptions options : {RunOptions{.stdin_path = "/"}, RunOptions{.close_stdin = true}}) {
        Finished run = run_process(program_command(r.program), options);
        const char *how = options.close_stdin ? "standard input closed" : "standard input a folder";
        EXPECT_EQ(as_written(r.written), run.out) << how;
        EXPECT_EQ(as_written("Greska pri citanju ulaza.\n"), run.err) << how;
        EXPECT_EQ(1, run.exit.status) << how << ": " << describe(run.exit);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ReadError,
    testing::Values(Reader{"circle", ""}, Reader{"area-function", ""}, Reader{"sum-prototype", ""},
                    Reader{"triangle", "Unesi koordinate za tocku A (x1, y1):"},
                    Reader{"branch", ""}, Reader{"keys-while", ""}, Reader{"keys-do-while", ""},
                    Reader{"menu", "1 - Pozdrav\n2 - Izlaz iz programa"},
                    Reader{"primes-while", ""}, Reader{"primes-do-while", ""}),
    [](const testing::TestParamInfo<Reader> &param) { return identifier(param.param.program); });

// However long the radius, the reader keeps only so many digits of it.
TEST(Circle, ReadsAHugeRadiusInBoundedMemory)
{
    if (program_command("circle").size() > 1)
        GTEST_SKIP() << "the memory measured would be the launcher's";
    Finished small =
        run_process(program_command("circle"), {.input = "1.5000000000", .measure_memory = true});
    std::string huge = "1.5" + std::string(50'000'000, '0');
    Finished large =
        run_process(program_command("circle"),
                    {.input = huge, .limit = std::chrono::seconds(60), .measure_memory = true});
    EXPECT_EQ("P=6.750000, O=9.000000", small.out);
    EXPECT_EQ("P=6.750000, O=9.000000", large.out) << describe(large.exit) << "\n" << large.err;
    EXPECT_LT(large.peak_memory_kib - small.peak_memory_kib, 1024)
        << "peak memory " << small.peak_memory_kib << " KiB for a 10-digit radius, "
        << large.peak_memory_kib << " KiB for a 50 MB one";
}

TEST(CountLoop, WritesExactly295Characters)
{
    Finished run = run_process(program_command("count-loop"));
    EXPECT_EQ(as_written(count_to_101()), run.out);
    EXPECT_EQ(windows_programs() ? 395u : 295u, run.out.size());
}

} // namespace
