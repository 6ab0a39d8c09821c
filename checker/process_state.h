#pragma once

// Linux only: what /proc says of a process, for the checker and the tests alike.

#include <fstream>
#include <string>
#include <sys/syscall.h>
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

// Whether a process asleep in a call sleeps for time to pass (sleep, usleep, nanosleep) rather
// than waiting for something to read, from the call /proc/PID/syscall names; false when running,
// gone, or not to be asked. The numbers are compared as this build's headers give them: where
// the checker itself runs under an emulator of another machine (qemu-user), /proc has the host's
// numbers, and a sleep is not seen.
inline bool sleeps_for_time(pid_t pid)
{
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(call >> number))
        return false;
#ifdef SYS_nanosleep
    if (number == SYS_nanosleep)
        return true;
#endif
    return number == SYS_clock_nanosleep;
}
