// provjeri: checks a learner's solutions of the exercises (sources or programs) against each
// exercise's cases, for a person or for CI.

#include "builtin.h"
#include "checker/cases.h"
#include "checker/provjeri/build.h"
#include "checker/provjeri/check.h"
#include "checker/provjeri/class_mode.h"
#include "checker/provjeri/record.h"
#include "checker/provjeri/report.h"
#include "checker/provjeri/run.h"
#include "checker/provjeri/utf8.h"
#include "checker/provjeri/wine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace provjeri;

namespace {

// The statuses 3 to 6 as the usage text spells them out, so a change here needs one there. The
// lower ones come from exit_status() after a check and from record_cases().
constexpr int checker_trouble = 3;
constexpr int usage_error = 4;
constexpr int nothing_to_check = 5;
constexpr int walls_missing = 6;

const char usage[] =
    "usage: provjeri [OPTIONS] PATH...          check solutions\n"
    "       provjeri --class DIR [OPTIONS]      check a class: each subfolder one learner's\n"
    "       provjeri --list [--cases DIR | --only-cases DIR]  the exercises, and their cases\n"
    "       provjeri --record [--force] --cases DIR [OPTIONS] REFERENCE...\n"
    "                                           write what a reference did into DIR's cases\n"
    "PATH is a source (.cpp, .c), a program (circle, circle.exe), NAME=FILE, or a folder of them.\n"
    "Options:\n"
    "  --level exercise|full   exercise (default): valid input only; full: bad input too\n"
    "  --format FORMAT         the report: text for a person (default), tap, junit, json, csv, "
    "html\n"
    "  --output FILE           the report into FILE; failed cases' outputs in provjeri-out/ "
    "beside\n"
    "  --timeout S             each run's processor time in seconds (5; under a launcher 30)\n"
    "  --compiler CMD          the compiler for sources (default: c++, g++, clang++; on Windows\n"
    "                          g++, then cl in a Developer Command Prompt)\n"
    "  --launcher CMD          a command put in front of every program run (wine, qemu-aarch64)\n"
    "  --cases DIR             adds DIR's exercises (a built-in one's name takes its place)\n"
    "  --only-cases DIR        checks the exercises of DIR's case files alone\n"
    "  -j N                    how many runs at once (default: one per processor)\n"
    "  --isolation MODE        auto (default): each run walled off where the system allows it;\n"
    "                          required: stop (status 6) where it does not; off: no walls\n"
    "  --csv FILE              with --class: the class's table as CSV, for a spreadsheet\n"
    "  --record                runs each REFERENCE on its exercise's cases in DIR that give only\n"
    "                          their input or keys, and writes what it did into the case file\n"
    "  --force                 with --record: records every case, not only those left open\n"
    "  --help                  this text: the options and the exit statuses\n"
    "Exit status: 0 all passed, 1 a case failed, 2 a solution could not be built or started,\n"
    "3 the checker could not check a case (its own trouble), 4 usage error, 5 nothing to check,\n"
    "6 --isolation required and the system refuses a wall; for --record, 1 a case could not be\n"
    "recorded, 2 a reference could not be built or started.\n";

// The command line as parse_options() leaves it; everything after only reads it. An empty string
// or list means that the option was not given, which is why a blank --compiler or --launcher is
// refused. The timeout is optional instead, so that a launcher's longer default can still be told
// from a limit the user asked for.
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
    Isolation isolation = Isolation::automatic;
    bool list = false;
    bool record = false; // the paths are reference solutions, run to write the cases' expectations
    bool force = false;  // record cases whose expectation is written too
    std::vector<std::string> paths;
};

// Thrown while the options are parsed, where main() prints the usage text after it, and by
// load_exercises(), where main() prints the message alone. Both end with status 4.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Splits at white space alone, and quotes have no meaning here: "g++ -O2" gives the two words g++
// and -O2, and a path with a space in it gives two words as well.
std::vector<std::string> words(const std::string &command)
{
    std::vector<std::string> split;
    std::istringstream in(command);
    for (std::string word; in >> word;)
        split.push_back(word);
    return split;
}

