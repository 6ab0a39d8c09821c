#include "checker/provjeri/build.h"

#include "checker/provjeri/compiler.h"
#include "checker/provjeri/tool.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace provjeri {

namespace {

std::string trimmed(const std::string &text)
{
    std::size_t first = text.find_first_not_of(" \t\r");
    std::size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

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

// The edit distance between two names: how many letters must be put in, taken out or changed
// to make one the other.
std::size_t distance(const std::string &a, const std::string &b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

class Finder {
public:
    Finder(const std::vector<std::string> &exercises, const std::string &inside) : inside_(inside)
    {
        for (const std::string &exercise : exercises)
            exercises_.emplace(lower(exercise), exercise);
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
            leave_out(given, "no such file or folder");
    }

    Found result() { return std::move(found_); }

private:
    void leave_out(const std::string &path, const std::string &reason)
    {
        found_.left_out.push_back({path, reason});
    }

    // The exercise a name stands for, whatever its letter case; empty when none.
    std::string exercise_named(const std::string &name) const
    {
        auto found = exercises_.find(lower(name));
        return found == exercises_.end() ? "" : found->second;
    }

    void named(const std::string &exercise, const std::string &given)
    {
        std::error_code error;
        if (exercise_named(exercise).empty())
            leave_out(exercise + "=" + given, exercise + " is no exercise" + suggestion(exercise));
        else if (!fs::exists(given, error))
            leave_out(given, "no such file");
        else if (fs::is_directory(given, error))
            leave_out(given, "a folder, where " + exercise + "= needs a file");
        else
            file(given, given, exercise);
    }

    // A file given by itself: anything it cannot be is said.
    void file(const std::string &shown, const fs::path &path, const std::string &exercise)
    {
        FileKind kind = kind_of(path, true);
        if (kind == FileKind::other)
            leave_out(shown, "not a source (.cpp, .c) or a program");
        else
            add(shown, exercise, solution_kind(kind));
    }

    // A folder's sources and programs, by name; other files (notes, headers, objects) are not
    // looked at, and the folders inside it are said not to be. A program beside a source of the
    // same name is taken as built from it.
    void folder(const std::string &given)
    {
        std::vector<fs::path> files;
        std::vector<std::string> folders;
        std::error_code error;
        for (const fs::directory_entry &entry : fs::directory_iterator(given, error)) {
            if (entry.path().filename().string()[0] == '.')
                continue;
            if (entry.is_directory(error))
                folders.push_back(entry.path().string());
            else if (entry.is_regular_file(error) && kind_of(entry.path()) != FileKind::other)
                files.push_back(entry.path());
        }
        if (error)
            leave_out(given, "cannot be read: " + error.message());
        std::sort(folders.begin(), folders.end());
        for (const std::string &inner : folders)
            leave_out(inner, "a folder inside " + inside_ + ", not looked into");
        std::sort(files.begin(), files.end());
        std::set<std::string> sources;
        for (const fs::path &file : files)
            if (kind_of(file) != FileKind::program)
                sources.insert(lower(file.stem().string()));
        for (const fs::path &file : files) {
            FileKind kind = kind_of(file);
            std::string stem = file.stem().string();
            if (kind == FileKind::program && sources.count(lower(stem)) != 0)
                continue;
            add(file.string(), stem, solution_kind(kind));
        }
    }

    // For a name that is no exercise: the exercises nearest to it, if any is near, as "; did you
    // mean circle? 'circle=moja zadaca/krug.cpp' checks it as circle", with the file's
    // EXERCISE=FILE quoted for a shell; otherwise where the names are.
    std::string suggestion(const std::string &name, const std::string &file = "") const
    {
        std::string wanted = lower(name);
        std::replace(wanted.begin(), wanted.end(), '_', '-');
        std::replace(wanted.begin(), wanted.end(), ' ', '-');
        std::size_t best = std::string::npos;
        std::vector<std::string> nearest;
        for (const auto &[key, exercise] : exercises_) {
            std::size_t d = distance(wanted, key);
            if (d > std::max<std::size_t>(2, key.size() / 4) || d > best)
                continue;
            if (d < best)
                nearest.clear();
            best = d;
            nearest.push_back(exercise);
        }
        if (nearest.empty())
            return file.empty() ? " (provjeri --list lists them)"
                                : " (provjeri --list lists them; " +
                                      shell_word("EXERCISE=" + file) + " names one)";
        std::string names;
        for (std::size_t i = 0; i < nearest.size(); ++i)
            names += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
        std::string text = "; did you mean " + names + "?";
        if (!file.empty())
            text += " " + shell_word(nearest[0] + "=" + file) + " checks it as " + nearest[0];
        return text;
    }

    void add(const std::string &shown, const std::string &name, Solution::Kind kind)
    {
        std::string exercise = exercise_named(name);
        if (exercise.empty()) {
            leave_out(shown, "names no exercise" + suggestion(name, shown));
            return;
        }
        auto [first, added] = given_.emplace(exercise, shown);
        if (!added) {
            leave_out(shown, exercise + " is given already, by " + first->second);
            return;
        }
        if (name != exercise)
            found_.matched_by_case.push_back(shown + " is " + exercise);
        found_.solutions.push_back({exercise, shown, kind});
    }

    std::map<std::string, std::string> exercises_; // in lower case: as the cases name it
    std::string inside_;                           // what a folder given is, for a folder in it
    std::map<std::string, std::string> given_;     // exercise: the file that gave it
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

// What a line of the learner's source says, for a hint: its text without the blanks at its
// ends, plain ASCII, bounded; empty when it cannot be read.
std::string source_line(const std::string &file, int number)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    for (int at = 1; at <= number && std::getline(in, line); ++at) {
        if (at == number) {
            std::string shown = first_lines(trimmed(line), 1, 80);
            shown.pop_back(); // first_lines' line break
            return shown;
        }
    }
    return "";
}

// A warning the compiler gave at a line of the learner's source.
struct Warning {
    int line = 0;
    std::string message; // "suggest parentheses around assignment used as truth value"
    std::string flag;    // "-Wparentheses" (GCC's "-Wformat=" without its "=")
};

// The warnings at lines of `source` in the compiler's output, in their order
// ("dir/branch.c:8:9: warning: message [-Wflag]", as GCC and Clang write them).
std::vector<Warning> warnings_in(const std::string &output, const std::string &source)
{
    std::vector<Warning> found;
    std::string name = fs::path(source).filename().string();
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::size_t mark = text.find(": warning: ");
        if (mark == std::string::npos)
            continue;
        std::string where = text.substr(0, mark); // the file, its line, its column
        std::size_t column = where.rfind(':');
        std::size_t line = column == std::string::npos || column == 0
                               ? std::string::npos
                               : where.rfind(':', column - 1);
        if (line == std::string::npos || fs::path(where.substr(0, line)).filename() != name)
            continue;
        Warning warning;
        warning.line = std::atoi(where.substr(line + 1, column - line - 1).c_str());
        warning.message = text.substr(mark + std::strlen(": warning: "));
        if (std::size_t open = warning.message.rfind(" [-W");
            open != std::string::npos && warning.message.ends_with("]")) {
            warning.flag = warning.message.substr(open + 2);
            warning.flag.pop_back();
            if (warning.flag.ends_with("="))
                warning.flag.pop_back();
        }
        if (warning.line > 0)
            found.push_back(warning);
    }
    return found;
}

// Whether a warning may explain a failure: all but those of names never used (and of results
// not looked at, such as scanf's).
bool may_explain(const Warning &warning)
{
    return warning.flag.empty() || !warning.flag.starts_with("-Wunused-") ||
           warning.flag == "-Wunused-value";
}

// What a beginner reads into a warning that often goes with a failure, or empty.
std::string meaning(const Warning &warning)
{
    if (warning.flag == "-Wparentheses" && warning.message.find("assignment") != std::string::npos)
        return "= assigns a value, == compares two";
    // GCC: "expects argument of type 'int *', but argument 2 has type 'int'"; Clang: "format
    // specifies type 'int *' but the argument has type 'int'".
    std::size_t pointer = warning.message.find(" *'");
    std::size_t has = warning.message.find("has type '");
    if (warning.flag == "-Wformat" && pointer != std::string::npos && has != std::string::npos &&
        pointer < has && warning.message.find('*', has) == std::string::npos)
        return "scanf stores what it reads at the address it is given: &x, not x";
    return "";
}

bool is_main_not_int(const Warning &warning)
{
    return warning.flag == "-Wmain" || warning.flag == "-Wmain-return-type";
}

const char void_main_hint[] = "Visual Studio accepts void main; C and C++ want int main, which "
                              "returns 0";

// The hints that what the compiler said of a source it built gives each failed case.
std::vector<std::string> case_hints(const std::string &output, const std::string &source)
{
    std::vector<std::string> hints;
    constexpr std::size_t most = 3;
    for (const Warning &warning : warnings_in(output, source)) {
        if (is_main_not_int(warning)) {
            hints.push_back(std::string(void_main_hint) +
                            " (with void main the exit status is whatever was left behind)");
            continue;
        }
        if (!may_explain(warning) || hints.size() >= most)
            continue;
        std::string line = source_line(source, warning.line);
        std::string hint = "the compiler warned at line " + std::to_string(warning.line) +
                           (line.empty() ? std::string() : ", `" + line + "`") + ": " +
                           first_lines(warning.message, 1, 200);
        hint.pop_back(); // first_lines' line break
        if (std::string said = meaning(warning); !said.empty())
            hint += " (" + said + ")";
        hints.push_back(hint);
    }
    return hints;
}

// A hint for a source that does not compile, for a habit the compiler's words show, or empty.
std::string error_hint(const std::string &output)
{
    std::string text = lower(output);
    // GCC: "fatal error: windows.h: No such file or directory"; Clang: "'windows.h' file not
    // found". Visual Studio's templates spell it Windows.h.
    if (text.find("windows.h: no such file") != std::string::npos ||
        text.find("'windows.h' file not found") != std::string::npos)
        return "windows.h is Windows' own header, and none of its calls is here: the exercises "
               "need none of it (system(\"cls\") needs stdlib.h, _getch conio.h, and nothing "
               "waits with Sleep)";
    // GCC: "'::main' must return 'int'"; Clang: "'main' must return 'int'".
    if (text.find("main' must return 'int'") != std::string::npos)
        return void_main_hint;
    return "";
}

// What a walled compile must see besides the system's folders: the compiler's own prefix when
// it is elsewhere (a --compiler path, and where a link of that name leads), the source, the
// compatibility folder.
std::vector<std::string> compile_sees(const std::vector<std::string> &command,
                                      const std::string &source, const std::string &compat)
{
    std::vector<std::string> seen;
    std::string compiler =
        command[0].find('/') == std::string::npos ? find_on_path(command[0]) : command[0];
    std::error_code error;
    fs::path given = fs::absolute(compiler, error).lexically_normal();
    for (const fs::path &path : {given, fs::weakly_canonical(given, error)}) {
        fs::path prefix = path.parent_path();
        if (prefix.filename() == "bin")
            prefix = prefix.parent_path();
        bool system = false;
        for (const char *folder : {"/usr", "/bin", "/sbin", "/lib"})
            system = system || prefix.string().starts_with(folder);
        if (!compiler.empty() && !system && prefix.has_relative_path() &&
            std::find(seen.begin(), seen.end(), prefix.string()) == seen.end())
            seen.push_back(prefix.string());
    }
    seen.push_back(source);
    if (!compat.empty())
        seen.push_back(compat);
    // A folder shown read-only cannot take another inside it (a stand-in compiler beside the
    // source): the outer one shows both.
    auto inside = [](const std::string &path, const std::string &folder) {
        return path != folder && path.starts_with(folder) && path[folder.size()] == '/';
    };
    std::vector<std::string> outermost;
    for (const std::string &path : seen)
        if (std::none_of(seen.begin(), seen.end(),
                         [&](const std::string &other) { return inside(path, other); }) &&
            std::find(outermost.begin(), outermost.end(), path) == outermost.end())
            outermost.push_back(path);
    return outermost;
}

// Whether `name` (a path, or a name the PATH finds) is a program that could be started.
bool is_program(const std::string &name)
{
    if (name.find_first_of(windows_host ? "/\\" : "/") == std::string::npos)
        return !find_on_path(name).empty();
    std::error_code error;
    if (windows_host)
        return fs::is_regular_file(name, error) || fs::is_regular_file(name + ".exe", error);
    fs::file_status status = fs::status(name, error);
    return fs::is_regular_file(status) &&
           (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                    fs::perms::others_exec)) != fs::perms::none;
}

constexpr int shown_lines = 20;
constexpr std::size_t shown_width = 200;
constexpr std::size_t compiler_output_cap = 64 * 1024;

// The compile cache to compile through, and the folder it keeps its cache in: ccache named
// first in --compiler (taken off `compiler`), or on the PATH unless CCACHE_DISABLE is set.
struct Cache {
    std::string program;
    std::string folder;
    bool own = false; // the folder is provjeri's own
};

Cache compile_cache(std::vector<std::string> &compiler)
{
    Cache cache;
    if (fs::path(compiler[0]).stem() == "ccache" && compiler.size() > 1) {
        cache.program = compiler[0];
        compiler.erase(compiler.begin());
    } else if (const char *off = std::getenv("CCACHE_DISABLE"); off == nullptr || *off == '\0') {
        cache.program = find_on_path(std::string("ccache") + program_suffix);
    }
    if (cache.program.empty())
        return cache;
    // CCACHE_DIR, or a folder of provjeri's own in a parent only its user may enter. The run's
    // HOME is its scratch folder, so the folder is always named to it.
    const char *dir = std::getenv("CCACHE_DIR");
    const char *xdg = std::getenv("XDG_CACHE_HOME");
    const char *home = std::getenv("HOME");
    fs::path parent = xdg != nullptr && *xdg != '\0' ? fs::path(xdg) / "provjeri"
                      : home != nullptr              ? fs::path(home) / ".cache" / "provjeri"
                                                     : fs::path();
    cache.own = dir == nullptr || *dir == '\0';
    fs::path folder = cache.own ? parent / "ccache" : fs::path(dir);
    std::error_code error;
    if (cache.own && !parent.empty() && fs::create_directories(parent, error))
        fs::permissions(parent, fs::perms::owner_all, error);
    if (folder.empty() || (fs::create_directories(folder, error), error))
        cache.program.clear();
    else
        cache.folder = fs::absolute(folder, error).string();
    return cache;
}

// The commands that build `job`: one; or, through a compile cache (GCC's kind), a compile and a
// link, so that an unchanged source is taken from the cache the next time.
std::vector<std::vector<std::string>> build_steps(const Compiler &compiler, CompileJob job,
                                                  const Cache &cache)
{
    if (cache.program.empty() || compiler.kind != CompilerKind::gcc)
        return {compile_command(compiler, job)};
    job.object = job.output + ".o";
    std::vector<std::string> compile = compile_command(compiler, job);
    // In provjeri's own folder every entry may be written by every run: walled compiles may run
    // as another user than the checker's own unwalled ones, and no one else may enter its parent.
    compile.insert(compile.begin(), cache.program);
    if (cache.own)
        compile.insert(compile.begin(), "CCACHE_UMASK=000");
    compile.insert(compile.begin(), {"env", "CCACHE_DIR=" + cache.folder});
    return {compile, link_command(compiler, job)};
}

// What a compiler's run says of the solution `file`, into `built`: `said` is what it said, less
// what it always says; false when it was not built.
bool judged(const ToolRun &run, const std::string &said, std::chrono::seconds limit,
            const std::string &file, Built &built)
{
    built.trouble = run.trouble;
    if (run.trouble)
        built.error = "the compiler could not be run: " + run.output + "\n";
    else if (!run.started)
        built.error = "the compiler cannot be started: " + run.output + "\n";
    else if (run.timed_out)
        built.error =
            "the compiler did not finish within " + std::to_string(limit.count()) + " s\n";
    else if (run.status < 0)
        built.error = "the compiler was stopped at a limit of its memory, time or output:\n" +
                      first_lines(said, shown_lines, shown_width);
    else if (run.status != 0)
        built.error = "does not compile:\n" + first_lines(said, shown_lines, shown_width);
    else if (!said.empty())
        built.warnings += first_lines(said, shown_lines, shown_width);
    if (run.started && !run.timed_out && run.status > 0) {
        if (std::string hint = error_hint(said); !hint.empty())
            built.error += "hint: " + hint + "\n";
    } else if (run.status == 0) {
        std::vector<std::string> hints = case_hints(said, file);
        built.case_hints.insert(built.case_hints.end(), hints.begin(), hints.end());
    }
    return built.error.empty();
}
} // namespace

