/*
 * Turns a program's name into the command that starts it, using environment settings read afresh
 * at each call, so a changed PROGRAMS_LAUNCHER applies from the next start.
 */
#include "programs.h"

#include <cstdlib>
#include <sstream>

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
std::string setting(const char *name, const std::string &fallback = "")
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

} // namespace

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
    // Splits at whitespace and ignores quoting, so no launcher word can contain a blank; without a
    // launcher the program's path stands alone.
    std::istringstream launcher(setting("PROGRAMS_LAUNCHER"));
    for (std::string word; launcher >> word;)
        command.push_back(word);
    command.push_back(program_path(name));
    return command;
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
    if (!windows_programs())
        return text;
    std::string written;
    for (char c : text) {
        // "5\n" becomes "5\r\n"; a "\r" already in the text stays, giving two.
        if (c == '\n')
            written += '\r';
        written += c;
    }
    return written;
}
