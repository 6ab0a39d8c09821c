/*
 * Picks the compiler for a source, writes the command lines it takes, and trims or words what the
 * user is then told. A Compiler's kind decides the shape of its command; find_compiler sets it
 * while searching, and compiler_kind works it out for a command given by name. GCC's kind can
 * build in one step or in two, compile_command with an object name and then link_command on the
 * same job; both ways finish in gcc_link, so the libraries agree. Only compiler_kind may start a
 * program.
 */
#include "checker/provjeri/compiler.h"

#include "checker/provjeri/tool.h"

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace provjeri {

std::string lower(std::string text)
{
    // tolower is undefined for a negative value other than EOF, which a plain char above 127 can
    // be; hence the cast.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace {

// "C:\MinGW\bin\x86_64-w64-mingw32-g++.exe" gives "x86_64-w64-mingw32-g++".
std::string program_name(const std::string &path)
{
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name is kept
    // whole.
    std::string name = lower(path.substr(path.find_last_of("/\\") + 1));
    if (name.size() > 4 && name.ends_with(".exe"))
        name.resize(name.size() - 4);
    return name;
}

// `command` with the libraries of GCC's kind and its output.
std::vector<std::string> gcc_link(std::vector<std::string> command, const CompileJob &job)
{
    // The libraries go after the source or object already in `command`: a linker takes from an
    // archive only what the files before it still need.
    if (!job.compat.empty())
        command.push_back(job.compat + "/lib/libconio.a");
    if (job.c)
        command.push_back("-lm");
    command.insert(command.end(), {"-o", job.output});
    return command;
}

} // namespace

CompilerSearch this_system()
{
    // getenv gives null for an unset variable, which a std::string must not be built from; unset
    // and empty thus look the same to the search.
    return {windows_host, find_on_path, [](const std::string &name) {
                const char *value = std::getenv(name.c_str());
                return std::string(value != nullptr ? value : "");
            }};
}

std::optional<Compiler> find_compiler(bool c, const CompilerSearch &search)
{
    const char *const cpp[] = {"c++", "g++", "clang++"};
    const char *const cc[] = {"cc", "gcc", "clang"};
    std::string suffix = search.windows ? ".exe" : "";
    // The order is the preference: the first name found wins, and it is not run to see what it is.
    for (const char *name : c ? cc : cpp) {
        std::string path = search.find(name + suffix);
        if (!path.empty())
            return Compiler{{path}, CompilerKind::gcc};
    }
    // A Developer Command Prompt sets VCINSTALLDIR and puts its cl first on the PATH; a cl found
    // without it would lack the include and library folders that the prompt sets.
    if (search.windows && !search.value("VCINSTALLDIR").empty()) {
        std::string path = search.find("cl.exe");
        if (!path.empty())
            return Compiler{{path}, CompilerKind::msvc};
    }
    return std::nullopt;
}

CompilerKind compiler_kind(const std::vector<std::string> &command)
{
    std::string name = program_name(command.at(0));
    // Tested before the cuts below, which would shorten clang-cl to "cl", a name the GCC list does
    // not have.
    if (name == "cl" || name == "clang-cl")
        return CompilerKind::msvc;
    // A version after the name (g++-12), a target before it (x86_64-w64-mingw32-g++).
    std::size_t dash = name.find_last_of('-');
    // "g++-12" has only digits and dots after its last dash and becomes "g++";
    // "x86_64-w64-mingw32-g++" keeps its ending, and the next cut leaves "g++".
    if (dash != std::string::npos && dash + 1 < name.size() &&
        name.find_first_not_of("0123456789.", dash + 1) == std::string::npos)
        name.resize(dash);
    name = name.substr(name.find_last_of('-') + 1);
    for (const char *gcc_family : {"g++", "gcc", "c++", "cc", "clang", "clang++"})
        if (name == gcc_family)
            return CompilerKind::gcc;
    std::vector<std::string> asked = command;
    asked.push_back("--version");
    ToolRun run = run_tool(asked, std::chrono::seconds(10), 4096);
    // Output without the word, even empty output, counts as GCC's kind.
    return run.output.find("Microsoft") != std::string::npos ? CompilerKind::msvc
                                                             : CompilerKind::gcc;
}

std::vector<std::string> compile_command(const Compiler &compiler, const CompileJob &job)
{
    std::vector<std::string> command = compiler.command;
    if (compiler.kind == CompilerKind::msvc) {
        command.insert(command.end(), {"/nologo", "/O2", "/W3", "/EHsc"});
        if (job.c)
            command.push_back("/TC");
        else if (job.tell_language)
            command.push_back("/TP");
        if (!job.compat.empty())
            command.insert(command.end(), {"/I", job.compat + "/include", "/FI",
                                           job.compat + "/include/provjeri_compat.h"});
        command.push_back(job.source);
        if (!job.compat.empty())
            command.push_back(job.compat + "/lib/libconio.a");
        // Without /Fo the object lands in the folder provjeri runs in, where two learners'
        // circle.obj of a class would meet.
        command.insert(command.end(), {"/Fo:" + job.object_dir + "/", "/Fe:" + job.output});
        return command;
    }
    command.insert(command.end(), {"-O2", "-Wall"});
    // The Windows calls and headers, and system() as cmd runs it, declared before the source's
    // first line.
    if (!job.compat.empty())
        command.insert(command.end(), {"-I", job.compat + "/include", "-include",
                                       job.compat + "/include/provjeri_compat.h"});
    // -x holds for every file after it, so "-x none" goes back to judging by suffix; otherwise
    // libconio.a would be read as source.
    if (job.tell_language)
        command.insert(command.end(), {"-x", job.c ? "c" : "c++", job.source, "-x", "none"});
    else
        command.push_back(job.source);
    // Nothing is linked here, so the libraries are left to link_command.
    if (!job.object.empty()) {
        command.insert(command.end(), {"-c", "-o", job.object});
        return command;
    }
    return gcc_link(command, job);
}

std::vector<std::string> link_command(const Compiler &compiler, const CompileJob &job)
{
    std::vector<std::string> command = compiler.command;
    command.push_back(job.object);
    return gcc_link(command, job);
}

std::string compiler_messages(CompilerKind kind, const std::string &output,
                              const std::string &source)
{
    if (kind != CompilerKind::msvc)
        return output;
    std::string name = source.substr(source.find_last_of("/\\") + 1);
    std::size_t end = output.find('\n');
    std::string first = output.substr(0, end);
    // cl ends its lines in "\r\n"; with the "\r" left on, the name would never match.
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    if (first != name)
        return output;
    // For moje/circle.c, "circle.c\r\ncircle.c(3): ..." loses its first line; the name alone gives
    // an empty text.
    return end == std::string::npos ? "" : output.substr(end + 1);
}

std::string no_compiler(bool c, const std::string &file, bool windows)
{
    std::string language = c ? "C" : "C++";
    if (!windows)
        return c ? "no C compiler on the PATH (cc, gcc, clang); --compiler CMD names one\n"
                 : "no C++ compiler on the PATH (c++, g++, clang++); --compiler CMD names one\n";
    // "moje\circle.cpp" gives "moje\circle.exe"; a name without a dot just gains ".exe".
    std::string program = file.substr(0, file.find_last_of('.')) + ".exe";
    return "no " + language +
           " compiler found: neither MinGW-w64's g++ on the PATH nor Visual Studio's cl (in a "
           "Developer Command Prompt). Two ways on:\n"
           "  install MinGW-w64 (with MSYS2, or a package manager such as winget, Chocolatey or "
           "Scoop) and put its bin folder on the PATH, or run provjeri from a Developer Command "
           "Prompt;\n"
           "  or build the program in your IDE and check the .exe itself: provjeri.exe " +
           program + "\n";
}

} // namespace provjeri
