// The port layer's calls on Windows, whose MinGW C++ runtime has no std::thread.
#include "checker/provjeri/port.h"

#include <algorithm>
#include <vector>
#include <windows.h>

namespace provjeri::port {

namespace {

// The thread's entry point: CreateThread hands over one untyped pointer, which is turned back here
// into the caller's function object.
DWORD WINAPI call(void *argument)
{
    (*static_cast<const std::function<void()> *>(argument))();
    return 0;
}

} // namespace

void on_threads(unsigned threads, const std::function<void()> &work)
{
    std::vector<HANDLE> started;
    for (unsigned t = 1; t < threads; ++t)
        if (HANDLE h = CreateThread(nullptr, 0, call, const_cast<std::function<void()> *>(&work), 0,
                                    nullptr))
            started.push_back(h);
    work();
    // Each thread holds only the address of the caller's `work`, so all must end before this
    // returns. A thread that could not be started has no handle here.
    for (HANDLE h : started) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
}

unsigned processor_count()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

} // namespace provjeri::port
