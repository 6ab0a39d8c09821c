// Linux: the spawner, forked from the checker before it starts a thread, and the nest.
//
// The spawner stays in the checker's own namespaces and makes plain cells itself. Walled cells
// come from the nest, a process it makes at once in a user namespace of its own that owns a
// network namespace with no interface up (not even lo): each walled cell gets user, PID, mount
// and IPC namespaces of its own, nested in the nest's, and shares that network namespace, which
// no run can bring an interface up in (it holds no capability there). A network namespace costs
// about 2 ms to make, so there is one, made while the checker reads its case files.
//
// Ids: unprivileged, the nest maps the checker's user alone, and a run holds the one id of its
// cell with every capability dropped. As root (CI runs as root), the nest maps root to root and
// 1000 inside to nobody (65534) outside: a cell is root inside, its runs are nobody everywhere;
// where only one id can be mapped (a checker that is root of a user namespace of one id), that
// one, without any capability.

#include "checker/provjeri/spawner_linux.h"
#include "checker/provjeri/spawn_wire.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

namespace provjeri::cells {

std::string error_text(int error)
{
    char text[128];
    return strerror_r(error, text, sizeof text);
}

void close_from(int first, int keep)
{
    auto close_range_of = [](unsigned from, unsigned to) {
        if (from <= to && syscall(SYS_close_range, from, to, 0U) != 0)
            for (unsigned fd = from; fd <= std::min(to, 4095U); ++fd)
                close(static_cast<int>(fd));
    };
    if (keep < first) {
        close_range_of(static_cast<unsigned>(first), ~0U);
        return;
    }
    close_range_of(static_cast<unsigned>(first), static_cast<unsigned>(keep) - 1);
    close_range_of(static_cast<unsigned>(keep) + 1, ~0U);
}

namespace {

using wire::Kind;
using wire::Note;

// The run's id inside a walled cell when two ids can be mapped.
constexpr uid_t inside_run_id = 1000;
// Whom runs are outside when the checker is root.
constexpr uid_t nobody = 65534;

void send_note(int socket, const Note &note, const int *fds = nullptr, int count = 0)
{
    (void)wire::send_message(socket, wire::encode(note), fds, count);
}

bool write_map(pid_t pid, const char *file, const std::string &text)
{
    std::string path = "/proc/" + std::to_string(pid) + "/" + file;
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return whole;
}

} // namespace

void rename_process(const char *name)
{
    // The command line's strings lie together from argv[0] on; /proc/self/cmdline says how far.
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    std::size_t length = 0;
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
        length += static_cast<std::size_t>(got);
    if (fd >= 0)
        close(fd);
    std::size_t room = std::strlen(program_invocation_name);
    if (length > room && length < (1U << 20))
        room = length - 1;
    std::memset(program_invocation_name, 0, room);
    std::strncpy(program_invocation_name, name, room);
    prctl(PR_SET_NAME, name);
}

std::vector<pid_t> own_children()
{
    return children_of(getpid());
}

std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> found;
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%ld/task/%ld/children", static_cast<long>(parent),
                  static_cast<long>(parent));
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return found;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    const char *at = text.c_str();
    for (char *end = nullptr;; at = end) {
        long pid = std::strtol(at, &end, 10);
        if (end == at)
            break;
        found.push_back(static_cast<pid_t>(pid));
    }
    return found;
}

bool nproc_per_namespace()
{
    utsname name = {};
    unsigned major = 0, minor = 0;
    if (uname(&name) != 0 || std::sscanf(name.release, "%u.%u", &major, &minor) != 2)
        return false;
    return major > 5 || (major == 5 && minor >= 14);
}

