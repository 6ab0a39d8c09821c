/*
 * Works out which programs the tests run and how they are started, from environment variables and
 * defaults fixed at build time. A name gets its folder and ending in program_path, any launcher's
 * words in front of it in program_command, and becomes a Child in program. A separate check reads
 * ELF headers to say whether LD_PRELOAD can take effect. Nothing is kept between calls, so a
 * changed variable counts from the next call.
 */
#include "programs.h"
#include "texts.h"

#include <cstdlib>
#include <elf.h>
#include <fstream>
#include <link.h> // ElfW
#include <sstream>

std::string setting(const char *name, const std::string &fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::vector<std::string> built_programs()
{
    std::vector<std::string> names;
    std::istringstream list(PROGRAMS);
    // An empty list gives no names, and a comma at the very end adds none: "a,b," gives a and b.
    for (std::string name; std::getline(list, name, ',');)
        names.push_back(name);
    return names;
}

bool windows_programs()
{
    return setting("PROGRAMS_PLATFORM") == "windows";
}

std::string program_path(const std::string &name)
{
    return setting("PROGRAMS_DIR", PROGRAMS_BUILD_DIR) + "/" + name +
           (windows_programs() ? ".exe" : "");
}

std::vector<std::string> program_command(const std::string &name)
{
    std::vector<std::string> command;
    std::istringstream launcher(setting("PROGRAMS_LAUNCHER"));
    // Splitting knows no quotes, so a launcher's path cannot hold a blank. Without a launcher the
    // command is the path alone.
    for (std::string word; launcher >> word;)
        command.push_back(word);
    command.push_back(program_path(name));
    return command;
}

Child program(const std::string &name)
{
    return {.command = program_command(name)};
}

namespace {

// Whether the ELF file at `path` asks for a dynamic loader, and for which class and machine.
struct Elf {
    bool read = false;
    unsigned char elf_class = 0;
    unsigned machine = 0;
    bool dynamic = false;
};

Elf elf_of(const std::string &path)
{
    Elf elf;
    std::ifstream file(path, std::ios::binary);
    ElfW(Ehdr) header = {};
    if (!file.read(reinterpret_cast<char *>(&header), sizeof header) ||
        std::string(reinterpret_cast<char *>(header.e_ident), SELFMAG) != ELFMAG)
        return elf;
    elf.read = true;
    elf.elf_class = header.e_ident[EI_CLASS];
    elf.machine = header.e_machine;
    // The program headers are read only where their layout is this machine's own.
    if (elf.elf_class != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32))
        return elf;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment = {};
        // Steps by the file's own entry size: with the table at 64 and entries of 56 bytes, the
        // third is at 64 + 2 * 56 = 176.
        file.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
        if (file.read(reinterpret_cast<char *>(&segment), sizeof segment) &&
            segment.p_type == PT_INTERP)
            elf.dynamic = true;
    }
    return elf;
}

} // namespace

std::string why_not_preloadable(const std::string &name)
{
    if (!setting("PROGRAMS_LAUNCHER").empty())
        return "the programs run under a launcher";
    if (windows_programs())
        return "the programs are Windows programs";
    // The dynamic loader, which reads LD_PRELOAD, runs only for a program that names one, and
    // loads only libraries of the program's own class and machine.
    Elf ours = elf_of("/proc/self/exe");
    Elf theirs = elf_of(program_path(name));
    // For a program of another class, dynamic is false without having been looked at, so this test
    // must come before the one for static programs. A file that is missing or not ELF ends here
    // too.
    if (!theirs.read || theirs.elf_class != ours.elf_class || theirs.machine != ours.machine)
        return "the programs are built for another machine";
    if (!theirs.dynamic)
        return "the programs are static";
    return "";
}

bool sanitized()
{
#ifdef __SANITIZE_ADDRESS__
    return true;
#else
    return false;
#endif
}

std::string identifier(const std::string &name)
{
    std::string id;
    for (char c : name)
        id += c == '-' ? '_' : c;
    return id;
}

std::string as_written(const std::string &text)
{
    return windows_programs() ? text::crlf(text) : text;
}
