#include "checker/provjeri/build.h"

#include "checker/provjeri/compiler.h"
#include "checker/provjeri/tool.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace provjeri {

namespace {

// What a file is by its name and mode, or nothing that provjeri checks.
enum class FileKind { cpp, c, program, other };

// `given`: named on the command line, where any program counts, whatever its name ends in; in a
// folder only those named as programs are (circle, circle.exe), not scripts or objects.
FileKind kind_of(const fs::path &file, bool given = false)
{
    std::string extension = lower(file.extension().string());
    if (extension == ".cpp" || extension == ".cc" || extension == ".cxx")
        return FileKind::cpp;
    if (extension == ".c")
        return FileKind::c;
    if (extension == ".exe")
        return FileKind::program;
    std::error_code error;
    fs::perms mode = fs::status(file, error).permissions();
    if ((extension.empty() || given) && !error && (mode & fs::perms::owner_exec) != fs::perms::none)
        return FileKind::program;
    return FileKind::other;
}

Solution::Kind solution_kind(FileKind kind)
{
    switch (kind) {
    case FileKind::cpp:
        return Solution::Kind::cpp;
    case FileKind::c:
        return Solution::Kind::c;
    default:
        return Solution::Kind::program;
    }
}

bool is_source(Solution::Kind kind)
{
    return kind != Solution::Kind::program;
}

class Finder {
public:
    explicit Finder(const std::vector<std::string> &exercises)
        : exercises_(exercises.begin(), exercises.end())
    {
    }

    void path(const std::string &given)
    {
        std::error_code error;
        if (fs::is_directory(given, error))
            folder(given);
        else if (fs::exists(given, error))
            file(given, given, fs::path(given).stem().string());
        else if (std::size_t equals = given.find('='); equals != std::string::npos)
            named(given.substr(0, equals), given.substr(equals + 1));
        else
            found_.left_out.push_back(given + ": no such file or folder");
    }

    Found result() { return std::move(found_); }

private:
    void named(const std::string &exercise, const std::string &given)
    {
        std::error_code error;
        if (exercises_.count(exercise) == 0)
            found_.left_out.push_back(exercise + "=" + given + ": " + exercise +
                                      " is no exercise (provjeri --list lists them)");
        else if (!fs::exists(given, error))
            found_.left_out.push_back(given + ": no such file");
        else if (fs::is_directory(given, error))
            found_.left_out.push_back(given + ": a folder, where " + exercise + "= needs a file");
        else
            file(given, given, exercise);
    }

    // A file given by itself: anything it cannot be is said.
    void file(const std::string &shown, const fs::path &path, const std::string &exercise)
    {
        FileKind kind = kind_of(path, true);
        if (kind == FileKind::other)
            found_.left_out.push_back(shown + ": not a source (.cpp, .c) or a program");
        else
            add(shown, exercise, solution_kind(kind));
    }

    // A folder's sources and programs, by name; other files (notes, headers, objects) are not
    // looked at. A program beside a source of the same name is taken as built from it.
    void folder(const std::string &given)
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (const fs::directory_entry &entry : fs::directory_iterator(given, error))
            if (entry.is_regular_file(error) && entry.path().filename().string()[0] != '.' &&
                kind_of(entry.path()) != FileKind::other)
                files.push_back(entry.path());
        if (error)
            found_.left_out.push_back(given + ": cannot be read: " + error.message());
        std::sort(files.begin(), files.end());
        std::set<std::string> sources;
        for (const fs::path &file : files)
            if (kind_of(file) != FileKind::program)
                sources.insert(file.stem().string());
        for (const fs::path &file : files) {
            FileKind kind = kind_of(file);
            std::string stem = file.stem().string();
            if (kind == FileKind::program && sources.count(stem) != 0)
                continue;
            add(file.string(), stem, solution_kind(kind));
        }
    }

    void add(const std::string &shown, const std::string &exercise, Solution::Kind kind)
    {
        if (exercises_.count(exercise) == 0) {
            found_.left_out.push_back(shown + ": names no exercise (provjeri --list lists them; " +
                                      "EXERCISE=" + shown + " names one)");
            return;
        }
        auto [first, added] = given_.emplace(exercise, shown);
        if (!added) {
            found_.left_out.push_back(shown + ": " + exercise + " is given already, by " +
                                      first->second);
            return;
        }
        found_.solutions.push_back({exercise, shown, kind});
    }

