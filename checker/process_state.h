#pragma once

// Linux only: what /proc says of a process, for the checker and the tests alike.

#include <fstream>
#include <string>
#include <sys/types.h>

// The state letter of /proc/PID/stat: 'S' while asleep, blocked in a call, 'T' stopped, 'Z' ended
// but not yet waited for; '?' when it has gone.
inline char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may hold spaces and parentheses itself: the state follows the last.
    std::size_t name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}
