#pragma once

// From the paths given on the command line to programs ready to run: which file is which
// exercise's solution, and sources compiled into a scratch folder.

#include "checker/provjeri/compiler.h"
#include "checker/provjeri/report.h"
#include "checker/provjeri/run.h"

#include <chrono>
#include <string>
#include <vector>

namespace provjeri {

// One solution as given: a file, and the exercise it is for.
struct Solution {
    std::string exercise; // "circle"
    std::string file;     // as given: "ana/circle.cpp"
    enum class Kind {
        cpp,     // a C++ source: .cpp, .cc, .cxx
        c,       // a C source: .c
        program, // a program: no extension, or .exe
    } kind = Kind::program;
};

struct Found {
    std::vector<Solution> solutions; // in the order given, a folder's files by name
    std::vector<LeftOut> left_out;   // files and folders not checked
    // Files whose name is their exercise's in another letter case: "Circle.cpp is circle".
    std::vector<std::string> matched_by_case;
};

// The solutions that `paths` name. A path is a source, a program or a folder of them; a file's
// exercise is its name without the extension, or NAME in NAME=FILE, whatever its letter case
// (Circle.cpp is circle). `exercises` are the names that count: any other file is left out,
// with the nearest names, if any is near, and the EXERCISE=FILE to give it as, quoted for a
// shell; never matched to one. Within a folder a source goes before a program of the same name
// (most likely built from it); any other second solution of one exercise is left out too, and
// so is each folder inside it, said to be "a folder inside `inside`, not looked into".
Found find_solutions(const std::vector<std::string> &paths,
                     const std::vector<std::string> &exercises,
                     const std::string &inside = "the folder given");

// What a report says once of the files matched whatever their letter case, or empty for none:
// "exercise names are matched whatever their letter case: Circle.cpp is circle, ...".
std::string letter_case_note(const std::vector<std::string> &matched);

// `word` as a shell reads it back: as it is when it holds nothing a shell would take apart,
// otherwise in single quotes ("'moja zadaca/krug.cpp'").
std::string shell_word(const std::string &word);

// How sources are built.
struct BuildSettings {
    // --compiler split at spaces; empty: the first found (find_compiler). Given, it builds C
    // sources too, told they are C.
    std::vector<std::string> compiler;
    CompilerKind compiler_kind = CompilerKind::gcc; // of the given compiler: compiler_kind()
    // The compatibility folder (include/conio.h and provjeri_compat.h, lib/libconio.a), or
    // empty: nothing added.
    std::string compat;
    std::string scratch;            // the folder the programs are built into; it must exist
    std::chrono::seconds limit{60}; // a compiler still running then is stopped
};

// A solution made ready to run, or why it could not be.
struct Built {
    Program program;
    std::string error;    // not empty: not built; the compiler's first lines (bounded)
    bool trouble = false; // not built for the checker's own trouble (`error` says which)
    std::string warnings; // what the compiler said of a source it built (bounded), if anything
    // Hints for each case that fails, from what the compiler said of a source it built: its
    // warnings that may explain a failure, at their line of the source ("the compiler warned at
    // line 8, `if (broj = 1)`: ..."), and void main.
    std::vector<std::string> case_hints;
    std::chrono::milliseconds compiler_cpu{0}; // the processor time the compiler used
};

// Builds one solution (a program is taken as it is), into a folder of `settings.scratch` named
// by `label` ("circle", or "ana/circle" in class mode). Safe to call from several threads.
Built build(const Solution &solution, const std::string &label, const BuildSettings &settings,
            const std::vector<std::string> &launcher);

// Gives every failed case of `result` the hints the compiler's words gave `built`.
void add_case_hints(ExerciseResult &result, const Built &built);

// The compatibility folder of this provjeri: lib/provjeri/compat beside its bin/ folder, in the
// build tree and installed alike. Empty on Windows, where nothing is added, or when it is not
// there.
std::string compat_folder();

// The folder of commands that system() should find first (cls, pause), or empty.
std::string compat_commands(const std::string &compat);

} // namespace provjeri
