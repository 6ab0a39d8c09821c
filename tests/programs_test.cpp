// Every program as a user meets it: what is typed, what appears on standard output and standard
// error, and the exit status. Runs against this build, or another one named in the environment.
#include "case_names.h"
#include "process.h"
#include "programs.h"
#include "run_report.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace text;

std::string count_to_101()
{
    std::string text;
    for (int n = 1; n <= 100; ++n)
        text += std::to_string(n) + "\n";
    return text + "101";
}

struct Case {
    std::string name; // what the row shows, for the test's name after the program's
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
    {"reads_nothing", "greeting", "", greeting},
    {"leaves_input_unread", "greeting", "5\n", greeting},

    {"radius_2", "circle", "2\n", "P=12.000000, O=12.000000"},
    {"radius_1_5", "circle", "1.5", "P=6.750000, O=9.000000"},
    {"radius_0_1", "circle", "0.1\n", "P=0.030000, O=0.600000"},
    {"radius_10_pi_is_3", "circle", "10\n", "P=300.000000, O=60.000000"},
    {"radius_0", "circle", "0\n", "P=0.000000, O=0.000000"},
    {"negative_radius", "circle", "-1\n", "P=3.000000, O=-6.000000"},
    // Single-precision results, and a square that is not rounded on its own.
    {"area_is_a_float", "circle", "3.3\n", "P=32.669998, O=19.799999"},
    {"perimeter_is_a_float", "circle", "1.45\n", "P=6.307500, O=8.700001"},
    {"square_not_rounded", "circle", "1.05\n", "P=3.307500, O=6.300000"},
    // The forms of a real number, and what ends one.
    {"spaces_and_plus_sign", "circle", " \n\t +2\n", "P=12.000000, O=12.000000"},
    {"leading_point", "circle", ".5", "P=0.750000, O=3.000000"},
    {"trailing_point", "circle", "5.", "P=75.000000, O=30.000000"},
    {"exponent", "circle", "1e1", "P=300.000000, O=60.000000"},
    {"exponent_with_sign", "circle", "1E+1", "P=300.000000, O=60.000000"},
    {"exponent_without_digit_stays", "circle", "1e", "P=3.000000, O=6.000000"},
    {"text_after_number_stays", "circle", "2abc", "P=12.000000, O=12.000000"},
    {"underflow_is_zero", "circle", "1e-50", "P=0.000000, O=0.000000"},
    // scanf would read a hexadecimal radius; a radius of 0 would be a wrong answer.
    {"hexadecimal_refused", "circle", "0x10", "", not_real, 1},
    {"hexadecimal_fraction_refused", "circle", "-0x1.8p1", "", not_real, 1},
    {"hexadecimal_point_refused", "circle", "0x.8", "", not_real, 1},
    {"zero_then_x_is_zero", "circle", "0xg", "P=0.000000, O=0.000000"},
    // Rounded from every digit, however many: a halfway case decided 400 places past it.
    {"halfway_decided_400_places_on", "circle",
     "1.000000059604644775390625" + std::string(400, '0') + "1", "P=3.000001, O=6.000001"},
    {"halfway_to_even", "circle", "1.000000059604644775390625" + std::string(400, '0'),
     "P=3.000000, O=6.000000"},
    {"two_million_digits", "circle", "1.5" + std::string(2'000'000, '0'), "P=6.750000, O=9.000000"},
    // Large radii that fit: "%f" writes what the float holds, "inf" past the float range.
    {"area_past_1e17", "circle", "1e19",
     "P=300000000549775575777803994281145270272.000000, O=59999997684015431680.000000"},
    {"area_infinite", "circle", "2e19", "P=inf, O=119999995368030863360.000000"},
    {"both_infinite", "circle", "3e38", "P=inf, O=inf"},
    {"past_float_range", "circle", "1e39", "", out_of_range, 1},
    {"past_float_range_negative", "circle", "-1e39", "", out_of_range, 1},
    {"no_input", "circle", "", "", missing, 1},
    {"only_white_space", "circle", " \n \n", "", missing, 1},
    {"text", "circle", "abc", "", not_real, 1},
    {"inf_refused", "circle", "inf", "", not_real, 1},
    {"nan_refused", "circle", "nan", "", not_real, 1},
    {"sign_alone", "circle", "-", "", not_real, 1},
    {"point_alone", "circle", ".", "", not_real, 1},
    {"no_digits_before_exponent", "circle", "-.e5", "", not_real, 1},