// The value of option `name` among `choices`, or a usage error naming them.
template <typename Value>
Value pick(const std::string &name, const std::string &given,
           const std::vector<std::pair<const char *, Value>> &choices)
{
    // The list of names grows while no choice matches, so it is complete just when the error needs
    // it. For three choices the separators are nothing, a comma and " or ", as in "auto, required
    // or off"; for two, "exercise or full".
    std::string names;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (given == choices[i].first)
            return choices[i].second;
        names += (i == 0                    ? ""
                  : i + 1 == choices.size() ? " or "
                                            : ", ") +
                 std::string(choices[i].first);
    }
    throw UsageError(name + " is " + names + ", not " + given);
}

// Sets option `name`, its value from `take`; false for an option that is none of provjeri's.
bool set_option(const std::string &name, const std::function<std::string()> &take, Options &options)
{
    // Only the branches of options with a value call `take`, because the call may use up the next
    // argument. A plain switch such as --list leaves that argument to be read as a path or an
    // option.
    if (name == "--list") {
        options.list = true;
    } else if (name == "--record") {
        options.record = true;
    } else if (name == "--force") {
        options.force = true;
    } else if (name == "--help" || name == "-h") {
        // Leaves at once, so arguments after --help are not looked at. Options are parsed before
        // main() starts the spawning or makes a folder, so there is nothing to remove yet.
        std::cout << usage;
        std::exit(0);
    } else if (name == "--level") {
        options.level = pick<cases::Level>(
            name, take(), {{"exercise", cases::Level::exercise}, {"full", cases::Level::full}});
    } else if (name == "--format") {
        options.format = pick<Format>(name, take(),
                                      {{"text", Format::text},
                                       {"tap", Format::tap},
                                       {"junit", Format::junit},
                                       {"json", Format::json},
                                       {"csv", Format::csv},
                                       {"html", Format::html}});
    } else if (name == "--output") {
        options.output = take();
    } else if (name == "--timeout") {
        std::string text = take();
        char *end = nullptr;
        double seconds = std::strtod(text.c_str(), &end);
        // Text without a number leaves `end` at the start, and "5s" leaves it on the s: both are
        // refused. The test is written !(seconds > 0), not seconds <= 0, because strtod also reads
        // "nan", for which every such comparison is false. "inf" fails the upper bound.
        if (end == text.c_str() || *end != '\0' || !(seconds > 0) || seconds > 3600)
            throw UsageError("--timeout takes seconds, more than 0 and at most 3600, not " + text);
        options.timeout = seconds;
    } else if (name == "--compiler" || name == "--launcher") {
        std::vector<std::string> &command =
            name == "--compiler" ? options.compiler : options.launcher;
        command = words(take());
        if (command.empty())
            throw UsageError(name + " needs a command");
    } else if (name == "--cases" || name == "--only-cases") {
        // Both options share one field, so a second folder would silently take the first one's
        // place; whichever of the two comes second is refused.
        if (!options.cases_folder.empty())
            throw UsageError("--cases and --only-cases take one folder, given once");
        options.cases_folder = take();
        options.only_cases = name == "--only-cases";
    } else if (name == "-j" || name == "--jobs") {
        std::string text = take();
        char *end = nullptr;
        long jobs = std::strtol(text.c_str(), &end, 10);
        // strtol clamps a number too large for a long to the largest long, so an overflow fails
        // the upper bound like any other large number. What passes fits an unsigned.
        if (end == text.c_str() || *end != '\0' || jobs < 1 || jobs > 1024)
            throw UsageError("-j takes a number from 1 to 1024, not " + text);
        options.jobs = static_cast<unsigned>(jobs);
    } else if (name == "--class") {
        options.class_folder = take();
    } else if (name == "--csv") {
        options.csv = take();
    } else if (name == "--isolation") {
        options.isolation = pick<Isolation>(name, take(),
                                            {{"auto", Isolation::automatic},
                                             {"required", Isolation::required},
                                             {"off", Isolation::off}});
    } else {
        // Nothing has been taken or changed at this point; parse_options() makes the error, as it
        // still has the argument as it was typed.
        return false;
    }
    return true;
}

