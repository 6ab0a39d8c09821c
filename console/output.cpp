#include "console/output.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>

// Every program links this file, so a build made by hand (an IDE compiling the sources itself)
// meets this check too. Where float and double arithmetic is carried wider than its type (the
// x87 unit of 32-bit x86), a double is never rounded to double and the answers are off.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "On 32-bit x86, build with -msse2 -mfpmath=sse: each step must round to its type"
#endif

namespace {

[[noreturn]] void fail()
{
    std::fputs("Greska pri pisanju izlaza.\n", stderr);
    // _Exit, not exit: this also runs as an exit handler, where exit() must not be called again.
    std::_Exit(1);
}

} // namespace

void flush_output_or_exit()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail();
}

void exit_if_output_lost()
{
    if (std::ferror(stdout))
        fail();
}

namespace {

// Most output is still in the buffer when main returns, and exit() would drop a failure to write
// it without a word. Checking in an exit handler covers every program, without each one asking.
struct CheckAtExit {
    CheckAtExit() { std::atexit(flush_output_or_exit); }
} check_at_exit;

} // namespace