    {"areas_back_to_back", "area-function", "1 2", "3.14000012.560000"},
    {"radii_on_two_lines", "area-function", "3\n5\n", "28.26000078.500000"},
    {"area_is_a_float", "area-function", "0 7", "0.000000153.860001"},
    {"pi_is_a_float", "area-function", "100 12345", "31400.001953478532960.000000"},
    {"square_not_rounded", "area-function", "4097 -2", "52706188.00000012.560000"},
    {"radius_702726609_exact", "area-function", "702726609 -702726609",
     "1550609500254240768.0000001550609500254240768.000000"},
    {"radius_1405453218_exact", "area-function", "1405453218 -1405453218",
     "6202438001016963072.0000006202438001016963072.000000"},
    // The long double product rounded to double before float gives 6361385051195703296 here:
    // the one int magnitude where that rounding differs, as a run over every int radius found.
    {"radius_1423347753_exact", "area-function", "1423347753 -1423347753",
     "6361385600951517184.0000006361385600951517184.000000"},
    {"int_range_ends", "area-function", "-2147483648 2147483647",
     "14480694581647114240.00000014480694581647114240.000000"},
    {"no_input", "area-function", "", "", missing, 1},
    {"second_radius_missing", "area-function", "5", "78.500000", missing, 1},
    {"second_radius_text", "area-function", "5 x", "78.500000", not_whole, 1},
    {"first_radius_not_whole", "area-function", "1.5 2", "3.140000", not_whole, 1},
    {"first_radius_past_int", "area-function", "2147483648 1", "", out_of_range, 1},
    {"second_radius_past_int", "area-function", "1 -2147483649", "3.140000", out_of_range, 1},

    {"sum", "sum-prototype", "2 3", "5"},
    {"negative_sum", "sum-prototype", "-7\n4\n", "-3"},
    {"zeros", "sum-prototype", "0 0", "0"},
    {"plus_sign_and_leading_zero", "sum-prototype", "+2 03", "5"},
    {"past_int_max", "sum-prototype", "2147483647 1", "2147483648"},
    {"past_int_min", "sum-prototype", "-2147483648 -1", "-2147483649"},
    {"twice_int_max", "sum-prototype", "2147483647 2147483647", "4294967294"},
    {"twice_int_min", "sum-prototype", "-2147483648 -2147483648", "-4294967296"},
    {"no_input", "sum-prototype", "", "", missing, 1},
    {"second_number_missing", "sum-prototype", "2\n", "", missing, 1},
    {"sign_alone", "sum-prototype", "2 +", "", not_whole, 1},
    {"text", "sum-prototype", "abc", "", not_whole, 1},
    {"first_past_int", "sum-prototype", "99999999999 1", "", out_of_range, 1},
    {"second_past_int", "sum-prototype", "1 -2147483649", "", out_of_range, 1},

