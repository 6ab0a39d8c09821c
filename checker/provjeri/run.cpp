// What running cases is the same for on every platform: the default limits, the pool of jobs,
// and the rule that says whether a screen step went as its case said.
#include "checker/provjeri/run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace provjeri {

std::chrono::milliseconds default_cpu_limit(bool launcher)
{
    return launcher ? std::chrono::milliseconds(30'000) : std::chrono::milliseconds(5'000);
}

// Three times the processor time and 2 s more: a busy program reaches its processor limit first
// even when it gets only a third of a processor (a class at -j the number of cores beside other
// work), and the 2 s cover a cold start (loading, page faults, Wine's server) that a loaded
// machine makes slow. Only a program that waits or sleeps gets there.
std::chrono::milliseconds wall_limit_for(std::chrono::milliseconds cpu)
{
    return 3 * cpu + std::chrono::seconds(2);
}

void limit_case(Limits &limits, std::chrono::milliseconds cpu)
{
    limits.cpu = cpu;
    limits.wall = wall_limit_for(cpu);
}

std::chrono::milliseconds step_limit(const Limits &limits)
{
    return limits.cpu_limit();
}

void for_each_index(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &work)
{
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < count;)
            work(i);
    };
    port::on_threads(static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1U), count)),
                     worker);
}

unsigned processors()
{
    return port::processor_count();
}

bool step_as_said(const cases::Step &step, const StepSeen &seen)
{
    if (seen.rows != step.rows || seen.cursor_row != step.cursor_row ||
        seen.cursor_column != step.cursor_column || seen.drawn_after)
        return false;
    switch (step.then) {
    case cases::Then::ends:
        return seen.doing == StepSeen::Doing::ended;
    case cases::Then::waits_for_key:
        return seen.doing == StepSeen::Doing::key_wait;
    case cases::Then::reads_line:
        return seen.doing == StepSeen::Doing::line_wait;
    }
    return false;
}

bool runs_under_wine(const std::vector<std::string> &launcher)
{
    return !launcher.empty() &&
           std::filesystem::path(launcher[0]).filename().string().find("wine") != std::string::npos;
}

void launcher_is_the_checkers(const Program &program, Outcome &outcome)
{
    if (outcome.end == End::not_started && !program.launcher.empty())
        outcome.end = End::trouble;
}

} // namespace provjeri