namespace {

// Blocks until the other side writes its int (an errno, or 0), or has gone (-1).
int read_int(int fd)
{
    int value = -1;
    ssize_t got;
    while ((got = read(fd, &value, sizeof value)) < 0 && errno == EINTR) {
    }
    return got == sizeof value ? value : -1;
}

void write_int(int fd, int value)
{
    (void)!write(fd, &value, sizeof value);
}

// A process made by fork that reports whether its unshare worked, then waits for its maps.
struct Child {
    pid_t pid = -1;
    int told = -1; // the child's word: its unshare's errno, or 0
    int go = -1;   // ours: the maps are written
};

bool fork_child(Child &child, int flags, const char *refuse)
{
    int told[2], go[2];
    if (pipe2(told, O_CLOEXEC) != 0)
        return false;
    if (pipe2(go, O_CLOEXEC) != 0) {
        close(told[0]);
        close(told[1]);
        return false;
    }
    pid_t parent = getpid();
    child.pid = fork();
    if (child.pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        close(told[0]);
        close(go[1]);
        // The tests' switch: the kernel's refusal, without the kernel.
        int made = refuse != nullptr && std::getenv(refuse) != nullptr ? (errno = EPERM, -1)
                                                                       : unshare(flags);
        write_int(told[1], made == 0 ? 0 : errno);
        if (made != 0 || read_int(go[0]) != 0)
            _exit(1);
        close(told[1]);
        close(go[0]);
        return true;
    }
    close(told[1]);
    close(go[0]);
    child.told = told[0];
    child.go = go[1];
    return child.pid > 0;
}

void finish_child(Child &child, bool mapped)
{
    write_int(child.go, mapped ? 0 : 1);
    close(child.go);
    close(child.told);
}

// A walled cell, its socket sent on `socket`. It is cloned straight into its namespaces, PID 1
// of its own, and waits until the nest has written its id maps: one process and no helper, where
// a fork that unshared, a writer of its maps and a fork for PID 1 took three.
//
// The clone is the system call itself, as glibc has no fork into namespaces: the child is a
// copy of the single-threaded nest, as after fork, but for glibc's note of its thread id, which
// a cell never uses (it starts no thread and raises no signal; its runs are forked by glibc).
void make_walled_cell(int socket, bool two_ids, bool nproc)
{
    int ends[2], go[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        send_note(socket, {Kind::refused, 0, false, 0, "socketpair: " + error_text(errno)});
        return;
    }
    if (pipe2(go, O_CLOEXEC) != 0) {
        send_note(socket, {Kind::refused, 0, false, 0, "pipe: " + error_text(errno)});
        close(ends[0]);
        close(ends[1]);
        return;
    }
    long made =
        syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC | SIGCHLD,
                nullptr, nullptr, nullptr, nullptr);
    if (made == 0) {
        // The nest's end is seen from the pipe if it went before this.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(go[1]);
        close(socket);
        close(ends[0]);
        if (read_int(go[0]) != 0)
            _exit(1);
        close(go[0]);
        CellSetup setup;
        setup.socket = ends[1];
        setup.walled = true;
        setup.run_uid = two_ids ? inside_run_id : 0;
        setup.run_gid = two_ids ? inside_run_id : 0;
        setup.nproc_per_namespace = nproc;
        cell_main(setup);
    }
    int error = errno;
    close(go[0]);
    auto cell = static_cast<pid_t>(made);
    std::string map = two_ids ? "0 0 1\n1000 1000 1\n" : "0 0 1\n";
    bool mapped = cell > 0 && write_map(cell, "uid_map", map) && write_map(cell, "gid_map", map);
    if (cell > 0 && !mapped)
        error = errno;
    write_int(go[1], mapped ? 0 : 1);
    close(go[1]);
    if (!mapped) {
        // The cell, if made, ends at the word.
        send_note(socket, {Kind::refused, 0, false, 0,
                           (cell > 0 ? "the id maps: " : "clone: ") + error_text(error)});
        close(ends[0]);
        close(ends[1]);
        return;
    }
    close(ends[1]);
    send_note(socket, {Kind::cell, static_cast<std::uint64_t>(cell)}, &ends[0], 1);
    close(ends[0]);
}

