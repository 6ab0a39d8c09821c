// case-dump: the exercise-level text cases of the built-in case files, for bench/floor to run:
// for each case whose input is text and whose output goes to a pipe, its program's name, its
// input (made whole), its standard output and error, and its exit status, each field as its length
// in decimal, a line break, then its bytes.
#include "builtin.h"
#include "cases.h"

#include <cstdio>
#include <string>

namespace {

void field(const std::string &bytes)
{
    std::printf("%zu\n", bytes.size());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

} // namespace

int main()
{
    for (const auto &[file, text] : builtin_case_files()) {
        cases::Exercise exercise = cases::parse(text, file);
        for (const cases::TextCase &one : exercise.text) {
            if (one.level != cases::Level::exercise || one.in != cases::Input::text ||
                one.out != cases::Output::pipe || one.signal != 0)
                continue;
            field(exercise.program);
            field(one.typed.whole());
            field(one.output);
            field(one.error);
            field(std::to_string(one.status));
        }
    }
    return std::ferror(stdout) ? 1 : 0;
}