Options parse_options(int argc, char **argv)
{
    Options options;
    bool only_paths = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Paths and options may be mixed in any order. An empty argument and a lone "-" count as
        // paths, and after "--" so does everything, which lets a file name begin with a dash.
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
        // Only the first equals sign of a long option splits it: --compiler=g++ -std=c++20, given
        // as one argument, has the value "g++ -std=c++20". A short -j8 becomes the name -j and the
        // value 8, while -j alone takes the next argument. An argument that is a path never gets
        // here, so NAME=FILE stays whole.
        if (std::size_t equals = arg.find('=');
            arg.starts_with("--") && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else if (arg.starts_with("-j") && arg.size() > 2) {
            name = "-j";
            value = arg.substr(2);
        }
        // Gives the value joined to the option, or else the next argument, whatever it begins
        // with. It moves the loop's own `i`, so that the loop does not read that argument again as
        // a path.
        auto take = [&]() -> std::string {
            if (value)
                return *value;
            if (i + 1 >= argc)
                throw UsageError(name + " needs a value");
            return argv[++i];
        };
        if (!set_option(name, take, options))
            throw UsageError("unknown option " + arg);
    }
    // What goes with what is tested once all arguments are read, so the order in which they were
    // given does not matter.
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
    // --record with --class was refused above, so a class folder stands in for paths only in a
    // plain check.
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
    // The built-in exercises go in first and the folder's after them, as an exercise of the folder
    // can only take the place of one that is already in the list. With --only-cases the list
    // starts empty.
    Known known;
    if (!options.only_cases)
        for (const auto &[name, text] : builtin_case_files())
            known.exercises.push_back(cases::parse(text, name));
    if (options.cases_folder.empty())
        return known;
    std::error_code error;
    // With an error code this gives false and does not throw, so a folder that cannot be looked at
    // ends in the same usage error as one that is not there.
    if (!fs::is_directory(options.cases_folder, error))
        throw UsageError((options.only_cases ? "--only-cases " : "--cases ") +
                         options.cases_folder + ": no such folder");
    cases::Folder folder = cases::load_folder(options.cases_folder);
    for (const std::string &left : folder.left_out)
        std::cerr << "provjeri: left out: "
                  << cases::printable((fs::path(options.cases_folder) / left).string()) << "\n";
    for (cases::Exercise &exercise : folder.exercises) {
        // The name is copied before the exercise is moved from below. record_cases() later looks
        // for solutions of these names alone, so that it writes into the folder's files and never
        // for a built-in exercise.
        known.from_folder.push_back(exercise.program);
        auto same =
            std::find_if(known.exercises.begin(), known.exercises.end(),
                         [&](const cases::Exercise &e) { return e.program == exercise.program; });
        if (same == known.exercises.end()) {
            known.exercises.push_back(std::move(exercise));
        } else {
            // The name and file are noted before the move empties them. The new exercise takes the
            // old one's slot, so the order of the list stays as it was.
            known.replaced.push_back({exercise.program, exercise.file});
            *same = std::move(exercise);
        }
    }
    return known;
}

void list(const std::vector<cases::Exercise> &exercises)
{
    for (const cases::Exercise &exercise : exercises) {
        // Slot 0 counts the cases of the exercise level and slot 1 those of the full level, the
        // comparison serving as the index. A full check runs both kinds, hence the sum: 5 and 3
        // are shown as exercise 5, full 8.
        int at[2] = {0, 0};
        for (const cases::TextCase &text : exercise.text)
            ++at[text.level == cases::Level::full];
        for (const cases::ScreenCase &screen : exercise.screen)
            ++at[screen.level == cases::Level::full];
        std::string name = exercise.program;
        // Pads short names to 16 columns so that the descriptions line up; the max keeps resize()
        // from cutting a longer name.
        name.resize(std::max<std::size_t>(name.size(), 16), ' ');
        std::cout << name << " " << cases::printable(exercise.description) << " (exercise " << at[0]
                  << ", full " << at[0] + at[1] << " cases)\n";
    }
}

