// The console layer's output check as a learner's program gets it: what is buffered is written
// out before a key wait or a clear, as on a Windows console, but whether it could be written,
// and the exit status that follows, stay the learner program's own.
#include "console/output.h"

#include <cstdio>

void flush_output_or_exit()
{
    std::fflush(stdout);
}

void exit_if_output_lost() {}