    {"right_triangle", "triangle", "0 0\n3 0\n0 4\n",
     prompts + "a=5.000000, b=4.000000, c=3.000000\nO=12.000000"},
    {"diagonals", "triangle", "0 0 1 1 2 0",
     prompts + "a=1.414214, b=2.000000, c=1.414214\nO=4.828427"},
    {"coordinates_each_on_a_line", "triangle", "1\n2\n4\n6\n-2\n6\n",
     prompts + "a=6.000000, b=5.000000, c=5.000000\nO=16.000000"},
    {"points_on_a_line", "triangle", "0 0 1 0 2 0",
     prompts + "a=1.000000, b=2.000000, c=1.000000\nO=4.000000"},
    {"one_point_three_times", "triangle", "5 5 5 5 5 5",
     prompts + "a=0.000000, b=0.000000, c=0.000000\nO=0.000000"},
    // Sides rounded to float, and a perimeter rounded once.
    {"side_is_a_float", "triangle", "0 0 3 3 3 0",
     prompts + "a=3.000000, b=3.000000, c=4.242640\nO=10.242640"},
    {"perimeter_rounded_once", "triangle", "0 0 1 2 0 1",
     prompts + "a=1.414214, b=1.000000, c=2.236068\nO=4.650281"},
    {"large_differences", "triangle", "0 0 50000 0 0 50000",
     prompts + "a=70710.679688, b=50000.000000, c=50000.000000\nO=170710.687500"},
    // Differences past 32 bits.
    {"differences_past_32_bits", "triangle", "-2147483648 -2147483648 2147483647 2147483647 0 0",
     prompts +
         "a=3037000448.000000, b=3037000448.000000, c=6074000896.000000\nO=12148001792.000000"},
    // A fused multiply-add would skip rounding the first square to double: a=3135229184.
    {"squares_rounded_to_double", "triangle",
     "2147483647 2147483647 -69475784 -69440374 2147483647 2147483647",
     prompts + "a=3135228928.000000, b=0.000000, c=3135228928.000000\nO=6270457856.000000"},
    // The true side c is just above the midpoint of two floats; rounded as the program writes
    // it, it lands exactly on the midpoint and goes to the even float. Kept in the x87 unit's
    // 80-bit registers instead (32-bit x86 without SSE), it rounds up: c=2823915776.
    {"side_rounded_from_midpoint", "triangle", "2147483647 16 -676432001 0 0 0",
     prompts + "a=676432000.000000, b=2147483648.000000, c=2823915520.000000\nO=5647831040.000000"},
    {"no_input", "triangle", "", prompt_a, missing, 1},
    {"point_b_missing", "triangle", "0 0", prompt_a + prompt_b, missing, 1},
    {"last_coordinate_missing", "triangle", "0 0 1 1 2", prompts, missing, 1},
    {"coordinate_not_whole", "triangle", "0 x", prompt_a, not_whole, 1},
    {"coordinate_past_int", "triangle", "0 0 2147483648", prompt_a + prompt_b, out_of_range, 1},

    {"one", "branch", "1", key1},
    {"two", "branch", "2\n", key2},
    {"zero", "branch", "0", key2},
    {"three", "branch", "3", key2},
    {"minus_one", "branch", "-1", key2},
    {"hundred", "branch", "100", key2},
    {"minus_zero", "branch", "-0", key2},
    // The number read decides, not the text typed.
    {"leading_zero", "branch", "01", key1},
    {"plus_one", "branch", "+1", key1},
    {"one_and_a_half_is_one", "branch", "1.5", key1},
    {"reads_one_number", "branch", " \n 1 2 3", key1},
    {"no_input", "branch", "", "", missing, 1},
    {"text", "branch", "x", "", not_whole, 1},
    {"sign_alone", "branch", "+", "", not_whole, 1},
    {"sign_then_text", "branch", "-x", "", not_whole, 1},
    {"past_int", "branch", "99999999999", "", out_of_range, 1},

    {"three_first", "keys-while", "3", ""},
    {"zero_first", "keys-while", "0", ""},
    {"minus_one_first", "keys-while", "-1", ""},
    {"four_keys", "keys-while", "1 2 2 1 5", key1 + "\n" + key2 + "\n" + key2 + "\n" + key1 + "\n"},
    {"four_keys_on_lines", "keys-while", "1\n2\n2\n1\n5\n",
     key1 + "\n" + key2 + "\n" + key2 + "\n" + key1 + "\n"},
    {"three_ends_the_loop", "keys-while", "1 3 1", key1 + "\n"},
    {"leading_zero_and_plus_sign", "keys-while", "01 +2 7", key1 + "\n" + key2 + "\n"},
    // Nothing is read after the number that ends the loop.
    {"nothing_read_after_the_end", "keys-while", "1 3 x", key1 + "\n"},
    {"no_input", "keys-while", "", ""},
    {"input_ends", "keys-while", "1 2", key1 + "\n" + key2 + "\n"},
    {"text_first", "keys-while", "x", "", not_whole, 1},
    {"text_later", "keys-while", "1 x", key1 + "\n", not_whole, 1},
    {"fraction_later", "keys-while", "1.5", key1 + "\n", not_whole, 1},
    {"past_int_later", "keys-while", "2 99999999999", key2 + "\n", out_of_range, 1},

