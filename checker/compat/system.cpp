// system() as a Windows console's cmd runs the commands learners give it: the console's own
// commands here, in the program, and anything else in the shell.
#include "provjeri_compat.h"
// This file calls the C library's own system.
#undef system

#include "console/output.h"
#include "console/terminal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

const char *skip_blanks(const char *text)
{
    while (blank(*text))
        ++text;
    return text;
}

// Whether `text` begins with the word `word` (lower case) in any letter case, followed by a
// blank, a '>' or the end; `rest` is then what follows it.
bool starts_with_word(const char *text, const char *word, const char *&rest)
{
    std::size_t n = std::strlen(word);
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] == '\0' || std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    if (text[n] != '\0' && !blank(text[n]) && text[n] != '>')
        return false;
    rest = text + n;
    return true;
}

// Nothing but blanks to the end, or to a line break: a source may write "cls\n".
bool at_end(const char *text)
{
    text = skip_blanks(text);
    return *text == '\0' || std::strcmp(text, "\n") == 0 || std::strcmp(text, "\r\n") == 0;
}

// Whether `text` is nothing but an output redirection to nul (">nul", "> NUL"); false for
// nothing at all.
bool to_nul(const char *text)
{
    text = skip_blanks(text);
    if (*text != '>')
        return false;
    const char *rest = nullptr;
    return starts_with_word(skip_blanks(text + 1), "nul", rest) && at_end(rest);
}

enum class Command { cls, pause, quiet_pause, nothing, shell };

Command command_of(const char *command)
{
    const char *text = skip_blanks(command);
    const char *rest = nullptr;
    if (starts_with_word(text, "cls", rest))
        return at_end(rest) ? Command::cls : to_nul(rest) ? Command::nothing : Command::shell;
    if (starts_with_word(text, "pause", rest))
        return at_end(rest) ? Command::pause : to_nul(rest) ? Command::quiet_pause : Command::shell;
    // "color 0A" sets the console's colours, "title Izbornik" its window's title: nothing that
    // a terminal here shows, and nothing the exercises look at.
    if (starts_with_word(text, "color", rest) || starts_with_word(text, "title", rest))
        return Command::nothing;
    return Command::shell;
}

} // namespace

extern "C" int provjeri_system(const char *command)
{
    if (command == nullptr)
        return std::system(command);
    switch (command_of(command)) {
    case Command::cls:
        clear_screen();
        return 0;
    case Command::pause:
        // After what the program printed, in the same write: a screen seen between the two
        // would be one a Windows console never shows.
        std::fputs("Press any key to continue . . . ", stdout);
        wait_for_key();
        std::fputs("\n", stdout);
        flush_output_or_exit();
        return 0;
    case Command::quiet_pause:
        wait_for_key();
        return 0;
    case Command::nothing:
        return 0;
    case Command::shell:
        break;
    }
    // What the program printed comes first, as on a Windows console; and the command may read
    // the terminal: in line mode, as the program's own reads would.
    flush_output_or_exit();
    stop_key_polls();
    return std::system(command);
}
