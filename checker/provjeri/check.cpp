#include "checker/provjeri/check.h"

#include "checker/provjeri/compare.h"
#include "checker/provjeri/wine.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace provjeri {

namespace {

// A safe folder name for a case: letters, digits, '-' and '_'.
std::string file_name(const std::string &name)
{
    std::string safe;
    for (char c : name)
        safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return safe.empty() ? "case" : safe;
}

// Saves each named text into `folder`. A folder or file that cannot be written is said on
// standard error (the verdict stands: it was judged from what the run gave).
bool save_all(const std::string &folder,
              const std::vector<std::pair<const char *, const std::string *>> &files)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool saved = !error;
    for (const auto &[name, bytes] : files) {
        if (!saved)
            break;
        std::ofstream file(folder + "/" + name, std::ios::binary);
        file.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        file.close();
        saved = !file.fail();
        if (!saved)
            error = std::error_code(errno, std::generic_category());
    }
    // One line in one write, as other jobs may be saying theirs.
    if (!saved)
        std::cerr << "provjeri: cannot save the outputs in " + folder + ": " + error.message() +
                         "\n";
    return saved;
}

// One case to run: a text case or a screen case.
struct Job {
    const cases::TextCase *text = nullptr;
    const cases::ScreenCase *screen = nullptr;
};

// Why a case is not run here, or empty.
std::string skip_reason(const Job &job, bool native, const std::string &unavailable)
{
    const std::string &native_only =
        job.text != nullptr ? job.text->native_only : job.screen->native_only;
    if (!(job.text != nullptr ? job.text->recorded : job.screen->recorded))
        return "nothing expected is written yet (provjeri --record writes it)";
    if (!native && !native_only.empty())
        return "runs for native programs only: " + cases::printable(native_only);
    if (job.screen != nullptr && !unavailable.empty())
        return unavailable;
    return "";
}

CaseResult skipped(const Job &job, const std::string &reason)
{
    CaseResult result;
    result.name = job.text != nullptr ? job.text->name : job.screen->name;
    result.screen = job.screen != nullptr;
    result.level = job.text != nullptr ? job.text->level : job.screen->level;
    result.line = job.text != nullptr ? job.text->line : job.screen->line;
    result.points = job.text != nullptr ? job.text->points : job.screen->points;
    result.verdict = Verdict::skipped;
    result.reason = reason;
    return result;
}

// What a program stopped at a limit prints when it runs once more with its standard output
// unbuffered: what it had printed may have been in its buffer when it was stopped. Only such a
// case pays for it, with no more than its processor-time limit of waiting.
std::string printed_unbuffered(const Program &program, const cases::TextCase &text, Settings run)
{
    run.unbuffered = true;
    run.limits.wall = run.limits.cpu_limit();
    return run_text(program, text, run).out;
}

// Whether a program that crashed on a memory access did so for want of memory: given four times
// the memory a run may have, it runs to its end. A failed allocation that was never checked (a
// null pointer written) crashes as an array index past its end does; only such a case pays for
// telling them apart.
bool crashed_for_memory(const Program &program, const cases::TextCase &text, const Outcome &outcome,
                        Settings run)
{
    if (outcome.end != End::signalled || !memory_access_crash(outcome.signal))
        return false;
    run.limits.memory_bytes *= 4;
    return run_text(program, text, run).end == End::exited;
}

void say_memory_limit(const Settings &run, int signal, CaseResult &result)
{
    std::erase(result.hints, signal_hint(signal));
    result.hints.push_back("it ran out of memory: a run may have " +
                           std::to_string(run.limits.memory_bytes >> 20) +
                           " MiB, and with more it ran to its end. An allocation whose result "
                           "is not checked (malloc or new of more than the exercise needs)?");
}