    {"three_answered", "keys-do-while", "3", key3 + "\n"},
    {"three_ends_the_loop", "keys-do-while", "3 1", key3 + "\n"},
    {"four_first", "keys-do-while", "4", ""},
    {"zero_first", "keys-do-while", "0", ""},
    {"minus_one_first", "keys-do-while", "-1", ""},
    {"three_keys", "keys-do-while", "1 2 3", key1 + "\n" + key2 + "\n" + key3 + "\n"},
    {"zero_ends_the_loop", "keys-do-while", "2\n1\n0\n", key2 + "\n" + key1 + "\n"},
    {"five_ends_the_loop", "keys-do-while", "1 1 2 5 1", key1 + "\n" + key1 + "\n" + key2 + "\n"},
    {"nothing_read_after_the_end", "keys-do-while", "3 x", key3 + "\n"},
    {"no_input", "keys-do-while", "", ""},
    {"input_ends", "keys-do-while", "1 2", key1 + "\n" + key2 + "\n"},
    {"text_later", "keys-do-while", "1 x", key1 + "\n", not_whole, 1},
    {"sign_alone", "keys-do-while", "-", "", not_whole, 1},
    {"past_int", "keys-do-while", "2147483648", "", out_of_range, 1},

    {"two_ends_at_once", "menu", "2", menu},
    {"two_ends_before_more", "menu", "2 1", menu},
    {"greets_then_ends", "menu", "1\n2\n", menu + hello + menu},
    {"choices_on_one_line", "menu", "1 2", menu + hello + menu},
    {"wrong_choices", "menu", "0\n3\n-5\n2\n", menu + wrong + menu + wrong + menu + wrong + menu},
    {"wrong_then_greets", "menu", "3 1\n2", menu + wrong + menu + hello + menu},
    // The end of input ends the menu quietly.
    {"no_input", "menu", "", menu},
    {"input_ends_after_a_choice", "menu", "1", menu + hello + menu},
    // What is not a whole number is a wrong choice, and the rest of its line goes with it.
    {"text_is_a_wrong_choice", "menu", "x\n2\n", menu + wrong + menu},
    {"text_drops_its_line", "menu", "x 1\n2\n", menu + wrong + menu},
    {"sign_is_a_wrong_choice", "menu", "-\n2\n", menu + wrong + menu},
    {"past_int_is_a_wrong_choice", "menu", "99999999999\n2\n", menu + wrong + menu},
    {"fraction_greets_then_is_wrong", "menu", "1.5\n2\n", menu + hello + menu + wrong + menu},
    {"text_then_input_ends", "menu", "x", menu + wrong + menu},

    {"counts_to_101", "count-loop", "", count_to_101()},
    {"nine_rows", "digit-rows", "", "1\n12\n123\n1234\n12345\n1234\n123\n12\n1\n"},
    {"runs", "digit-run", "", "112123123412345"},
    {"pyramid", "digit-pyramid", "", "    1\n   121\n  12321\n 1234321\n123454321\n"},

    {"one_to_twenty", "primes-while", "1 20", "1, 2, 3, 5, 7, 11, 13, 17, 19, "},
    {"bounds_on_two_lines", "primes-while", "1\n20\n", "1, 2, 3, 5, 7, 11, 13, 17, 19, "},
    {"two", "primes-while", "2 2", "2, "},
    {"no_primes_24_to_28", "primes-while", "24 28", ""},
    {"four_has_a_divisor", "primes-while", "4 4", ""},
    {"bounds_reversed", "primes-while", "10 5", ""},
    {"below_four_all_listed", "primes-while", "-2 1", "-2, -1, 0, 1, "},
    {"int_min", "primes-while", "-2147483648 -2147483646",
     "-2147483648, -2147483647, -2147483646, "},
    {"large_prime", "primes-while", "2147483629 2147483629", "2147483629, "},
    {"large_composite", "primes-while", "2147483645 2147483645", ""},
    {"int_max_ends_the_range", "primes-while", "2147483640 2147483647", "2147483647, "},
    {"int_max_alone", "primes-while", "2147483647 2147483647", "2147483647, "},
    {"no_input", "primes-while", "", "", missing, 1},
    {"upper_bound_missing", "primes-while", "5", "", missing, 1},
    {"lower_bound_text", "primes-while", "x 5", "", not_whole, 1},
    {"upper_bound_text", "primes-while", "1 x", "", not_whole, 1},
    {"upper_bound_past_int", "primes-while", "1 2147483648", "", out_of_range, 1},

