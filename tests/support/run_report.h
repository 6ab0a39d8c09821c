#pragma once

#include "process.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <string>

// What a run of a program should give: standard output and standard error as they arrive (see
// as_written), and how it ends.
struct Wanted {
    std::string out;
    std::string err;
    int status = 0;
    int signal = 0; // when it should be killed by one instead
};

// A finished run for a failure message: the command, the input, what came on standard output and
// standard error beside what was wanted (when given), and how it ended; control characters
// made visible.
inline std::string run_report(const std::string &program, const std::string &input,
                              const Finished &run, const Wanted *wanted = nullptr)
{
    std::string command;
    for (const std::string &word : program_command(program))
        command += (command.empty() ? "" : " ") + word;
    auto quoted = [](const std::string &text, std::size_t at_most = 1000) {
        return "\"" + visible(text, at_most) + "\"\n";
    };
    std::string report = "program: " + command + "\ninput:   " + quoted(input, 300);
    report += "stdout:  " + quoted(run.out);
    if (wanted != nullptr)
        report += "wanted:  " + quoted(wanted->out);
    report += "stderr:  " + quoted(run.err);
    if (wanted != nullptr)
        report += "wanted:  " + quoted(wanted->err);
    report += "ended:   " + describe(run.exit);
    if (wanted != nullptr) {
        Exit ending;
        ending.status = wanted->signal == 0 ? wanted->status : -1;
        ending.signal = wanted->signal;
        report += ", wanted " + describe(ending);
    }
    return report;
}

// Whether the run gave exactly what was wanted; when not, the whole run.
inline testing::AssertionResult gave(const std::string &program, const std::string &input,
                                     const Finished &run, const Wanted &wanted)
{
    bool ended_as_wanted = !run.exit.timed_out && run.exit.signal == wanted.signal &&
                           (wanted.signal != 0 || run.exit.status == wanted.status);
    if (run.out == wanted.out && run.err == wanted.err && ended_as_wanted)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\n" << run_report(program, input, run, &wanted);
}
