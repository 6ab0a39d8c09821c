#pragma once

// The case files of cases/ as they were when the build was configured, so that a program can
// carry them: each file's name ("circle.txt") and its text, in the order of their names.

#include <string>
#include <utility>
#include <vector>

const std::vector<std::pair<std::string, std::string>> &builtin_case_files();
