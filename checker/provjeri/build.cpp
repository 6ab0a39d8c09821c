#include "checker/provjeri/build.h"

#include "checker/provjeri/tool.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace provjeri {

namespace {

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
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

std::vector<std::string> found_compiler(bool c)
{
    const char *const cpp[] = {"c++", "g++", "clang++"};
    const char *const cc[] = {"cc", "gcc", "clang"};
    for (const char *name : c ? cc : cpp) {
        std::string path = find_on_path(std::string(name) + program_suffix);
        if (!path.empty())
            return {path};
    }
    return {};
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
    return seen;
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

// The commands that build `source` into `program`: one; or, through a compile cache, a compile
// and a link, so that an unchanged source is taken from the cache the next time.
std::vector<std::vector<std::string>> build_steps(const std::vector<std::string> &compiler,
                                                  bool given, bool c, const std::string &source,
                                                  const std::string &program,
                                                  const std::string &compat, const Cache &cache)
{
    // Ordinary flags: optimised, the usual warnings, the compiler's own language standard, and
    // no floating-point flags, so that a learner's float arithmetic is what it is anywhere.
    std::vector<std::string> compile = compiler;
    compile.insert(compile.end(), {"-O2", "-Wall"});
    if (!compat.empty())
        compile.insert(compile.end(), {"-I", compat + "/include"});
    // A C++ compiler named by --compiler would take a .c file for C++.
    if (c && given)
        compile.insert(compile.end(), {"-x", "c", source, "-x", "none"});
    else
        compile.push_back(source);
    std::vector<std::string> libraries;
    if (!compat.empty())
        libraries.push_back(compat + "/lib/libconio.a");
    if (c)
        libraries.push_back("-lm");
    if (cache.program.empty()) {
        compile.insert(compile.end(), libraries.begin(), libraries.end());
        compile.insert(compile.end(), {"-o", program});
        return {compile};
    }
    std::string object = program + ".o";
    compile.insert(compile.end(), {"-c", "-o", object});
    // In provjeri's own folder every entry may be written by every run: walled compiles may run
    // as another user than the checker's own unwalled ones, and no one else may enter its parent.
    compile.insert(compile.begin(), cache.program);
    if (cache.own)
        compile.insert(compile.begin(), "CCACHE_UMASK=000");
    compile.insert(compile.begin(), {"env", "CCACHE_DIR=" + cache.folder});
    std::vector<std::string> link = compiler;
    link.push_back(object);
    link.insert(link.end(), libraries.begin(), libraries.end());
    link.insert(link.end(), {"-o", program});
    return {compile, link};
}

// What a compiler's run says of the solution, into `built`; false when it was not built.
bool judged(const ToolRun &run, std::chrono::seconds limit, Built &built)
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
                      first_lines(run.output, shown_lines, shown_width);
    else if (run.status != 0)
        built.error = "does not compile:\n" + first_lines(run.output, shown_lines, shown_width);
    else if (!run.output.empty())
        built.warnings += first_lines(run.output, shown_lines, shown_width);
    return built.error.empty();
}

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
    std::vector<std::string> compiler = settings.compiler;
    bool given = !compiler.empty();
    if (!given)
        compiler = found_compiler(c);
    if (compiler.empty()) {
        built.error = c ? "no C compiler on the PATH (cc, gcc, clang); --compiler CMD names one\n"
                        : "no C++ compiler on the PATH (c++, g++, clang++); --compiler CMD "
                          "names one\n";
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
    Cache cache = compile_cache(compiler);
    std::vector<std::vector<std::string>> steps =
        build_steps(compiler, given, c, source, program.path, settings.compat, cache);
    std::vector<std::string> writable = {folder.string()};
    if (!cache.folder.empty())
        writable.push_back(cache.folder);
    for (const std::vector<std::string> &step : steps) {
        ToolRun run = run_tool(step, settings.limit, compiler_output_cap,
                               compile_sees(compiler, source, settings.compat), writable);
        built.compiler_cpu += run.cpu;
        if (!judged(run, settings.limit, built))
            break;
    }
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
