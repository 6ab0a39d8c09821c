// provjeri: checks a learner's solutions of the exercises (sources or programs) against each
// exercise's cases, for a person or for CI.

#include "builtin.h"
#include "checker/cases.h"
#include "checker/provjeri/build.h"
#include "checker/provjeri/class_mode.h"
#include "checker/provjeri/compare.h"
#include "checker/provjeri/record.h"
#include "checker/provjeri/report.h"
#include "checker/provjeri/run.h"
#include "checker/provjeri/utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace provjeri;

namespace {

constexpr int usage_error = 4;
constexpr int nothing_to_check = 5;

const char usage[] =
    "usage: provjeri [--level exercise|full] [--format text|tap|junit|json|csv|html]\n"
    "                [--output FILE] [--timeout S] [--compiler CMD] [--launcher CMD] [-j N]\n"
    "                [--cases DIR | --only-cases DIR] PATH...\n"
    "       provjeri --class DIR [--csv FILE] [the same options]\n"
    "       provjeri --list [--cases DIR | --only-cases DIR]\n"
    "       provjeri --record [--force] --cases DIR [the same options] REFERENCE...\n"
    "PATH is a source (.cpp, .c), a program (circle, circle.exe), NAME=FILE, or a folder of them.\n"
    "--cases DIR adds the exercises of DIR's case files (a file named as a built-in exercise\n"
    "takes its place); --only-cases DIR checks DIR's exercises alone. --record runs each\n"
    "REFERENCE (a solution, as PATH) on the cases of its exercise in DIR that give only their\n"
    "input or keys (every case, with --force) and writes what it did into the case file.\n"
    "Exit status: 0 all passed, 1 a case failed, 2 a solution could not be built or started,\n"
    "3 the checker could not check a case (its own trouble), 4 usage error, 5 nothing to check;\n"
    "for --record, 1 a case could not be recorded, 2 a reference could not be built or started.\n";

struct Options {
    cases::Level level = cases::Level::exercise;
    Format format = Format::text;
    std::string output;
    std::optional<double> timeout;
    std::vector<std::string> compiler;
    std::vector<std::string> launcher;
    std::string cases_folder;
    bool only_cases = false; // the folder's exercises alone, without the built-in ones
    unsigned jobs = processors();
    std::string class_folder;
    std::string csv;
    bool list = false;
    bool record = false; // the paths are reference solutions, run to write the cases' expectations
    bool force = false;  // record cases whose expectation is written too
    std::vector<std::string> paths;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::string> words(const std::string &command)
{
    std::vector<std::string> split;
    std::istringstream in(command);
    for (std::string word; in >> word;)
        split.push_back(word);
    return split;
}

Options parse_options(int argc, char **argv)
{
    Options options;
    bool only_paths = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (only_paths || arg.empty() || arg[0] != '-' || arg == "-") {
            options.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_paths = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (std::size_t equals = arg.find('=');
            arg.starts_with("--") && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else if (arg.starts_with("-j") && arg.size() > 2) {
            name = "-j";
            value = arg.substr(2);
        }
        auto take = [&]() -> std::string {
            if (value)
                return *value;
            if (i + 1 >= argc)
                throw UsageError(name + " needs a value");
            return argv[++i];
        };
        if (name == "--list") {
            options.list = true;
        } else if (name == "--record") {
            options.record = true;
        } else if (name == "--force") {
            options.force = true;
        } else if (name == "--help" || name == "-h") {
            std::cout << usage;
            std::exit(0);
        } else if (name == "--level") {
            std::string level = take();
            if (level == "exercise")
                options.level = cases::Level::exercise;
            else if (level == "full")
                options.level = cases::Level::full;
            else
                throw UsageError("--level is exercise or full, not " + level);
        } else if (name == "--format") {
            std::string format = take();
            if (format == "text")
                options.format = Format::text;
            else if (format == "tap")
                options.format = Format::tap;
            else if (format == "junit")
                options.format = Format::junit;
            else if (format == "json")
                options.format = Format::json;
            else if (format == "csv")
                options.format = Format::csv;
            else if (format == "html")
                options.format = Format::html;
            else
                throw UsageError("--format is text, tap, junit, json, csv or html, not " + format);
        } else if (name == "--output") {
            options.output = take();
        } else if (name == "--timeout") {
            std::string text = take();
            char *end = nullptr;
            double seconds = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(seconds > 0) || seconds > 3600)
                throw UsageError("--timeout takes seconds, more than 0 and at most 3600, not " +
                                 text);
            options.timeout = seconds;
        } else if (name == "--compiler") {
            options.compiler = words(take());
            if (options.compiler.empty())
                throw UsageError("--compiler needs a command");
        } else if (name == "--launcher") {
            options.launcher = words(take());
            if (options.launcher.empty())
                throw UsageError("--launcher needs a command");
        } else if (name == "--cases" || name == "--only-cases") {
            if (!options.cases_folder.empty())
                throw UsageError("--cases and --only-cases take one folder, given once");
            options.cases_folder = take();
            options.only_cases = name == "--only-cases";
        } else if (name == "-j" || name == "--jobs") {
            std::string text = take();
            char *end = nullptr;
            long jobs = std::strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || jobs < 1 || jobs > 1024)
                throw UsageError("-j takes a number from 1 to 1024, not " + text);
            options.jobs = static_cast<unsigned>(jobs);
        } else if (name == "--class") {
            options.class_folder = take();
        } else if (name == "--csv") {
            options.csv = take();
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    if (options.list && (!options.paths.empty() || !options.class_folder.empty()))
        throw UsageError("--list takes no paths");
    if (!options.class_folder.empty() && !options.paths.empty())
        throw UsageError("--class DIR takes no other paths");
    if (!options.csv.empty() && options.class_folder.empty())
        throw UsageError("--csv goes with --class");
    if (options.record && (options.list || !options.class_folder.empty() || !options.csv.empty()))
        throw UsageError("--record goes with reference solutions, not with --list or --class");
    if (options.record && options.cases_folder.empty())
        throw UsageError("--record writes into the case files of --cases DIR or --only-cases DIR");
    if (options.force && !options.record)
        throw UsageError("--force goes with --record");
    if (!options.list && options.class_folder.empty() && options.paths.empty())
        throw UsageError(options.record ? "nothing given to record from"
                                        : "nothing given to check");
    return options;
}

// The exercises a check knows: the built-in ones, with a teacher's folder's added or in their
// place, or the folder's alone.
struct Known {
    std::vector<cases::Exercise> exercises;
    std::vector<Report::Replaced> replaced; // built-in exercises a file of the folder replaced
    std::vector<std::string> from_folder;   // the exercises of the folder's files
};

Known load_exercises(const Options &options)
{
    Known known;
    if (!options.only_cases)
        for (const auto &[name, text] : builtin_case_files())
            known.exercises.push_back(cases::parse(text, name));
    if (options.cases_folder.empty())
        return known;
    std::error_code error;
    if (!fs::is_directory(options.cases_folder, error))
        throw UsageError((options.only_cases ? "--only-cases " : "--cases ") +
                         options.cases_folder + ": no such folder");
    cases::Folder folder = cases::load_folder(options.cases_folder);
    for (const std::string &left : folder.left_out)
        std::cerr << "provjeri: left out: "
                  << cases::printable((fs::path(options.cases_folder) / left).string()) << "\n";
    for (cases::Exercise &exercise : folder.exercises) {
        known.from_folder.push_back(exercise.program);
        auto same =
            std::find_if(known.exercises.begin(), known.exercises.end(),
                         [&](const cases::Exercise &e) { return e.program == exercise.program; });
        if (same == known.exercises.end()) {
            known.exercises.push_back(std::move(exercise));
        } else {
            known.replaced.push_back({exercise.program, exercise.file});
            *same = std::move(exercise);
        }
    }
    return known;
}

void list(const std::vector<cases::Exercise> &exercises)
{
    for (const cases::Exercise &exercise : exercises) {
        int at[2] = {0, 0};
        for (const cases::TextCase &text : exercise.text)
            ++at[text.level == cases::Level::full];
        for (const cases::ScreenCase &screen : exercise.screen)
            ++at[screen.level == cases::Level::full];
        std::string name = exercise.program;
        name.resize(std::max<std::size_t>(name.size(), 16), ' ');
        std::cout << name << " " << cases::printable(exercise.description) << " (exercise " << at[0]
                  << ", full " << at[0] + at[1] << " cases)\n";
    }
}

// The scratch folder the sources are built in, removed at the end.
struct Scratch {
    std::string path;
    Scratch()
    {
        fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            fs::path candidate =
                base / ("provjeri-build-" + std::to_string(std::random_device{}()) +
                        std::to_string(attempt));
            std::error_code error;
            if (fs::create_directory(candidate, error))
                path = candidate.string();
        }
    }
    ~Scratch()
    {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
};

// The solutions that the paths name, built and checked into `report`.
void check_paths(const Options &options, const std::vector<cases::Exercise> &exercises,
                 CheckOptions check, const BuildSettings &building, Report &report)
{
    std::vector<std::string> names;
    for (const cases::Exercise &exercise : exercises)
        names.push_back(exercise.program);
    Found found = find_solutions(options.paths, names);
    for (LeftOut &left : found.left_out)
        report.left_out.push_back(std::move(left));
    if (std::string note = letter_case_note(found.matched_by_case); !note.empty())
        report.notes.push_back(note);

    std::size_t count = found.solutions.size();
    report.exercises.resize(count);
    std::vector<std::string> warnings(count);
    unsigned outer = static_cast<unsigned>(std::min<std::size_t>(options.jobs, count));
    check.jobs = std::max(1U, options.jobs / std::max(1U, outer));
    for_each_index(count, outer, [&](std::size_t i) {
        const Solution &solution = found.solutions[i];
        const cases::Exercise *exercise = nullptr;
        for (const cases::Exercise &candidate : exercises)
            if (candidate.program == solution.exercise)
                exercise = &candidate;
        ExerciseResult &result = report.exercises[i];
        Built built = build(solution, solution.exercise, building, options.launcher);
        warnings[i] = built.warnings;
        if (!built.error.empty()) {
            result.exercise = solution.exercise;
            result.source = solution.file;
            result.state = ExerciseResult::State::error;
            result.error = built.error;
            result.worth = worth(*exercise, check.level);
            return;
        }
        std::error_code ignored;
        fs::remove_all(fs::path(check.outputs_folder) / solution.exercise, ignored);
        result = check_exercise(*exercise, built.program, check);
        add_case_hints(result, built);
        result.source = solution.file;
    });
    for (std::size_t i = 0; i < count; ++i)
        if (!warnings[i].empty())
            std::cerr << found.solutions[i].file << ": the compiler warns:\n" << warnings[i];
}

// How the cases run: the level, the limits, and the compatibility commands.
CheckOptions check_options(const Options &options, const std::string &compat)
{
    CheckOptions check;
    check.level = options.level;
    bool launched = !options.launcher.empty();
    check.run.limits.wall = default_wall_limit(launched);
    // Timeouts are given for a native program: a launcher gets as many times more as its default
    // does.
    check.timeout_scale = static_cast<double>(default_wall_limit(launched).count()) /
                          static_cast<double>(default_wall_limit(false).count());
    if (options.timeout)
        check.run.limits.wall = std::chrono::milliseconds(
            static_cast<long long>(*options.timeout * 1000 * check.timeout_scale));
    check.run.compat_bin = compat_commands(compat);
    return check;
}

BuildSettings build_settings(const Options &options, const std::string &compat,
                             const Scratch &scratch)
{
    // Made whole, not assigned member by member: GCC 12 for arm64 at -O3 takes the copy
    // assignment of the compiler's words for a null dereference once check() inlines this.
    return BuildSettings{options.compiler, compat, scratch.path};
}

int check(const Options &options, const Known &known)
{
    const std::vector<cases::Exercise> &exercises = known.exercises;
    Report report;
    report.level = options.level;

    std::string compat = compat_folder();
    CheckOptions check = check_options(options, compat);
    fs::path outputs = options.output.empty()
                           ? fs::path("provjeri-out")
                           : fs::absolute(options.output).parent_path() / "provjeri-out";
    check.outputs_folder = outputs.string();
    Scratch scratch;
    BuildSettings building = build_settings(options, compat, scratch);

    if (options.class_folder.empty()) {
        check_paths(options, exercises, check, building, report);
    } else {
        ClassReport klass = check_class(options.class_folder, exercises, check, building,
                                        options.launcher, options.jobs);
        report = std::move(klass.report);
        std::cerr << "provjeri: " << report.learners.size() << " learners: compiling took "
                  << std::chrono::duration<double>(klass.compiling).count() << " s, checking "
                  << std::chrono::duration<double>(klass.checking).count()
                  << " s of processor time\n";
        if (!options.csv.empty()) {
            std::ofstream csv(options.csv, std::ios::binary);
            write_report(csv, report, Format::csv, false);
            if (!csv) {
                std::cerr << "provjeri: cannot write " << options.csv << "\n";
                return usage_error;
            }
        }
    }
    std::error_code error;
    if (fs::is_directory(outputs, error))
        report.outputs_folder = outputs.string();
    for (const Report::Replaced &replaced : known.replaced)
        if (std::any_of(report.exercises.begin(), report.exercises.end(),
                        [&](const ExerciseResult &e) { return e.exercise == replaced.exercise; }))
            report.replaced.push_back(replaced);

    if (options.output.empty()) {
        const char *no_colour = std::getenv("NO_COLOR");
        bool colour = colour_terminal() && (no_colour == nullptr || *no_colour == '\0');
        write_report(std::cout, report, options.format, colour);
        std::cout.flush();
    } else {
        std::ofstream file(options.output, std::ios::binary);
        write_report(file, report, options.format, false);
        if (!file) {
            std::cerr << "provjeri: cannot write " << options.output << "\n";
            return usage_error;
        }
    }
    if (report.exercises.empty()) {
        for (const LeftOut &left : report.left_out)
            std::cerr << "provjeri: " << utf8::visible(left.line()) << "\n";
        std::cerr << "provjeri: nothing to check\n";
        return nothing_to_check;
    }
    return exit_status(report);
}

// --record: each reference solution the paths name, built as a learner's is and run on the cases
// of its exercise's file in the folder; the file written, and what changed shown.
int record_cases(const Options &options, const Known &known)
{
    Found found = find_solutions(options.paths, known.from_folder);
    for (const LeftOut &left : found.left_out)
        std::cerr << "provjeri: left out: " << cases::printable(left.line()) << "\n";
    if (found.solutions.empty()) {
        std::cerr << "provjeri: nothing to record: no reference solution of an exercise of "
                  << cases::printable(options.cases_folder) << "\n";
        return nothing_to_check;
    }
    std::string compat = compat_folder();
    CheckOptions check = check_options(options, compat);
    check.jobs = options.jobs;
    Scratch scratch;
    BuildSettings building = build_settings(options, compat, scratch);
    int status = 0;
    for (const Solution &solution : found.solutions) {
        auto exercise =
            std::find_if(known.exercises.begin(), known.exercises.end(),
                         [&](const cases::Exercise &e) { return e.program == solution.exercise; });
        Built built = build(solution, solution.exercise, building, options.launcher);
        if (!built.warnings.empty())
            std::cerr << solution.file << ": the compiler warns:\n" << built.warnings;
        if (!built.error.empty()) {
            std::cerr << "provjeri: " << cases::printable(solution.file)
                      << ": the reference cannot be built or started:\n"
                      << built.error;
            status = std::max(status, 2);
            continue;
        }
        try {
            Recording recording = record(exercise->file, built.program, check, options.force);
            std::cout << recording.diff << std::flush;
            for (const std::string &line : recording.said)
                std::cerr << "provjeri: " << cases::printable(line) << "\n";
            if (recording.failed)
                status = std::max(status, 1);
        } catch (const cases::Error &error) {
            std::cerr << "provjeri: " << cases::printable(error.what()) << "\n";
            return usage_error;
        }
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Not for people: the Windows console of one screen case (run.h).
    if (argc == 4 && std::string(argv[1]) == "--console-host")
        return console_host(argv[2], argv[3]);
    // Not for people either: the terminal emulator of one screen case (screen_host.h), which
    // limits itself before it reads a byte.
    if (argc == 2 && std::string(argv[1]) == "--screen-host")
        return screen_host();
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const UsageError &error) {
        std::cerr << "provjeri: " << error.what() << "\n" << usage;
        return usage_error;
    }
    Known known;
    try {
        known = load_exercises(options);
    } catch (const UsageError &error) {
        std::cerr << "provjeri: " << cases::printable(error.what()) << "\n";
        return usage_error;
    } catch (const cases::Error &error) {
        std::cerr << "provjeri: " << cases::printable(error.what()) << "\n";
        return usage_error;
    }
    if (options.list) {
        list(known.exercises);
        return 0;
    }
    prepare_runs();
    return options.record ? record_cases(options, known) : check(options, known);
}
