#pragma once

// The compilers provjeri builds a learner's source with: which one it finds, what kind it is, and
// the command each kind takes. Apart from build.cpp, which runs the command, so that how it is run
// and what is run can change each without the other.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace provjeri {

// The two families of command lines: GCC's, which Clang and MinGW-w64 take too, and Visual
// Studio's, cl's (and clang-cl's).
enum class CompilerKind { gcc, msvc };

struct Compiler {
    std::vector<std::string> command; // the program, and any words given with it
    CompilerKind kind = CompilerKind::gcc;
};

// Where the search looks, given so that a test can stand in for the PATH and the environment.
struct CompilerSearch {
    bool windows;                                          // Windows's order, and names in .exe
    std::function<std::string(const std::string &)> find;  // a program's full path, or empty
    std::function<std::string(const std::string &)> value; // an environment variable, or empty
};

// This system's: its own order, its PATH, its environment.
CompilerSearch this_system();

// The first compiler found for a C or a C++ source. Elsewhere: c++, g++, clang++ (cc, gcc, clang
// for C) on the PATH. On Windows: the same, which finds MinGW-w64's g++, then Visual Studio's cl
// when provjeri runs in a Developer Command Prompt (VCINSTALLDIR set, cl on the PATH), for both.
std::optional<Compiler> find_compiler(bool c, const CompilerSearch &search);

// What kind of compiler `command` (--compiler, split at spaces) is: cl, cl.exe, clang-cl by its
// name, GCC's kind by the names of that family (g++, gcc, c++, cc, clang, clang++, with a target
// before them or a version after), and any other name by asking it (`CMD --version`: cl says
// "Microsoft" in its banner).
CompilerKind compiler_kind(const std::vector<std::string> &command);

struct CompileJob {
    std::string source;         // as the compiler should be given it
    bool c = false;             // a C source
    bool tell_language = false; // say which language the source is in (its name may not)
    std::string compat;         // the compatibility folder (include/, lib/libconio.a), or empty
    std::string output;         // the program to make
    std::string object_dir;     // where cl may leave its object file: never the learner's folder
    // Not empty: GCC's kind compiles alone into this object file, and link_command links it.
    std::string object;
};

// The whole command for `job`: optimised, the usual warnings, the compiler's own language
// standard and no floating-point flags, so that a learner's float arithmetic is what it is
// anywhere; the compatibility folder's header included before the source's first line. GCC's
// kind: -O2 -Wall SOURCE -o OUT (-x LANGUAGE around the source when it is told, -lm for C); cl:
// /nologo /O2 /W3 /EHsc SOURCE /Fe:OUT (/TC for C, /TP for C++ when it is told).
std::vector<std::string> compile_command(const Compiler &compiler, const CompileJob &job);

// GCC's kind: the link of `job.object` into `job.output`, with the libraries compile_command
// would have linked.
std::vector<std::string> link_command(const Compiler &compiler, const CompileJob &job);

// What the compiler said, less what it always says: cl names each source it compiles.
std::string compiler_messages(CompilerKind kind, const std::string &output,
                              const std::string &source);

// Why a source cannot be built when no compiler is found, with the ways on: on Windows installing
// MinGW-w64, using cl, or building in the IDE and checking `file`'s program (moje\circle.exe).
std::string no_compiler(bool c, const std::string &file, bool windows);

// A file's or a program's name in lower case, as Windows compares names (CL.EXE is cl.exe).
std::string lower(std::string text);

} // namespace provjeri
