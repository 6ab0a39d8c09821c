#pragma once

// The platform's own types that the process layer (spawn.h) names, and the few calls that only
// the platform has (its threads, its processor count): every platform #if of the layer's
// interface is here. port_posix.cpp and port_windows.cpp implement the calls.

#include <functional>

#ifdef _WIN32
namespace provjeri {
using Descriptor = void *;       // a HANDLE
using ProcessId = unsigned long; // a DWORD
inline Descriptor const no_descriptor = nullptr;
} // namespace provjeri
#else
namespace provjeri {
using Descriptor = int; // a file descriptor
using ProcessId = int;  // a pid_t, as this process's PID namespace numbers it
constexpr Descriptor no_descriptor = -1;
} // namespace provjeri
#endif

namespace provjeri::port {

// Calls `work` on `threads` threads at once (this one among them), and returns when all are done.
void on_threads(unsigned threads, const std::function<void()> &work);

// The number of processors this process may run on.
unsigned processor_count();

} // namespace provjeri::port