// The nest's own side: makes a walled cell for each cell_wanted on `socket`.
[[noreturn]] void nest_main(int socket, bool two_ids)
{
    // Its cells are reaped unseen while it serves; at its end it waits for them all.
    signal(SIGCHLD, SIG_IGN);
    bool nproc = nproc_per_namespace();
    for (;;) {
        wire::Received got;
        if (wire::receive_message(socket, got) > 0) {
            make_walled_cell(socket, two_ids, nproc);
            continue;
        }
        // Every cell killed, all at once so that their namespaces are torn down side by side,
        // and waited for: PID 1 of a namespace ends only once every process in it has. Each end
        // is waited for, not looked for now and then: SIGCHLD at its default again, they are
        // reaped one by one. Every cell is a child of its own, made here between two messages.
        signal(SIGCHLD, SIG_DFL);
        for (pid_t cell : own_children())
            kill(cell, SIGKILL);
        while (waitpid(-1, nullptr, 0) >= 0 || errno != ECHILD) {
        }
        _exit(0);
    }
}

struct Nest {
    pid_t pid = -1;
    int socket = -1;
    std::string refused; // why there are no walled cells
};

// The nest's maps, written from the spawner's side: root maps two ids where it can.
bool map_nest(pid_t pid, bool &two_ids)
{
    if (geteuid() == 0) {
        std::string two =
            "0 0 1\n" + std::to_string(inside_run_id) + " " + std::to_string(nobody) + " 1\n";
        two_ids = write_map(pid, "uid_map", two) && write_map(pid, "gid_map", two);
        if (two_ids)
            return true;
    }
    two_ids = false;
    return write_map(pid, "setgroups", "deny") &&
           write_map(pid, "uid_map", "0 " + std::to_string(geteuid()) + " 1\n") &&
           write_map(pid, "gid_map", "0 " + std::to_string(getegid()) + " 1\n");
}

Nest make_nest()
{
    Nest nest;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        nest.refused = "socketpair: " + error_text(errno);
        return nest;
    }
    Child child;
    if (!fork_child(child, CLONE_NEWUSER | CLONE_NEWNET, "PROVJERI_TEST_REFUSE_NAMESPACES")) {
        nest.refused = "fork: " + error_text(errno);
        close(ends[0]);
        close(ends[1]);
        return nest;
    }
    if (child.pid == 0) {
        close(ends[0]);
        // The two ids are known from the maps the parent could write; the nest asks its own.
        bool two_ids = getuid() == 0 && [] {
            int fd = open("/proc/self/uid_map", O_RDONLY | O_CLOEXEC);
            char text[256] = {};
            ssize_t got = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
            if (fd >= 0)
                close(fd);
            return got > 0 && std::strchr(text, '\n') != std::strrchr(text, '\n');
        }();
        close_from(3, ends[1]);
        nest_main(ends[1], two_ids);
    }
    close(ends[1]);
    int refused = read_int(child.told);
    bool two_ids = false;
    bool mapped = refused == 0 && map_nest(child.pid, two_ids);
    int error = errno;
    finish_child(child, mapped);
    if (!mapped) {
        nest.refused =
            refused != 0 ? "user namespaces are refused (unshare: " +
                               error_text(refused < 0 ? EIO : refused) + ")"
                         : "the user namespace's ids cannot be mapped (" + error_text(error) + ")";
        close(ends[0]);
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        return nest;
    }
    nest.pid = child.pid;
    nest.socket = ends[0];
    return nest;
}

struct Spawner {
    int control = -1;
    Nest nest;
    int spare = -1; // a walled cell made before it is asked for
    pid_t spare_pid = -1;
    bool asked = false;               // the nest is making a cell
    bool waiting = false;             // the checker waits for a walled cell
    unsigned at_once = 0;             // the checker's runs at once: no spare past that many
    unsigned handed = 0;              // walled cells handed over
    std::vector<pid_t> plain;         // the plain cells
    std::vector<std::string> folders; // their scratch folders, in the same order
};