std::string shell_word(const std::string &word)
{
    bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::strchr("_@%+=:,./-", c) != nullptr;
    });
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string letter_case_note(const std::vector<std::string> &matched)
{
    if (matched.empty())
        return "";
    std::string note = "exercise names are matched whatever their letter case: ";
    for (std::size_t i = 0; i < matched.size(); ++i)
        note += (i == 0 ? "" : ", ") + matched[i];
    return note;
}

Found find_solutions(const std::vector<std::string> &paths,
                     const std::vector<std::string> &exercises, const std::string &inside)
{
    Finder finder(exercises, inside);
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
    if (error) {
        built.trouble = true;
        built.error = "cannot make " + folder.string() + ": " + error.message() + "\n";
        return built;
    }
    program.path = (folder / (solution.exercise + program_suffix)).string();
    // Absolute, as the compiler runs in a scratch folder of its own: never taken for an option.
    std::string source = fs::absolute(solution.file, error).lexically_normal().string();
    // A C++ compiler named by --compiler would take a .c file for C++, and compilers know an
    // extension in capitals by another language (.C is C++ to GCC) or none (.Cpp).
    std::string extension = fs::path(solution.file).extension().string();
    bool tell_language = (c && given) || extension != lower(extension);
    Cache cache = compile_cache(compiler->command);
    // Through a compile cache, a compiler that is not there would be the cache's error.
    if (const std::string &name = compiler->command[0]; !is_program(name)) {
        built.error = "the compiler cannot be started: " + name + " is not a program here\n";
        return built;
    }
    std::vector<std::vector<std::string>> steps = build_steps(
        *compiler, {source, c, tell_language, settings.compat, program.path, folder.string(), ""},
        cache);
    std::vector<std::string> writable = {folder.string()};
    if (!cache.folder.empty())
        writable.push_back(cache.folder);
    for (const std::vector<std::string> &step : steps) {
        ToolRun run = run_tool(step, settings.limit, compiler_output_cap,
                               compile_sees(compiler->command, source, settings.compat), writable);
        built.compiler_cpu += run.cpu;
        std::string said = compiler_messages(compiler->kind, run.output, source);
        if (!judged(run, said, settings.limit, solution.file, built))
            break;
    }
    return built;
}

void add_case_hints(ExerciseResult &result, const Built &built)
{
    for (CaseResult &one : result.cases)
        if (one.verdict == Verdict::failed)
            one.hints.insert(one.hints.end(), built.case_hints.begin(), built.case_hints.end());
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