// The scratch folder the sources are built in, removed at the end.
class Scratch {
public:
    // Made in the system's folder for temporary files; false, with `why`, when it cannot be.
    bool make(std::string &why)
    {
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error) {
            why = "no folder for temporary files (TMPDIR): " + error.message();
            return false;
        }
        // Makes up to 100 tries, each under a new random name. create_directory() gives false
        // without an error when a folder of that name is already there, and then the next name is
        // tried: a folder that someone else made is never taken over, nor removed at the end. A
        // real error, such as a folder that may not be written, ends the tries.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            fs::path candidate =
                base / ("provjeri-build-" + std::to_string(std::random_device{}()) +
                        std::to_string(attempt));
            if (fs::create_directory(candidate, error))
                path_ = candidate.string();
            else if (error)
                break;
        }
        if (path_.empty())
            why = "cannot make a folder in " + base.string() + ": " + error.message();
        return !path_.empty();
    }
    ~Scratch()
    {
        // An empty path means that make() was not called or failed, and then nothing is removed.
        // Errors are dropped, since a destructor has nobody to return them to.
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// A report file, written under a hidden temporary name beside it and renamed once whole: a reader
// finds it whole or not at all. Made before anything runs, so that a path that cannot be written
// costs nothing but a usage error. A path that is there and no file (/dev/stdout, a pipe) is
// written as it is. The report is written in one go at the end, each write checked (a stream would
// not say that a full disk refused its last bytes).
class ReportFile {
public:
    bool open(const std::string &path, std::string &why)
    {
        path_ = path;
        std::error_code error;
        fs::file_status status = fs::status(path, error);
        // A folder given as the path counts as special too, and then fopen() refuses it, so it
        // ends in the usage error like any path that cannot be written.
        bool special = fs::exists(status) && !fs::is_regular_file(status);
        // Hidden beside it, where no search for solutions looks.
        fs::path whole(path);
        // For out/r.xml the temporary file is out/.r.xml.provjeri- and a random number. It has to
        // be in the same folder, because a rename cannot carry a file from one file system to
        // another. An empty name stands for a special path, which is written directly and not
        // renamed.
        temporary_ = special
                         ? ""
                         : (whole.parent_path() / ("." + whole.filename().string() + ".provjeri-" +
                                                   std::to_string(std::random_device{}())))
                               .string();
        file_ = std::fopen(special ? path.c_str() : temporary_.c_str(), "wb");
        if (file_ == nullptr) {
            why = "cannot write " + path + ": " + std::strerror(errno);
            // No temporary file was made, so its name is forgotten and the destructor has nothing
            // to remove.
            temporary_.clear();
        }
        return file_ != nullptr;
    }
    // The text gathers in memory; the file stays empty until commit() writes it.
    std::ostream &out() { return text_; }
    // Called at most once, after an open() that succeeded, since it uses the file without a test
    // and closes it.
    bool commit(std::string &why)
    {
        std::string text = text_.str();
        bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                       std::fflush(file_) == 0;
        int error = errno;
        // fclose() stands first in the condition so that it runs even after a failed write. It can
        // itself report bytes that did not reach the disk, so its result counts as well. The
        // pointer is then cleared to keep the destructor from closing the file twice.
        written = std::fclose(file_) == 0 && written;
        file_ = nullptr;
        std::error_code renamed;
        // Only a file that was written whole takes the place of an older report. After a failure
        // the temporary name stays set, and the destructor removes the partial file.
        if (written && !temporary_.empty())
            fs::rename(temporary_, path_, renamed);
        if (!written || renamed) {
            why = "cannot write " + path_ + ": " +
                  (renamed ? renamed.message() : std::string(std::strerror(error)));
            return false;
        }
        temporary_.clear();
        return true;
    }
    // Without a commit, as after an interrupt or an early return, this drops the temporary file
    // and leaves an earlier report at the path untouched. It closes the file first, because
    // Windows does not remove one that is open in the usual way.
    ~ReportFile()
    {
        if (file_ != nullptr)
            std::fclose(file_);
        std::error_code ignored;
        if (!temporary_.empty())
            fs::remove(temporary_, ignored);
    }

private:
    std::string path_;
    std::string temporary_;
    std::FILE *file_ = nullptr;
    std::ostringstream text_;
};

// The signal that ends the check early (Ctrl-C, a closed terminal, SIGTERM), once one has come.
volatile std::sig_atomic_t interrupted = 0;

// Runs in the middle of whatever the signal broke into, so it only notes the signal and stops the
// spawning. The cleaning is left to the ordinary code: check() and main() look at `interrupted`
// once the runs are over.
extern "C" void on_interrupt(int signo)
{
    interrupted = signo;
    stop_spawning();
}

// The signals that would otherwise end the process at once, with its folders and temporary files
// left behind. SIGHUP is not defined on every platform, hence the #ifdef inside the list.
void catch_interrupts()
{
    for (int signo : {SIGINT, SIGTERM
#ifdef SIGHUP
                      ,
                      SIGHUP
#endif
         })
        std::signal(signo, on_interrupt);
}

// Ends provjeri as the signal would have, once everything it made is removed.
[[noreturn]] void end_by(int signo)
{
    // With the default action back in place, raising the signal again lets the parent see a
    // process that was ended by it, which a shell needs to stop a script on Ctrl-C. The exit is
    // for a raise() that returns: SIGINT, number 2, gives 130. No destructors run here, so main()
    // calls this last.
    std::signal(signo, SIG_DFL);
    std::raise(signo);
    std::_Exit(128 + signo);
}

// The solutions that the paths name, built and checked into `report`.
void check_paths(const Options &options, const std::vector<cases::Exercise> &exercises,
                 CheckOptions check, const BuildSettings &building, Report &report)
{
    // The search is given the names of the very exercises that are looked up below. The lookup in
    // the loop relies on this, as it uses the exercise it found without a test for null.
    std::vector<std::string> names;
    for (const cases::Exercise &exercise : exercises)
        names.push_back(exercise.program);
    Found found = find_solutions(options.paths, names);
    for (LeftOut &left : found.left_out) {
        // The checker's own folder of full outputs, made before the search, is none of them.
        std::error_code other;
        if (!fs::equivalent(left.path, check.outputs_folder, other))
            report.left_out.push_back(std::move(left));
    }
    if (std::string note = letter_case_note(found.matched_by_case); !note.empty())
        report.notes.push_back(note);

    std::size_t count = found.solutions.size();
    // Every slot is made before the threads start, and each thread writes only to the slots of its
    // own index. So the results need no lock and keep the order of the solutions, whichever is
    // done first.
    report.exercises.resize(count);
    std::vector<std::string> warnings(count);
    unsigned outer = static_cast<unsigned>(std::min<std::size_t>(options.jobs, count));
    // Shares the jobs between solutions and the cases within each, so that together they do not
    // exceed -j. With 8 jobs, 3 solutions run at once with 8 / 3 = 2 jobs each; a single solution
    // gets all 8; 20 solutions run 8 at a time with 1 each. The inner max avoids a division by
    // zero when no solution was found.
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
        // check_exercise() is not reached for a solution without a program, so the name, the
        // source and the worth are filled in by hand, the worth at the level that is being
        // checked.
        if (!built.error.empty()) {
            result = not_built(built);
            result.exercise = solution.exercise;
            result.source = solution.file;
            result.worth = worth(*exercise, check.level);
            return;
        }
        std::error_code ignored;
        // Outputs that an earlier check saved for this exercise go first, or they would lie among
        // this check's as if they were its own. Other exercises' folders stay.
        fs::remove_all(fs::path(check.outputs_folder) / solution.exercise, ignored);
        result = check_exercise(*exercise, built.program, check);
        add_case_hints(result, built);
        // Set only now, because the assignment from check_exercise() replaces the whole result.
        result.source = solution.file;
    });
    // Printed after all threads are done, in the order of the solutions, so that the warnings of
    // two builds do not mix.
    for (std::size_t i = 0; i < count; ++i)
        if (!warnings[i].empty())
            std::cerr << found.solutions[i].file << ": the compiler warns:\n" << warnings[i];
}

