// What the build makes: programs that start without the C++ runtime, and the fifteen programs the
// README lists.
#include "process.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string &list, char separator)
{
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, separator);)
        if (!item.empty())
            items.push_back(item);
    return items;
}

// The last word of every line a tool prints, for a tool found where CMake found it.
std::vector<std::string> last_words(const std::vector<std::string> &command)
{
    Finished run = run_process({.command = command});
    EXPECT_EQ(0, run.exit.status) << command[0] << ": " << describe(run.exit) << "\n" << run.err;
    std::vector<std::string> words;
    for (const std::string &line : split(run.out, '\n'))
        words.push_back(line.substr(line.find_last_of(' ') + 1));
    return words;
}

// The C++ runtime takes as long to load as the rest of a program's start-up, and the programs use
// nothing of it.
TEST(Runtime, NoProgramLoadsTheCxxRuntime)
{
    if (sanitized())
        GTEST_SKIP() << "the sanitizers' runtime needs the C++ runtime";
    for (const std::string &program : built_programs()) {
        // "0x...1 (NEEDED)  Shared library: [libc.so.6]"
        for (const std::string &library : last_words({READELF, "-d", program_path(program)})) {
            bool runtime =
                library.rfind("[libstdc++", 0) == 0 || library.rfind("[libgcc_s", 0) == 0;
            EXPECT_FALSE(runtime) << program << " loads " << library;
        }
    }
}

// What would pull the runtime back in: unwinding (guard objects around calls that may be
// cancellation points, when exceptions are on), exception support, or the heap of operator new.
TEST(Runtime, ConsoleLayerNeedsNoUnwinderAndNoHeap)
{
    if (sanitized())
        GTEST_SKIP() << "the sanitizers' runtime needs the C++ runtime";
    for (const std::string &file : split(CONSOLE_OBJECTS, ',')) {
        // "                 U fflush"
        for (const std::string &symbol : last_words({NM, "--undefined-only", file})) {
            bool runtime = symbol == "__gxx_personality_v0" || symbol == "_Unwind_Resume" ||
                           symbol.rfind("__cxa_", 0) == 0 ||
                           symbol.rfind("_Znw", 0) == 0 || // operator new
                           symbol.rfind("_Zna", 0) == 0;   // operator new[]
            EXPECT_FALSE(runtime) << file << " needs " << symbol;
        }
    }
}

// A learner's program links the compatibility library beside functions of its own, whatever
// their names (a clear_screen, a read_key), in C and in C++: the library defines nothing that
// the program sees but the Windows calls it provides.
TEST(Compatibility, LibraryDefinesOnlyTheWindowsCalls)
{
    // "0000000000000000 W _getch", after the member's name ("conio.o:").
    std::set<std::string> defined;
    for (const std::string &symbol :
         last_words({NM, "--defined-only", "--extern-only", COMPAT_LIBRARY}))
        if (!symbol.ends_with(":"))
            defined.insert(symbol);
    const std::set<std::string> provided = {
        "_getch", "getch",   "_getche",  "getche",   "_kbhit",   "kbhit",          "_putch",
        "putch",  "scanf_s", "fscanf_s", "sscanf_s", "printf_s", "provjeri_system"};
    EXPECT_EQ(defined, provided);
}

// The programs are built as the distributions build theirs: position-independent, with their
// relocations resolved at start-up and then made read-only.
TEST(Hardening, ProgramsArePieWithFullRelro)
{
    for (const std::string &program : built_programs()) {
        Finished header = run_process({.command = {READELF, "-hdlW", program_path(program)}});
        ASSERT_EQ(0, header.exit.status) << describe(header.exit) << "\n" << header.err;
        // "Type:  DYN (Position-Independent Executable file)", "(FLAGS_1)  Flags: NOW PIE"
        EXPECT_NE(std::string::npos, header.out.find("Position-Independent Executable"))
            << program << " is not a PIE";
        EXPECT_NE(std::string::npos, header.out.find("BIND_NOW")) << program << " binds lazily";
        EXPECT_NE(std::string::npos, header.out.find("GNU_RELRO"))
            << program << " has no read-only relocations";
    }
}

// With _FORTIFY_SOURCE the C library checks the bounds of what printf writes.
TEST(Hardening, PrintingCallsTheFortifiedPrintf)
{
    if (sanitized())
        GTEST_SKIP() << "the sanitizers' build is not fortified: they check more";
    // "                 U __printf_chk@GLIBC_2.3.4"
    std::vector<std::string> symbols = last_words({NM, "-D", program_path("count-loop")});
    EXPECT_TRUE(std::any_of(symbols.begin(), symbols.end(), [](const std::string &symbol) {
        return symbol.rfind("__printf_chk@", 0) == 0;
    })) << "count-loop does not call __printf_chk";
}

// The README's table of programs is written by hand; it must name the programs the build makes.
TEST(Readme, ListsTheProgramsTheBuildMakes)
{
    std::ifstream readme(README);
    ASSERT_TRUE(readme) << README;
    std::vector<std::string> listed;
    bool in_table = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| program |", 0) == 0) {
            in_table = true;
            continue;
        }
        if (in_table && line.rfind("|", 0) != 0)
            break;
        if (in_table && line.rfind("|---", 0) != 0)
            listed.push_back(line.substr(2, line.find(" |", 2) - 2));
    }
    std::vector<std::string> built = built_programs();
    std::sort(listed.begin(), listed.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(15u, built.size());
    EXPECT_EQ(built, listed);
}

} // namespace
