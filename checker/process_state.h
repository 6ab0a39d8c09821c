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

// The number of the call a process is asleep in, from /proc/PID/syscall; -1 when running, gone,
// or not to be asked. The numbers are this build's headers': where the checker itself runs under
// an emulator of another machine (qemu-user), /proc has the host's numbers, and the questions
// below about a call are answered no.
inline long current_call(pid_t pid)
{
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return call >> number ? number : -1;
}

// Whether the call a process is asleep in (current_call) sleeps for time to pass (sleep, usleep,
// nanosleep) rather than waiting for something to read.
inline bool sleeps_for_time(long number)
{
#ifdef SYS_nanosleep
    if (number == SYS_nanosleep)
        return true;
#endif
#ifdef SYS_clock_nanosleep_time64
    // A 32-bit program's C library with 64-bit time sleeps in this one.
    if (number == SYS_clock_nanosleep_time64)
        return true;
#endif
    return number == SYS_clock_nanosleep;
}

// Whether the call a process is asleep in (current_call) is one it only passes through: writing
// to its terminal, changing its modes or opening it, which a loaded machine can make it wait in
// for a moment. Such a program is at work between its waits (a key poll's loop), not waiting for
// what is typed.
inline bool passing_through(long number)
{
#ifdef SYS_open
    if (number == SYS_open)
        return true;
#endif
    return number == SYS_write || number == SYS_writev || number == SYS_ioctl ||
           number == SYS_openat || number == SYS_close;
}