    {"one_to_twenty", "primes-do-while", "1 20", "1, 3, 5, 7, 11, 13, 17, 19, "},
    {"bounds_on_two_lines", "primes-do-while", "1\n20\n", "1, 3, 5, 7, 11, 13, 17, 19, "},
    {"two_left_out", "primes-do-while", "2 2", ""},
    {"lower_bound_always_examined", "primes-do-while", "7 3", "7, "},
    {"reversed_even_bound_left_out", "primes-do-while", "10 5", ""},
    {"negative_odd_listed", "primes-do-while", "-3 0", "-3, -1, "},
    {"negative_even_left_out", "primes-do-while", "-5 5", "-5, -3, -1, 1, 3, 5, "},
    {"nine", "primes-do-while", "9 9", ""},
    {"large_composite", "primes-do-while", "2147483645 2147483645", ""},
    {"int_max_ends_the_range", "primes-do-while", "2147483640 2147483647", "2147483647, "},
    {"int_max_alone", "primes-do-while", "2147483647 2147483647", "2147483647, "},
    {"int_max_then_int_min", "primes-do-while", "2147483647 -2147483648", "2147483647, "},
    {"no_input", "primes-do-while", "", "", missing, 1},
    {"upper_bound_missing", "primes-do-while", "5\n", "", missing, 1},
    {"sign_alone", "primes-do-while", "-", "", not_whole, 1},
    {"lower_bound_past_int", "primes-do-while", "-2147483649 5", "", out_of_range, 1},
};

class Programs : public testing::TestWithParam<Case> {};

TEST_P(Programs, BehaveAsTyped)
{
    const Case &c = GetParam();
    Finished run = run_process(program(c.program), {.input = c.input});
    EXPECT_TRUE(gave(c.program, c.input, run, {as_written(c.out), as_written(c.err), c.status}));
}

INSTANTIATE_TEST_SUITE_P(Table, Programs, testing::ValuesIn(cases),
                         named_by([](const Case &c) { return c.program + "_" + c.name; }));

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
    for (Stream in : {Stream::file("/"), Stream::closed()}) {
        Child child = program(r.program);
        child.in = in;
        Finished run = run_process(child);
        EXPECT_TRUE(gave(r.program, "", run, {as_written(r.written), as_written(read_error), 1}))
            << "\n"
            << (in.kind == Stream::Kind::closed ? "standard input closed"
                                                : "standard input a folder");
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadError,
                         testing::Values(Reader{"circle", ""}, Reader{"area-function", ""},
                                         Reader{"sum-prototype", ""},
                                         Reader{"triangle", prompt_a.c_str()}, Reader{"branch", ""},
                                         Reader{"keys-while", ""}, Reader{"keys-do-while", ""},
                                         Reader{"menu", menu.c_str()}, Reader{"primes-while", ""},
                                         Reader{"primes-do-while", ""}),
                         named_by(&Reader::program));

// However long the radius, the reader keeps only so many digits of it: circle's data is about
// 230 kB, and a reader that kept all 50 MB could not meet the limit.
TEST(Circle, ReadsAHugeRadiusInBoundedMemory)
{
    if (program_command("circle").size() > 1)
        GTEST_SKIP() << "the limit would be the launcher's";
    if (sanitized())
        GTEST_SKIP() << "the sanitizers' shadow memory does not fit the limit";
    Child circle = program("circle");
    circle.data_limit_bytes = 4 << 20;
    std::string huge = "1.5" + std::string(50'000'000, '0');
    Finished run = run_process(circle, {.input = huge, .limit = std::chrono::seconds(60)});
    EXPECT_TRUE(gave("circle", huge, run, {"P=6.750000, O=9.000000", "", 0}));
}

