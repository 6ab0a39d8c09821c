#pragma once

// What the checker's tests write as programs and read back as files.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A shell script of `body`: a learner's program, a reference or a compiler, for provjeri to run.
inline std::string script(const std::string &body)
{
    return "#!/bin/sh\n" + body + "\n";
}

// The lines of `text`, without their line breaks.
inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The whole of the file at `path`, or empty when it cannot be read.
inline std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
