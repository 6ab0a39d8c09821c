#pragma once

#include "process.h"

#include <string>
#include <vector>

// Where the programs under test are. By default this build's own bin/ folder; the environment
// can point the same tests at another build (the test presets of the legs do):
//   PROGRAMS_DIR       the folder holding the programs
//   PROGRAMS_LAUNCHER  a command to run them with, split at spaces (for example "wine")
//   PROGRAMS_PLATFORM  "windows" for Windows programs: names end in ".exe", and a line break
//                      reaches standard output and standard error as "\r\n"
//   PROGRAMS_CC        a C compiler for more programs like them (the Windows checker's tests
//                      cross-build their hostile programs with it)

// The programs the build makes, in the order of the build.
std::vector<std::string> built_programs();

// The command that runs the named program.
std::vector<std::string> program_command(const std::string &name);

// The named program as a child with pipes for its standard streams.
Child program(const std::string &name);

// The path of the named program, without a launcher.
std::string program_path(const std::string &name);

// True when the programs under test are Windows programs.
bool windows_programs();

// Why a library preloaded into the named program would not take effect there (a launcher, a
// static program, another architecture); empty when it would.
std::string why_not_preloadable(const std::string &name);

// Whether these tests, and the programs of their own build, run under AddressSanitizer.
bool sanitized();

// A program's name as it may stand in a test's name: "keys-while" gives "keys_while".
std::string identifier(const std::string &name);

// Text as the programs under test write it: "\n" becomes "\r\n" for Windows programs.
std::string as_written(const std::string &text);

// The environment variable `name`, or `fallback` when it is unset or empty.
std::string setting(const char *name, const std::string &fallback = "");
