// What running cases is the same for on every platform: the default limits, the pool of jobs,
// and the rule that says whether a screen step went as its case said.
#include "checker/provjeri/run.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace provjeri {

std::chrono::milliseconds default_wall_limit(bool launcher)
{
    return launcher ? std::chrono::milliseconds(30'000) : std::chrono::milliseconds(5'000);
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