// Whether any screen case is at the level checked (under Wine they need its desktop).
bool screen_cases_run(const Options &options, const std::vector<cases::Exercise> &exercises)
{
    return std::any_of(exercises.begin(), exercises.end(), [&](const cases::Exercise &e) {
        return std::any_of(e.screen.begin(), e.screen.end(), [&](const cases::ScreenCase &c) {
            return options.level == cases::Level::full || c.level == cases::Level::exercise;
        });
    });
}

// What a check writes, each made before anything runs.
struct Outputs {
    ReportFile report; // --output
    ReportFile csv;    // --csv
    fs::path folder;   // the failed cases' full outputs
    bool folder_made = false;

    // 0, or the exit status of a path that cannot be written.
    int open(const Options &options)
    {
        std::string why;
        // The CSV file is opened only if the report could be, so `why` tells of the first failure.
        // A report that was opened before the CSV failed is removed by its destructor.
        if ((!options.output.empty() && !report.open(options.output, why)) ||
            (!options.csv.empty() && !csv.open(options.csv, why))) {
            std::cerr << "provjeri: " << why << "\n";
            return usage_error;
        }
        std::error_code error;
        // Made absolute, so the path holds for a process with another working folder. For --output
        // out/r.xml it is provjeri-out inside out; without --output it is in the current folder.
        folder = options.output.empty()
                     ? fs::absolute("provjeri-out", error)
                     : fs::absolute(options.output, error).parent_path() / "provjeri-out";
        // False without an error when the folder is already there. Then tidy() never removes it,
        // even when asked to remove all, since it may hold outputs of earlier checks.
        folder_made = fs::create_directory(folder, error);
        if (error) {
            std::cerr << "provjeri: cannot make " << folder.string() << ": " << error.message()
                      << "\n";
            return usage_error;
        }
        return 0;
    }
    // Removes the folder of full outputs where this check made it and saved nothing, or (`all`)
    // anything at all.
    void tidy(bool all)
    {
        std::error_code ignored;
        if (folder_made && (all || fs::is_empty(folder, ignored)))
            fs::remove_all(folder, ignored);
    }
};

