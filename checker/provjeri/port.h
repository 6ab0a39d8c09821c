#pragma once

// The platform's own types that the process layer (spawn.h) names, and nothing else: every
// platform #if of the layer's interface is here.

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
