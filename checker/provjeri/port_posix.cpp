// The port layer's calls where there are POSIX threads.
#include "checker/provjeri/port.h"

#include <algorithm>
#include <sched.h>
#include <thread>
#include <vector>

namespace provjeri::port {

void on_threads(unsigned threads, const std::function<void()> &work)
{
    std::vector<std::thread> started;
    for (unsigned t = 1; t < threads; ++t)
        started.emplace_back(work);
    work();
    for (std::thread &thread : started)
        thread.join();
}

unsigned processor_count()
{
    // The processors it may use (taskset, a container's cpuset), not all the machine has.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    return std::max(1U, std::thread::hardware_concurrency());
}

} // namespace provjeri::port