// The runs' walls as `options` ask for them; 0, or the exit status when they cannot be had.
int prepare_walls(const Options &options)
{
    bool wine = runs_under_wine(options.launcher);
    // The text says which wall cannot be had, and an empty one means that nothing is missing. The
    // Wine message is added only if the system itself raised no other and the user did not turn
    // the walls off. Under `auto` the text is a notice and the check goes on; under `required` it
    // stops with status 6.
    std::string missing = prepare_spawning(options.isolation);
    if (missing.empty() && wine && options.isolation != Isolation::off)
        missing = "under Wine the runs are not walled off (its server lives outside them and "
                  "signals their threads): each keeps its limits, a session and a scratch folder "
                  "of its own";
    if (missing.empty())
        return 0;
    std::cerr << "provjeri: " << missing << "\n";
    if (options.isolation == Isolation::required) {
        std::cerr << "provjeri: --isolation required: nothing was run\n";
        return walls_missing;
    }
    return 0;
}

// How the cases run: the level, the limits, and the compatibility commands.
CheckOptions check_options(const Options &options, const std::string &compat)
{
    CheckOptions check;
    // The default limit is set first and a --timeout then replaces it. The scale is the launcher's
    // default over the native one: with the 5 and 30 seconds of the usage text it is 6, and
    // --timeout 2 under a launcher then gives 2 * 1000 * 6 = 12000 ms. For a native program the
    // scale is 1.
    check.level = options.level;
    bool launched = !options.launcher.empty();
    limit_case(check.run.limits, default_cpu_limit(launched));
    // Timeouts are given for a native program: a launcher gets as many times more as its default
    // does.
    check.timeout_scale = static_cast<double>(default_cpu_limit(launched).count()) /
                          static_cast<double>(default_cpu_limit(false).count());
    if (options.timeout)
        limit_case(check.run.limits, std::chrono::milliseconds(static_cast<long long>(
                                         *options.timeout * 1000 * check.timeout_scale)));
    check.run.compat_bin = compat_commands(compat);
    return check;
}