// Counted apart from the table's row: 1 to 9 take two characters with their line break, 10 to 99
// three, 100 four, and 101 three without one; a Windows program adds "\r" to each line break.
TEST(CountLoop, WritesExactly295Characters)
{
    Finished run = run_process(program("count-loop"));
    EXPECT_EQ(windows_programs() ? 395u : 295u, run.out.size()) << visible(run.out);
    EXPECT_EQ(100, std::count(run.out.begin(), run.out.end(), '\n')) << visible(run.out);
    EXPECT_EQ(0, run.exit.status) << describe(run.exit);
}

} // namespace

// The harness's answer to a start that Wine fails in itself under load: one more start, said on
// the test's standard error; any other failure stays a failure. A launcher made here stands in
// front of the leg's own, fails its first starts as it is told, then runs the program.
const std::string wine_cannot_start =
    "Application could not be started, or no application associated with the specified file.\n"
    "ShellExecuteEx failed: Internal error.\r\n\n";

struct Flake {
    const char *name;
    int failures;       // the starts that fail
    std::string report; // what each of them writes on standard output
    int status;         // and ends with
    bool retried;
};

void PrintTo(const Flake &flake, std::ostream *os)
{
    *os << flake.name;
}

class FlakyLauncher : public testing::TestWithParam<Flake> {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "flaky_launcher_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data())) << pattern;
        folder_ = pattern;
        const Flake &flake = GetParam();
        write("starts", "0");
        write("failures", std::to_string(flake.failures));
        write("report", flake.report);
        write("status", std::to_string(flake.status));
        write("launcher", "#!/bin/sh\n"
                          "dir=$(dirname \"$0\")\n"
                          "starts=$(cat \"$dir/starts\")\n"
                          "echo $((starts + 1)) >\"$dir/starts\"\n"
                          "if [ \"$starts\" -lt \"$(cat \"$dir/failures\")\" ]; then\n"
                          "    cat \"$dir/report\"\n"
                          "    exit \"$(cat \"$dir/status\")\"\n"
                          "fi\n"
                          "exec \"$@\"\n");
        std::filesystem::permissions(folder_ / "launcher", std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        leg_launcher_ = setting("PROGRAMS_LAUNCHER");
        setenv("PROGRAMS_LAUNCHER", ((folder_ / "launcher").string() + " " + leg_launcher_).c_str(),
               1);
    }
    void TearDown() override
    {
        setenv("PROGRAMS_LAUNCHER", leg_launcher_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    void write(const char *name, const std::string &text)
    {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    int starts() const
    {
        int count = -1;
        std::ifstream(folder_ / "starts") >> count;
        return count;
    }

private:
    std::filesystem::path folder_;
    std::string leg_launcher_;
};

TEST_P(FlakyLauncher, RetriesOnlyAFailedStart)
{
    const Flake &flake = GetParam();
    testing::internal::CaptureStderr();
    Finished run = run_process(program("sum-prototype"), {.input = "2 3"});
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(flake.retried ? 2 : 1, starts());
    EXPECT_EQ(flake.retried, said.find("starting it once more") != std::string::npos) << said;
    // A retry gets the program's own answer unless the second start fails too.
    bool answered = flake.failures < (flake.retried ? 2 : 1);
    EXPECT_TRUE(gave("sum-prototype", "2 3", run,
                     answered ? Wanted{as_written("5")} : Wanted{flake.report, "", flake.status}));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FlakyLauncher,
    testing::Values(Flake{"fails_once", 1, wine_cannot_start, 1, true},
                    Flake{"fails_twice", 2, wine_cannot_start, 1, true},
                    Flake{"other_failure", 1,
                          "Application could not be started, or no application associated with "
                          "the specified file.\nShellExecuteEx failed: File not found.\r\n\n",
                          1, false},
                    Flake{"after_output_of_its_own", 1, "5" + wine_cannot_start, 1, false},
                    Flake{"status_0", 1, wine_cannot_start, 0, false}),
    named_by(&Flake::name));