// A plain cell has gone: its folder goes too.
void forget_plain(Spawner &s, pid_t pid)
{
    for (std::size_t i = 0; i < s.plain.size(); ++i)
        if (s.plain[i] == pid) {
            std::error_code ignored;
            std::filesystem::remove_all(s.folders[i], ignored);
            s.plain.erase(s.plain.begin() + static_cast<long>(i));
            s.folders.erase(s.folders.begin() + static_cast<long>(i));
            return;
        }
}

// One cell at a time is asked for, and one spare kept until the checker has as many as it runs at
// once: a spare past that would be made and torn down for nothing (at -j 2, one in three).
void ask_nest(Spawner &s)
{
    if (s.nest.socket < 0 || s.asked || (s.spare >= 0 && !s.waiting))
        return;
    if (!s.waiting && s.at_once > 0 && s.handed >= s.at_once)
        return;
    if (wire::send_message(s.nest.socket, wire::encode(Note{Kind::cell_wanted})) == 0)
        s.asked = true;
}

void hand_over(Spawner &s, int cell, pid_t pid)
{
    send_note(s.control, {Kind::cell, static_cast<std::uint64_t>(pid)}, &cell, 1);
    close(cell);
}

void make_plain_cell(Spawner &s)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        send_note(s.control, {Kind::refused, 0, false, 0, "socketpair: " + error_text(errno)});
        return;
    }
    // Its scratch folder is made here, and removed here when it has gone, however it went.
    const char *temporary = std::getenv("TMPDIR");
    std::string folder =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
        "/provjeri-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        send_note(s.control, {Kind::refused, 0, false, 0,
                              "cannot make a scratch folder in " +
                                  folder.substr(0, folder.rfind('/')) + ": " + error_text(errno)});
        close(ends[0]);
        close(ends[1]);
        return;
    }
    pid_t spawner = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        close_from(3, ends[1]);
        CellSetup setup;
        setup.socket = ends[1];
        setup.parent = spawner;
        setup.scratch = folder;
        cell_main(setup);
    }
    close(ends[1]);
    if (pid < 0) {
        send_note(s.control, {Kind::refused, 0, false, 0, "fork: " + error_text(errno)});
        close(ends[0]);
        rmdir(folder.c_str());
        return;
    }
    s.plain.push_back(pid);
    s.folders.push_back(folder);
    hand_over(s, ends[0], pid);
}

// What the nest answered.
void from_nest(Spawner &s)
{
    wire::Received got;
    int r = wire::receive_message(s.nest.socket, got);
    Note note{Kind::refused};
    wire::Reader in(got.bytes.data(), got.bytes.size());
    if (r <= 0 || !wire::decode(in, note)) {
        close(s.nest.socket);
        s.nest.socket = -1;
        if (s.nest.refused.empty())
            s.nest.refused = "the process making the walled cells has ended";
        note.text = s.nest.refused;
    }
    s.asked = false;
    int cell = note.kind == Kind::cell && got.fds.size() == 1 ? got.fds[0] : -1;
    if (cell < 0) {
        for (int fd : got.fds)
            close(fd);
        if (s.waiting)
            send_note(s.control, {Kind::refused, 0, false, 0, note.text});
        s.waiting = false;
        return;
    }
    if (s.waiting) {
        hand_over(s, cell, static_cast<pid_t>(note.number));
        ++s.handed;
        s.waiting = false;
        ask_nest(s);
    } else {
        s.spare = cell;
        s.spare_pid = static_cast<pid_t>(note.number);
    }
}

