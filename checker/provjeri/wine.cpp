// The Wine of a check under `--launcher wine`, on Linux (wine.h). Wine's own commands run
// outside every run's walls and limits, in sessions of their own with nothing of provjeri's
// open: what Wine starts goes on running and would keep a descriptor given to it, so that
// whoever reads provjeri's output would never see it end.

#include "checker/provjeri/wine.h"
#include "checker/provjeri/tool.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace provjeri {

namespace {

// Starts `argv` in a session of its own, its standard streams the null device. Returns its pid,
// or -1 with `why` said.
pid_t start_detached(const std::vector<std::string> &argv, std::string &why)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The signals a shell would give it: none blocked, none ignored that provjeri ignores.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signo : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&defaults, signo);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    std::vector<char *> words;
    for (const std::string &word : argv)
        words.push_back(const_cast<char *>(word.c_str()));
    words.push_back(nullptr);
    pid_t pid = -1;
    std::string path = argv[0].find('/') == std::string::npos ? find_on_path(argv[0]) : argv[0];
    int error = path.empty()
                    ? ENOENT
                    : posix_spawn(&pid, path.c_str(), &actions, &attributes, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        why = "cannot run " + argv[0] + ": " + std::strerror(error);
        return -1;
    }
    return pid;
}

// Runs `argv` to its end, at most `limit`: its exit status, or -1 with `why` said.
int run_detached(const std::vector<std::string> &argv, std::chrono::seconds limit, std::string &why)
{
    pid_t pid = start_detached(argv, why);
    if (pid < 0)
        return -1;
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) {
            why = argv[0] + ": " + std::strerror(errno);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= until) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            why = argv[0] + " did not end within " + std::to_string(limit.count()) + " s";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The wineserver of the launcher's Wine: beside it, or on the PATH.
std::string server_of(const std::string &wine)
{
    std::string path = wine.find('/') == std::string::npos ? find_on_path(wine) : wine;
    std::error_code error;
    std::filesystem::path beside = std::filesystem::path(path).parent_path() / "wineserver";
    if (!path.empty() && std::filesystem::exists(beside, error))
        return beside.string();
    return "wineserver";
}

} // namespace

WineSession::WineSession(const std::vector<std::string> &launcher, bool desktop)
{
    if (!runs_under_wine(launcher))
        return;
    const char *named = std::getenv("WINEPREFIX");
    const char *home = std::getenv("HOME");
    if (named != nullptr && *named != '\0')
        prefix_ = named;
    else if (home != nullptr)
        prefix_ = std::string(home) + "/.wine";
    else
        return; // Wine itself will say what it misses
    setenv("WINEPREFIX", prefix_.c_str(), 1);
    std::error_code error;
    std::filesystem::create_directories(prefix_, error);
    server_ = server_of(launcher[0]);
    std::string why;
    // Status 2: a server already runs for this prefix.
    int started = run_detached({server_, "--persistent"}, std::chrono::seconds(30), why);
    if (started == 2) {
        if (desktop)
            note_ = "Wine's server for " + prefix_ +
                    " was running already: provjeri leaves it "
                    "as it is. If its screen cases stop at a key, start Wine's desktop there "
                    "first: WINEPREFIX=" +
                    prefix_ + " wine explorer.exe /desktop=default";
        return;
    }
    if (started != 0) {
        note_ = "cannot start Wine's server for " + prefix_ + ": " +
                (why.empty() ? server_ + " ended with status " + std::to_string(started) : why);
        return;
    }
    own_ = true;
    // A new prefix is made at the first program Wine starts in it, which takes some seconds;
    // once, here, rather than inside the first cases' limits.
    std::vector<std::string> ready = launcher;
    ready.insert(ready.end(), {"cmd.exe", "/c", "exit"});
    if (run_detached(ready, std::chrono::seconds(180), why) < 0)
        note_ = "Wine did not make its prefix " + prefix_ + " ready: " + why;
    // Without a display, the first key Wine's console translates starts a desktop, and now and
    // then that never comes back: one started first makes that rare. With a display there is
    // one, and it would show a window.
    auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (desktop && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::vector<std::string> explorer = launcher;
        explorer.insert(explorer.end(), {"explorer.exe", "/desktop=default"});
        if (start_detached(explorer, why) < 0)
            note_ = "cannot start Wine's desktop: " + why;
    }
}

WineSession::~WineSession()
{
    if (!own_)
        return;
    // Everything Wine runs in the prefix goes with its server; then wait until it has gone.
    std::string why;
    run_detached({server_, "--kill"}, std::chrono::seconds(30), why);
    run_detached({server_, "--wait"}, std::chrono::seconds(30), why);
}

} // namespace provjeri