// Without --compiler the list of words stays empty and the kind is gcc; compiler_kind() is asked
// only about a command that was given.
BuildSettings build_settings(const Options &options, const std::string &compat,
                             const Scratch &scratch)
{
    // Made whole, not assigned member by member: GCC 12 for arm64 at -O3 takes the copy
    // assignment of the compiler's words for a null dereference once check() inlines this.
    CompilerKind kind =
        options.compiler.empty() ? CompilerKind::gcc : compiler_kind(options.compiler);
    return BuildSettings{options.compiler, kind, compat, scratch.path()};
}

// Writes the report where it belongs; 0, or the checker's trouble.
int write_reports(const Options &options, Outputs &outputs, const Report &report)
{
    std::string why;
    // The class's table is written and committed before the main report, so it stays in place even
    // if the main report then fails.
    if (!options.class_folder.empty() && !options.csv.empty()) {
        write_report(outputs.csv.out(), report, Format::csv, false);
        if (!outputs.csv.commit(why)) {
            std::cerr << "provjeri: " << why << "\n";
            return checker_trouble;
        }
    }
    if (options.output.empty()) {
        // Colour needs a terminal that can show it, and a NO_COLOR that is unset or empty. Reports
        // written into files never have it.
        const char *no_colour = std::getenv("NO_COLOR");
        bool colour = colour_terminal() && (no_colour == nullptr || *no_colour == '\0');
        write_report(std::cout, report, options.format, colour);
        // The stream is flushed before its state is tested: a full disk or a closed pipe may show
        // only when the last bytes leave the buffer.
        std::cout.flush();
        return std::cout ? 0 : checker_trouble;
    }
    write_report(outputs.report.out(), report, options.format, false);
    if (!outputs.report.commit(why)) {
        std::cerr << "provjeri: " << why << "\n";
        return checker_trouble;
    }
    return 0;
}