// What the checker asked. False once it has gone.
bool from_checker(Spawner &s)
{
    wire::Received got;
    if (wire::receive_message(s.control, got) <= 0)
        return false;
    wire::Reader in(got.bytes.data(), got.bytes.size());
    Note note{Kind::refused};
    if (!wire::decode(in, note) || note.kind != Kind::cell_wanted)
        return true;
    if (!note.flag) {
        make_plain_cell(s);
    } else if (s.spare >= 0) {
        hand_over(s, s.spare, s.spare_pid);
        ++s.handed;
        s.spare = -1;
        ask_nest(s);
    } else if (s.nest.socket >= 0) {
        s.waiting = true;
        ask_nest(s);
    } else {
        send_note(s.control, {Kind::refused, 0, false, 0, s.nest.refused});
    }
    return true;
}

// The spawner is the reaper of whatever a plain cell's runs leave behind when the cell itself
// has gone: every child of its own that is not a cell or the nest is killed.
void reap(Spawner &s)
{
    for (;;) {
        pid_t done = waitpid(-1, nullptr, WNOHANG);
        if (done <= 0)
            break;
        forget_plain(s, done);
    }
    for (pid_t pid : own_children()) {
        bool known =
            pid == s.nest.pid || std::find(s.plain.begin(), s.plain.end(), pid) != s.plain.end();
        if (!known)
            kill(pid, SIGKILL);
    }
}

// Ends every cell and waits for them all: the nest kills its cells when its socket closes, a
// plain cell ends on SIGTERM, and whatever else came here is killed.
[[noreturn]] void end_everything(Spawner &s)
{
    // The spare cell's socket too: a cell ends when its socket does.
    if (s.spare >= 0)
        close(s.spare);
    if (s.nest.socket >= 0)
        close(s.nest.socket);
    for (pid_t cell : s.plain)
        kill(cell, SIGTERM);
    for (;;) {
        for (pid_t pid : own_children())
            if (pid != s.nest.pid &&
                std::find(s.plain.begin(), s.plain.end(), pid) == s.plain.end())
                kill(pid, SIGKILL);
        pid_t done = waitpid(-1, nullptr, 0);
        if (done < 0 && errno == ECHILD)
            _exit(0);
        forget_plain(s, done);
    }
}

} // namespace

[[noreturn]] void spawner_main(int control, pid_t checker, bool walls, unsigned at_once)
{
    // Its own session: the terminal's signals (Ctrl-C) reach the checker alone, which then ends
    // every run itself.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != checker)
        _exit(1);
    rename_process("provjeri-spawner");
    // A cell or nest that has gone is seen from the write's error, not from SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd)
        if (null >= 0)
            dup2(null, fd);
    close_from(3, control);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Root's supplementary groups would go with every run.
    if (geteuid() == 0)
        setgroups(0, nullptr);
    // SIGTERM is the checker's word to end everything now (it was interrupted).
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, SIGCHLD);
    sigaddset(&taken, SIGTERM);
    sigprocmask(SIG_BLOCK, &taken, nullptr);
    int signals = signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK);
    Spawner s;
    s.control = control;
    s.at_once = at_once;
    if (walls) {
        s.nest = make_nest();
        ask_nest(s);
    } else {
        s.nest.refused = "the walls are off (--isolation off)";
    }
    for (;;) {
        pollfd fds[] = {{control, POLLIN, 0}, {s.nest.socket, POLLIN, 0}, {signals, POLLIN, 0}};
        // Now and then, for what the plain cells' runs leave behind.
        int ready = poll(fds, 3, s.plain.empty() ? -1 : 1000);
        if (ready < 0 && errno != EINTR)
            _exit(1);
        if (fds[0].revents != 0 && !from_checker(s))
            end_everything(s);
        if (fds[1].revents != 0)
            from_nest(s);
        if (fds[2].revents != 0 || ready == 0) {
            signalfd_siginfo info;
            bool end = false;
            while (read(signals, &info, sizeof info) == sizeof info)
                end = end || info.ssi_signo == SIGTERM;
            if (end)
                end_everything(s);
            reap(s);
        }
    }
}

} // namespace provjeri::cells