CaseResult run_job(const Job &job, const cases::Exercise &exercise, const Program &program,
                   const CheckOptions &options, const std::string &suite, bool native)
{
    CaseResult result;
    // The case's own timeout, where it gives one.
    Settings run = case_settings(options, job.text ? job.text->timeout : job.screen->timeout);
    if (job.text != nullptr) {
        // Its input made whole: a generated one is made only for the case that runs it.
        cases::TextCase text = cases::made_whole(*job.text);
        Outcome outcome = run_retried<Outcome>([&] { return run_text(program, text, run); });
        result = judge_text(exercise, text, outcome, program.windows, run.limits);
        if (result.verdict == Verdict::failed && crashed_for_memory(program, text, outcome, run))
            say_memory_limit(run, outcome.signal, result);
        std::string again;
        if (result.verdict == Verdict::failed && stopped_at_limit(outcome) &&
            unbuffered_rerun(program)) {
            again = printed_unbuffered(program, text, run);
            show_unbuffered(outcome.out, again, program.windows, exercise.clears, result);
        }
        std::string folder = options.outputs_folder + "/" + suite + "/" + file_name(text.name);
        std::vector<std::pair<const char *, const std::string *>> files = {
            {"input", &text.input},
            {"expected", &text.output},
            {"got", &outcome.out},
            {"expected-error", &text.error},
            {"got-error", &outcome.err}};
        if (again.size() > outcome.out.size())
            files.emplace_back("got-unbuffered", &again);
        if (result.verdict == Verdict::failed && !options.outputs_folder.empty() &&
            save_all(folder, files))
            result.saved = folder;
    } else {
        ScreenOutcome outcome =
            run_retried<ScreenOutcome>([&] { return run_screen(program, *job.screen, run); });
        result = judge_screen(exercise, *job.screen, outcome, run.limits, native);
        std::string folder =
            options.outputs_folder + "/" + suite + "/" + file_name(job.screen->name);
        // The bytes of a case the emulator could not follow are kept for the teacher too.
        bool kept = result.verdict == Verdict::failed || result.verdict == Verdict::unchecked;
        if (kept && !options.outputs_folder.empty() &&
            save_all(folder, {{"typed", &result.input},
                              {"terminal", &outcome.bytes},
                              {"got-error", &outcome.err}}))
            result.saved = folder;
    }
    return result;
}

// A program that cannot start at all is one error, not one per case.
void roll_up(ExerciseResult &checked)
{
    bool any = false;
    bool all_errors = true;
    for (const CaseResult &result : checked.cases) {
        if (result.verdict == Verdict::skipped)
            continue;
        any = true;
        all_errors = all_errors && result.verdict == Verdict::error;
    }
    if (!any || !all_errors)
        return;
    checked.state = ExerciseResult::State::error;
    for (const CaseResult &result : checked.cases)
        if (result.verdict == Verdict::error) {
            checked.error = result.reason;
            break;
        }
}

} // namespace

ExerciseResult check_exercise(const cases::Exercise &exercise, const Program &program,
                              const CheckOptions &options)
{
    ExerciseResult checked;
    checked.learner = options.learner;
    checked.exercise = exercise.program;
    checked.source = program.path;
    checked.worth = worth(exercise, options.level);
    auto wanted = [&](cases::Level level) {
        return options.level == cases::Level::full || level == cases::Level::exercise;
    };
    bool native = program.launcher.empty() && !program.windows;
    std::vector<Job> jobs;
    for (const cases::TextCase &text : exercise.text)
        if (wanted(text.level))
            jobs.push_back({&text, nullptr});
    for (const cases::ScreenCase &screen : exercise.screen)
        if (wanted(screen.level))
            jobs.push_back({nullptr, &screen});
    checked.cases.resize(jobs.size());
    std::string unavailable = screen_unavailable(program);
    std::string suite = checked.suite();
    for_each_index(jobs.size(), options.jobs, [&](std::size_t i) {
        std::string skip = skip_reason(jobs[i], native, unavailable);
        checked.cases[i] = skip.empty()
                               ? run_job(jobs[i], exercise, program, options, suite, native)
                               : skipped(jobs[i], skip);
    });
    roll_up(checked);
    return checked;
}

Settings case_settings(const CheckOptions &options, std::chrono::milliseconds timeout)
{
    Settings run = options.run;
    if (timeout.count() > 0)
        limit_case(run.limits, std::chrono::milliseconds(static_cast<long long>(
                                   static_cast<double>(timeout.count()) * options.timeout_scale)));
    return run;
}

ExerciseResult not_built(const Built &built)
{
    ExerciseResult result;
    if (!built.trouble) {
        result.state = ExerciseResult::State::error;
        result.error = built.error;
        return result;
    }
    CaseResult compile;
    compile.name = "compile";
    compile.verdict = Verdict::unchecked;
    compile.reason = built.error.substr(0, built.error.find('\n'));
    result.cases.push_back(compile);
    return result;
}

} // namespace provjeri