    std::set<std::string> exercises_;
    std::map<std::string, std::string> given_; // exercise: the file that gave it
    Found found_;
};

// Compiler messages for a person: at most `lines` lines of at most `width` characters, plain
// ASCII (a learner's comments may quote letters with diacritics).
std::string first_lines(const std::string &text, int lines, std::size_t width)
{
    std::string shown;
    std::size_t start = 0;
    for (int line = 0; line < lines && start < text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        std::string one = text.substr(start, end == std::string::npos ? end : end - start);
        for (char &c : one)
            if (static_cast<unsigned char>(c) >= 0x7f ||
                (static_cast<unsigned char>(c) < 0x20 && c != '\t'))
                c = '?';
        if (one.size() > width)
            one = one.substr(0, width) + "...";
        shown += one + "\n";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    if (start < text.size())
        shown += "...\n";
    return shown;
}

bool runs_under_wine(const std::vector<std::string> &launcher)
{
    return !launcher.empty() &&
           fs::path(launcher[0]).filename().string().find("wine") != std::string::npos;
}

constexpr int shown_lines = 20;
constexpr std::size_t shown_width = 200;
constexpr std::size_t compiler_output_cap = 64 * 1024;

} // namespace

Found find_solutions(const std::vector<std::string> &paths,
                     const std::vector<std::string> &exercises)
{
    Finder finder(exercises);
    for (const std::string &path : paths)
        finder.path(path);
    return finder.result();
}

Built build(const Solution &solution, const std::string &label, const BuildSettings &settings,
            const std::vector<std::string> &launcher)
{
    Built built;
    Program &program = built.program;
    program.exercise = solution.exercise;
    program.launcher = launcher;
    program.windows = windows_host || runs_under_wine(launcher) ||
                      lower(fs::path(solution.file).extension().string()) == ".exe";
    if (!is_source(solution.kind)) {
        std::error_code error;
        fs::path absolute = fs::absolute(solution.file, error);
        program.path = error ? solution.file : absolute.string();
        return built;
    }

    bool c = solution.kind == Solution::Kind::c;
    bool given = !settings.compiler.empty();
    std::optional<Compiler> compiler = given ? Compiler{settings.compiler, settings.compiler_kind}
                                             : find_compiler(c, this_system());
    if (!compiler) {
        built.error = no_compiler(c, solution.file, windows_host);
        return built;
    }
    fs::path folder = fs::path(settings.scratch) / label;
    std::error_code error;
    fs::create_directories(folder, error);
    program.path = (folder / (solution.exercise + program_suffix)).string();

    // A file named like an option is not taken for one.
    std::string source = solution.file[0] == '-' ? "./" + solution.file : solution.file;
    std::vector<std::string> command = compile_command(
        *compiler, {source, c, given, settings.compat, program.path, folder.string()});

    ToolRun run = run_tool(command, settings.limit, compiler_output_cap);
    built.compiler_cpu = run.cpu;
    std::string said = compiler_messages(compiler->kind, run.output, source);
    if (!run.started)
        built.error = "the compiler cannot be started: " + run.output + "\n";
    else if (run.timed_out)
        built.error =
            "the compiler did not finish within " + std::to_string(settings.limit.count()) + " s\n";
    else if (run.status < 0)
        built.error = "the compiler was stopped at a limit of its memory, time or output:\n" +
                      first_lines(said, shown_lines, shown_width);
    else if (run.status != 0)
        built.error = "does not compile:\n" + first_lines(said, shown_lines, shown_width);
    else if (!said.empty())
        built.warnings = first_lines(said, shown_lines, shown_width);
    return built;
}

std::string compat_folder()
{
    std::string self = executable_folder();
    if (self.empty())
        return "";
    std::error_code error;
    fs::path compat = fs::path(self).parent_path() / COMPAT_DIR;
    if (!fs::exists(compat / "include" / "conio.h", error))
        return "";
    return fs::canonical(compat, error).string();
}

std::string compat_commands(const std::string &compat)
{
    std::error_code error;
    if (compat.empty() || !fs::is_directory(fs::path(compat) / "bin", error))
        return "";
    return (fs::path(compat) / "bin").string();
}

} // namespace provjeri