int check(const Options &options, const Known &known)
{
    const std::vector<cases::Exercise> &exercises = known.exercises;
    // The order of these objects matters, as they are destroyed in reverse: the Wine session ends
    // first, then the scratch folder goes, and last the report files drop what was not committed.
    // Paths that cannot be written are found before anything is built or run.
    Outputs outputs;
    if (int status = outputs.open(options))
        return status;
    Scratch scratch;
    std::string why;
    if (!scratch.make(why)) {
        std::cerr << "provjeri: " << why << "\n";
        // Nothing has run yet, so a folder of outputs that this check made is of no use to anyone
        // and goes.
        outputs.tidy(true);
        return checker_trouble;
    }
    if (int status = prepare_walls(options)) {
        outputs.tidy(true);
        return status;
    }
    // Under Wine, one Wine server for every run of the check, stopped after the last.
    WineSession wine(options.launcher, screen_cases_run(options, exercises));
    if (!wine.note().empty())
        std::cerr << "provjeri: " << wine.note() << "\n";
    std::string compat = compat_folder();
    CheckOptions check = check_options(options, compat);
    check.outputs_folder = outputs.folder.string();
    BuildSettings building = build_settings(options, compat, scratch);

    Report report;
    report.level = options.level;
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
    }
    // The folder of outputs is tidied only after the last run. After an interrupt it goes with all
    // it holds, since the outputs belong to a check that was cut short.
    no_more_runs();
    outputs.tidy(interrupted != 0);
    // No report is written from a check that was cut short. The status returned here is not seen
    // outside, because main() ends the process by the signal.
    if (interrupted)
        return checker_trouble;
    std::error_code error;
    // Asked after the tidying, so the report names the folder only if it still exists, because a
    // case's output was saved or because it was there before.
    if (fs::is_directory(outputs.folder, error))
        report.outputs_folder = outputs.folder.string();
    // A replaced exercise is mentioned only if it has a result in this report; the others would be
    // noise to the reader.
    for (const Report::Replaced &replaced : known.replaced)
        if (std::any_of(report.exercises.begin(), report.exercises.end(),
                        [&](const ExerciseResult &e) { return e.exercise == replaced.exercise; }))
            report.replaced.push_back(replaced);
    if (int status = write_reports(options, outputs, report))
        return status;
    // Comes after the report is written, so a report asked for with --output exists even when it
    // is empty. The paths that were left out are listed here to show why nothing matched.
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
    // Only the exercises that the folder's files define can be recorded. A solution of a built-in
    // exercise is not found here unless the folder has a file for it.
    Found found = find_solutions(options.paths, known.from_folder);
    for (const LeftOut &left : found.left_out)
        std::cerr << "provjeri: left out: " << cases::printable(left.line()) << "\n";
    if (found.solutions.empty()) {
        std::cerr << "provjeri: nothing to record: no reference solution of an exercise of "
                  << cases::printable(options.cases_folder) << "\n";
        return nothing_to_check;
    }
    Scratch scratch;
    std::string why;
    if (!scratch.make(why)) {
        std::cerr << "provjeri: " << why << "\n";
        return checker_trouble;
    }
    if (int status = prepare_walls(options))
        return status;
    // Under Wine, one Wine server for every run of the check, stopped after the last.
    WineSession wine(options.launcher, screen_cases_run(options, known.exercises));
    if (!wine.note().empty())
        std::cerr << "provjeri: " << wine.note() << "\n";
    std::string compat = compat_folder();
    CheckOptions check = check_options(options, compat);
    // The references are taken one after another, so each one's cases may use all the jobs;
    // check_paths() has to divide them instead.
    check.jobs = options.jobs;
    BuildSettings building = build_settings(options, compat, scratch);
    // Holds the worst result so far: 1 for a case that could not be recorded, 2 for a reference
    // that could not be built or started. With max, a later 1 does not hide an earlier 2.
    int status = 0;
    for (const Solution &solution : found.solutions) {
        // Always finds one, since load_exercises() puts every exercise named in `from_folder` into
        // this list too. Its `file` is the case file to be written.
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
            // Flushed at once, so that where both streams go to one terminal the changes appear
            // before the remarks about them.
            std::cout << recording.diff << std::flush;
            for (const std::string &line : recording.said)
                std::cerr << "provjeri: " << cases::printable(line) << "\n";
            if (recording.failed)
                status = std::max(status, 1);
        } catch (const cases::Error &error) {
            // A case file that cannot be used ends the whole recording, not just this reference.
            // Files already written for earlier references stay as they are.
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
    if (argc == 2 && std::string(argv[1]) == "--console-host")
        return console_host();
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
    // Before any thread, and while provjeri is small: what every run is started from.
    if (!options.list)
        start_spawning(runs_under_wine(options.launcher) ? Isolation::off : options.isolation,
                       options.jobs);
    // Set before any folder or temporary file is made, so that from there on a Ctrl-C lets the
    // destructors remove them and does not kill the process on the spot.
    catch_interrupts();
    int status = 0;
    try {
        Known known = load_exercises(options);
        if (options.list) {
            list(known.exercises);
        } else {
            prepare_runs();
            status = options.record ? record_cases(options, known) : check(options, known);
        }
    } catch (const UsageError &error) {
        // The usage text is not repeated for errors found this late. This handler must stand
        // before the one for std::exception, from which UsageError derives, or the status would be
        // 3 and not 4.
        std::cerr << "provjeri: " << cases::printable(error.what()) << "\n";
        status = usage_error;
    } catch (const cases::Error &error) {
        std::cerr << "provjeri: " << cases::printable(error.what()) << "\n";
        status = usage_error;
    } catch (const std::exception &error) {
        std::cerr << "provjeri: " << error.what() << "\n";
        status = checker_trouble;
    }
    // By now the objects of check() or record_cases() are destroyed, also after an exception, and
    // their folders and temporary files with them. --list comes through here too, although it
    // started no spawning.
    end_spawning();
    // Tested last, so that the signal decides how the process ends, whatever status the check came
    // to.
    if (interrupted)
        end_by(interrupted);
    return status;
}
