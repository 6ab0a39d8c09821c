// Linux: a cell, the process that starts one run at a time and outlives it.
//
// A walled cell is PID 1 of its own PID namespace. It first keeps its mount namespace as made (a
// copy of the checker's, where the checker's paths are), then moves into a second one, its view:
// a tmpfs root holding read-only binds of /usr and /etc, the /bin, /lib and /sbin links (or
// binds), a few devices, a /proc of its own and a 64 MiB tmpfs at /tmp, the scratch folder of
// every run. A run that names no folder of the checker's runs in that view, its program executed
// from a descriptor the checker sent; a run that does (a compile) gets a fresh view of its own,
// made the same way with its binds, in its own process. Remounting per run would cost more than
// the run: detaching the old root when a view is made took 0.03 to 5 ms (0.8 ms in the middle)
// on Linux 6.18 on a shared machine, as the kernel may wait for a read-copy-update grace period,
// against under 1 ms for a whole run.
//
// When a run ends the cell kills every process left in its namespace (kill(-1) from PID 1
// reaches double-forked daemons too), reaps them, reports, and empties /tmp. A program cannot
// signal the cell: PID 1 of a namespace gets no signal it has not installed a handler for, and it
// installs none. Its SysV and POSIX IPC is switched off (the limits set to zero in its own IPC
// namespace), so that nothing lasts from one run to the next.
//
// A plain cell (where the walls are refused, or for Wine) does the same with what an unprivileged
// process has: its runs in sessions of their own, the cell the reaper of everything they leave
// behind, a scratch folder of its own in $TMPDIR.

#include "checker/provjeri/spawn_wire.h"
#include "checker/provjeri/spawner_linux.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/mount.h>
#include <linux/securebits.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace provjeri::cells {

namespace {

using wire::Kind;
using wire::Note;

// A step of making a view or a run failed: what it was, and the errno.
struct Failure {
    std::string what;
    int error = 0;
    std::string text() const { return what + ": " + error_text(error); }
};

bool fail(Failure &failure, const std::string &what)
{
    failure = {what, errno};
    return false;
}

void send_note(int socket, const Note &note)
{
    // The checker may have gone; the cell then ends at its next read.
    (void)wire::send_message(socket, wire::encode(note));
}

bool write_file(const std::string &path, const std::string &text, Failure &failure)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(failure, "open " + path);
    bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error = errno;
    close(fd);
    errno = error;
    return whole || fail(failure, "write " + path);
}

// The new mount API (Linux 5.2 on), which glibc 2.36 wraps but older ones do not.
int open_tree_at(int dirfd, const char *path, unsigned flags)
{
    return static_cast<int>(syscall(SYS_open_tree, dirfd, path, flags));
}

int move_mount_to(int from, const char *to)
{
    return static_cast<int>(
        syscall(SYS_move_mount, from, "", AT_FDCWD, to, MOVE_MOUNT_F_EMPTY_PATH));
}

int set_mount_attributes(int fd, std::uint64_t attributes)
{
    mount_attr attr = {};
    attr.attr_set = attributes;
    return static_cast<int>(
        syscall(SYS_mount_setattr, fd, "", AT_EMPTY_PATH | AT_RECURSIVE, &attr, sizeof attr));
}

// Every folder on the way to `path` (absolute), made where missing.
bool make_folders(const std::string &path, Failure &failure)
{
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
            return fail(failure, "mkdir " + path.substr(0, at));
    return true;
}

// One thing a view shows: a copy of the checker's `from`, seen at `at`, or a link.
struct Piece {
    static constexpr std::uint64_t read_only =
        MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV;
    Piece(std::string f, std::string a, std::uint64_t attrs = read_only)
        : from(std::move(f)), at(std::move(a)), attributes(attrs)
    {
    }
    static Piece link_to(std::string a, std::string text)
    {
        Piece piece("", std::move(a), 0);
        piece.link = std::move(text);
        return piece;
    }
    std::string from; // a path of the checker's; empty for a link
    std::string at;   // absolute, in the view
    std::uint64_t attributes;
    std::string link; // the link's text, for a link
    int tree = -1;    // the copy, detached until it is attached
    bool folder = true;
};

// The system's part of every view: the programs and libraries, /etc, the devices a program may
// open, and its links.
std::vector<Piece> system_pieces()
{
    std::vector<Piece> pieces = {Piece("/usr", "/usr"), Piece("/etc", "/etc")};
    // Debian links /bin and the rest into /usr; other systems have folders there.
    for (const char *top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        struct stat info;
        if (lstat(top, &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            char text[256];
            ssize_t length = readlink(top, text, sizeof text - 1);
            if (length > 0)
                pieces.push_back(
                    Piece::link_to(top, std::string(text, static_cast<std::size_t>(length))));
        } else if (S_ISDIR(info.st_mode)) {
            pieces.push_back(Piece(top, top));
        }
    }
    for (const char *device : {"null", "zero", "full", "random", "urandom", "tty"}) {
        std::string path = std::string("/dev/") + device;
        pieces.push_back(Piece(path, path, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NOEXEC));
        pieces.back().folder = false;
    }
    for (const auto &[name, target] : {std::pair<const char *, const char *>{"fd", "/proc/self/fd"},
                                       {"stdin", "/proc/self/fd/0"},
                                       {"stdout", "/proc/self/fd/1"},
                                       {"stderr", "/proc/self/fd/2"}})
        pieces.push_back(Piece::link_to(std::string("/dev/") + name, target));
    return pieces;
}

// What a view is made of besides the system's part.
struct ViewPlan {
    std::vector<Piece> pieces;
    std::uint64_t scratch_bytes = 0;
    bool writable_root = false; // keep a writable copy of the root, for binds made later
    bool ipc_off = false;       // switch SysV and POSIX IPC off (once per IPC namespace)
    dev_t scratch_device = 0;   // made: the device of the scratch folder's own tmpfs
};

constexpr const char *scratch_options = ",nr_inodes=4096,mode=0755";

// Copies every piece while the checker's paths are still in sight.
bool copy_pieces(std::vector<Piece> &pieces, Failure &failure)
{
    for (Piece &piece : pieces) {
        if (piece.from.empty())
            continue;
        struct stat info;
        if (stat(piece.from.c_str(), &info) != 0)
            return fail(failure, "stat " + piece.from);
        piece.folder = S_ISDIR(info.st_mode);
        piece.tree = open_tree_at(AT_FDCWD, piece.from.c_str(),
                                  OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
        if (piece.tree < 0)
            return fail(failure, "open_tree " + piece.from);
        if (set_mount_attributes(piece.tree, piece.attributes) != 0)
            return fail(failure, "mount_setattr " + piece.from);
    }
    return true;
}

// Attaches the pieces under `root` (where the new root is mounted, before the pivot).
bool attach_pieces(const std::string &root, std::vector<Piece> &pieces, Failure &failure)
{
    for (Piece &piece : pieces) {
        std::string at = root + piece.at;
        if (!make_folders(at, failure))
            return false;
        if (!piece.link.empty() || piece.from.empty()) {
            if (symlink(piece.link.c_str(), at.c_str()) != 0 && errno != EEXIST)
                return fail(failure, "symlink " + piece.at);
            continue;
        }
        int made = piece.folder ? mkdir(at.c_str(), 0755)
                                : open(at.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (made < 0 && errno != EEXIST)
            return fail(failure, "make " + piece.at);
        if (!piece.folder && made >= 0)
            close(made);
        if (move_mount_to(piece.tree, at.c_str()) != 0)
            return fail(failure, "move_mount " + piece.at);
        close(piece.tree);
        piece.tree = -1;
    }
    return true;
}

// SysV and POSIX IPC off in the cell's IPC namespace, through the /proc at `proc`: nothing a run
// makes there could last to the next.
bool switch_ipc_off(const std::string &proc, Failure &failure)
{
    return write_file(proc + "/sys/kernel/shmmni", "0", failure) &&
           write_file(proc + "/sys/kernel/msgmni", "0", failure) &&
           write_file(proc + "/sys/kernel/sem", "0 0 0 0", failure) &&
           write_file(proc + "/sys/fs/mqueue/queues_max", "0", failure);
}

// A /proc of the cell's own PID namespace, /proc/sys read-only (IPC switched off first, when
// asked). Mounted before the pivot: the kernel lets a namespace mount a /proc only while it can
// see a whole one already.
bool mount_proc(const std::string &root, bool ipc_off, Failure &failure)
{
    std::string proc = root + "/proc";
    if (mkdir(proc.c_str(), 0555) != 0 && errno != EEXIST)
        return fail(failure, "mkdir /proc");
    if (mount("proc", proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return fail(failure, "mount /proc");
    if (ipc_off && !switch_ipc_off(proc, failure))
        return false;
    std::string sys = proc + "/sys";
    if (mount(sys.c_str(), sys.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount(nullptr, sys.c_str(), nullptr,
              MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return fail(failure, "bind /proc/sys read-only");
    return true;
}

// Builds a view in the calling process's mount namespace (a private copy: nothing of this is
// seen elsewhere) and moves the process into it.
bool build_view(ViewPlan &plan, int &writable_root, Failure &failure)
{
    std::vector<Piece> pieces = system_pieces();
    pieces.insert(pieces.end(), plan.pieces.begin(), plan.pieces.end());
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail(failure, "make the mounts private");
    if (!copy_pieces(pieces, failure))
        return false;
    // The new root over /tmp, which no piece needs any more: they are copied. One tmpfs holds
    // the root and the scratch folder, which is the root's one writable part: a second would
    // cost a second wait for the kernel when the cell ends.
    const std::string root = "/tmp";
    std::string size = "size=" + std::to_string(plan.scratch_bytes) + scratch_options;
    if (mount("tmpfs", root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0 ||
        chmod(root.c_str(), 0755) != 0)
        return fail(failure, "mount the root");
    std::string scratch = root + wire::walled_scratch;
    struct stat made;
    if (mkdir(scratch.c_str(), 01777) != 0 || chmod(scratch.c_str(), 01777) != 0 ||
        mount(scratch.c_str(), scratch.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        stat(scratch.c_str(), &made) != 0)
        return fail(failure, "make the scratch folder");
    plan.scratch_device = made.st_dev;
    if (!attach_pieces(root, pieces, failure) || !mount_proc(root, plan.ipc_off, failure))
        return false;
    if (chdir(root.c_str()) != 0 || syscall(SYS_pivot_root, ".", ".") != 0)
        return fail(failure, "pivot_root");
    if (umount2(".", MNT_DETACH) != 0 || chdir("/") != 0)
        return fail(failure, "detach the old root");
    if (plan.writable_root) {
        writable_root = open_tree_at(AT_FDCWD, "/", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC);
        if (writable_root < 0)
            return fail(failure, "open_tree /");
    }
    if (mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV,
              nullptr) != 0)
        return fail(failure, "make the root read-only");
    return true;
}

struct Cell {
    CellSetup setup;
    int signals = -1;       // SIGCHLD (and for a plain cell SIGTERM) as a descriptor
    int outer = -1;         // walled: the mount namespace as made, with the checker's paths
    int view = -1;          // walled: the view's mount namespace
    int writable_root = -1; // walled: the view's root, writable, for binds made later
    // The scratch folder, as opened when the cell was made: emptying goes through this descriptor
    // and never leaves its device, whatever became of the path.
    int scratch = -1;
    dev_t scratch_device = 0;
    std::string scratch_path;
    std::uint64_t scratch_bytes = 0;
    std::vector<std::string> commands;  // walled: folders bound at commands_seen_at/N, in order
    rlim_t ceilings[RLIM_NLIMITS] = {}; // its own hard limits, above which no run's is set
};

// What the cell sets once for every run it will start, each of which inherits it.
//
// No signal ignored but SIGPIPE, which each run sets as it asks: an exec resets every handler
// to the default, but keeps what is ignored (a checker started by nohup ignores SIGHUP).
void ignore_no_signal()
{
    for (int signo = 1; signo < NSIG; ++signo) {
        struct sigaction now = {};
        if (signo != SIGPIPE && sigaction(signo, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
            signal(signo, SIG_DFL);
    }
    signal(SIGPIPE, SIG_IGN);
}

// The hard limits, read once: the cell never changes its own.
bool read_ceilings(Cell &cell, Failure &failure)
{
    for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
        rlimit now = {};
        if (getrlimit(resource, &now) != 0)
            return fail(failure, "getrlimit");
        cell.ceilings[resource] = now.rlim_max;
    }
    return true;
}

// A walled cell bounds what any exec of its runs may give: no root semantics, no setuid fixup,
// no ambient capabilities (each locked), an empty bounding set and no new privileges. None of
// this takes away a capability the cell holds itself, which it makes its views with.
bool bound_execs(Failure &failure)
{
    if (prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                                     SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED |
                                     SECBIT_NO_CAP_AMBIENT_RAISE |
                                     SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED) != 0)
        return fail(failure, "set the secure bits");
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap) >= 0; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap) != 0)
            return fail(failure, "drop the bounding set");
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return fail(failure, "no new privileges");
    return true;
}

// Opens the scratch folder, which must be on `device` (the tmpfs the cell mounted, or the folder
// made for it) and empty: only then will the cell empty it after each run.
bool open_scratch(Cell &cell, dev_t device, Failure &failure)
{
    cell.scratch = open(cell.scratch_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (cell.scratch < 0 || fstat(cell.scratch, &info) != 0)
        return fail(failure, "open " + cell.scratch_path);
    DIR *listing = fdopendir(fcntl(cell.scratch, F_DUPFD_CLOEXEC, 3));
    int entries = 0;
    while (listing != nullptr && readdir(listing) != nullptr)
        ++entries;
    if (listing != nullptr)
        closedir(listing);
    if (device == 0 || info.st_dev != device || entries != 2) {
        errno = EPERM;
        return fail(failure, "the scratch folder " + cell.scratch_path + " is not the cell's own");
    }
    cell.scratch_device = device;
    return true;
}

// The cell's view, into which it moves; its outer namespace kept for the views made later.
bool make_walled(Cell &cell, Failure &failure)
{
    cell.outer = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (cell.outer < 0)
        return fail(failure, "open the mount namespace");
    if (unshare(CLONE_NEWNS) != 0)
        return fail(failure, "unshare the mount namespace");
    ViewPlan plan;
    plan.scratch_bytes = std::uint64_t{64} << 20;
    plan.writable_root = true;
    plan.ipc_off = true;
    if (!build_view(plan, cell.writable_root, failure))
        return false;
    cell.view = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (cell.view < 0)
        return fail(failure, "open the view's mount namespace");
    cell.scratch_path = wire::walled_scratch;
    cell.scratch_bytes = plan.scratch_bytes;
    return open_scratch(cell, plan.scratch_device, failure);
}

bool make_plain(Cell &cell, Failure &failure)
{
    cell.scratch_path = cell.setup.scratch;
    struct stat info;
    if (lstat(cell.scratch_path.c_str(), &info) != 0)
        return fail(failure, "stat " + cell.scratch_path);
    // The folder mkdtemp made for it: its own, empty, and no one else's to write.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 0077) != 0) {
        errno = EPERM;
        return fail(failure, "the scratch folder " + cell.scratch_path + " is not the cell's own");
    }
    return open_scratch(cell, info.st_dev, failure);
}

// Removes everything inside the folder `fd` (which it closes) that is on `device`: nothing on
// another file system is entered or removed. False when something stayed.
bool empty_folder(int fd, dev_t device)
{
    DIR *folder = fdopendir(fd);
    if (folder == nullptr) {
        close(fd);
        return false;
    }
    bool emptied = true;
    std::vector<std::string> names;
    while (dirent *entry = readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    for (const std::string &name : names) {
        struct stat info;
        if (fstatat(dirfd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            info.st_dev != device) {
            emptied = false;
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            emptied = unlinkat(dirfd(folder), name.c_str(), 0) == 0 && emptied;
            continue;
        }
        int inner =
            openat(dirfd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder the run made unreadable or unwritable for itself is still removed.
        if (inner >= 0)
            fchmod(inner, 0700);
        emptied = inner >= 0 && empty_folder(inner, device) &&
                  unlinkat(dirfd(folder), name.c_str(), AT_REMOVEDIR) == 0 && emptied;
    }
    closedir(folder);
    return emptied;
}

bool empty_scratch(const Cell &cell)
{
    struct stat info;
    if (cell.scratch < 0 || fstat(cell.scratch, &info) != 0 || info.st_dev != cell.scratch_device)
        return false;
    fchmod(cell.scratch, cell.setup.walled ? 01777 : 0700);
    int fd = fcntl(cell.scratch, F_DUPFD_CLOEXEC, 3);
    // From the start of the folder again: the descriptor is shared with the copy.
    lseek(fd, 0, SEEK_SET);
    return fd >= 0 && empty_folder(fd, cell.scratch_device);
}

// Binds the checker's folder `from` into the view at commands_seen_at/N, once per cell.
bool bind_command_folder(Cell &cell, const std::string &from, Failure &failure)
{
    if (std::find(cell.commands.begin(), cell.commands.end(), from) != cell.commands.end())
        return true;
    std::string at =
        std::string(wire::commands_seen_at) + "/" + std::to_string(cell.commands.size());
    if (setns(cell.outer, CLONE_NEWNS) != 0)
        return fail(failure, "setns to the outer view");
    int tree = open_tree_at(AT_FDCWD, from.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC);
    int error = errno;
    if (setns(cell.view, CLONE_NEWNS) != 0)
        return fail(failure, "setns to the view");
    errno = error;
    if (tree < 0)
        return fail(failure, "open_tree " + from);
    bool bound = false;
    std::string relative = at.substr(1);
    std::string made;
    for (std::size_t start = 0;;) {
        std::size_t end = relative.find('/', start);
        made = relative.substr(0, end);
        if (mkdirat(cell.writable_root, made.c_str(), 0755) != 0 && errno != EEXIST)
            break;
        if (end == std::string::npos) {
            bound = set_mount_attributes(tree, MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID |
                                                   MOUNT_ATTR_NODEV) == 0 &&
                    move_mount_to(tree, at.c_str()) == 0;
            break;
        }
        start = end + 1;
    }
    error = errno;
    close(tree);
    errno = error;
    if (!bound)
        return fail(failure, "bind " + from + " at " + at);
    cell.commands.push_back(from);
    return true;
}

// The descriptors of one request, in the order of wire::Request.
struct Given {
    int streams[3] = {-1, -1, -1};
    int program = -1;
};

// What the run's process tells the cell when it cannot start: at which step, and the errno.
struct StartError {
    int error = 0;
    bool programs = false; // the exec of the program failed: its own fault, not the cell's
};

// Sets a limit, never above the hard one the cell has (provjeri's own, which only root could
// raise); false, with errno, when it cannot be set.
bool limit(const Cell &cell, int resource, std::uint64_t soft, std::uint64_t hard)
{
    // rlim_t has 32 bits on 32-bit x86: a limit past it is no limit there.
    auto fit = [](std::uint64_t n) {
        return n < RLIM_INFINITY ? static_cast<rlim_t>(n) : RLIM_INFINITY;
    };
    rlim_t ceiling = cell.ceilings[resource];
    rlimit value = {std::min(fit(soft), ceiling), std::min(fit(hard), ceiling)};
    return setrlimit(resource, &value) == 0;
}

[[noreturn]] void start_failed(int report, int error, bool programs)
{
    StartError told = {error, programs};
    (void)!write(report, &told, sizeof told);
    _exit(127);
}

// The run's process gives up every capability it holds in the cell's namespace; the cell's
// bounds on what an exec may give (bound_execs) it has already.
bool drop_privileges(const CellSetup &setup)
{
    if (setresgid(setup.run_gid, setup.run_gid, setup.run_gid) != 0 ||
        setresuid(setup.run_uid, setup.run_uid, setup.run_uid) != 0)
        return false;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

// False (errno set) when a limit could not be set: the run does not start without it.
bool set_limits(const wire::Request &request, const Cell &cell)
{
    if (!limit(cell, RLIMIT_CORE, 0, 0) ||
        !limit(cell, RLIMIT_CPU, request.cpu_seconds, request.cpu_seconds + 1) ||
        !limit(cell, request.data_limit ? RLIMIT_DATA : RLIMIT_AS, request.memory,
               request.memory) ||
        !limit(cell, RLIMIT_FSIZE, request.file_bytes, request.file_bytes) ||
        !limit(cell, RLIMIT_NOFILE, request.open_files, request.open_files))
        return false;
    // Counted per user namespace from Linux 5.14 on, so per cell; before, all the user's
    // processes together, where a limit would stop other work of the user's.
    const CellSetup &setup = cell.setup;
    if (setup.walled && setup.nproc_per_namespace) {
        // With one id the cell and the process it was made from are counted too.
        std::uint64_t own = setup.run_uid == 0 ? 2 : 0;
        return limit(cell, RLIMIT_NPROC, request.processes + own, request.processes + own);
    }
    return true;
}

// Standard streams 0 to 2 as the request says, made in the run's own view where not sent.
bool set_streams(const wire::Request &request, Given &given)
{
    int fds[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        switch (request.streams[i]) {
        case wire::Made::closed:
            break;
        case wire::Made::sent:
            fds[i] = given.streams[i];
            break;
        case wire::Made::null:
            fds[i] = open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
            break;
        case wire::Made::full:
            fds[i] = open("/dev/full", O_WRONLY);
            break;
        case wire::Made::folder:
            fds[i] = open("/", O_RDONLY | O_DIRECTORY);
            break;
        case wire::Made::same_as_out:
            fds[i] = fds[1];
            break;
        }
        if (request.streams[i] != wire::Made::closed && fds[i] < 0)
            return false;
        // Above the standard numbers, so that the dup2 calls below cannot overwrite one another.
        if (fds[i] >= 0 && (fds[i] = fcntl(fds[i], F_DUPFD_CLOEXEC, 10)) < 0)
            return false;
    }
    if (request.program_sent && (given.program = fcntl(given.program, F_DUPFD_CLOEXEC, 10)) < 0)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (fds[i] < 0)
            close(i);
        else if (dup2(fds[i], i) != i)
            return false;
    }
    return true;
}

// Whether a run gets a view of its own: a walled run that names folders of the checker's.
bool fresh_view(const Cell &cell, const wire::Request &request)
{
    return cell.setup.walled && (!request.read_only.empty() || !request.writable.empty());
}

// A run that names folders of the checker's gets a view of its own, made from the cell's outer
// mount namespace, where the checker's paths are: those folders at their own paths, the command
// folders where the cell's view has them, and a scratch folder of the run's size. A folder it
// may write into becomes its user's, as a folder the checker made for it.
bool make_fresh_view(const Cell &cell, const wire::Request &request, Failure &failure)
{
    if (setns(cell.outer, CLONE_NEWNS) != 0)
        return fail(failure, "setns to the outer view");
    if (unshare(CLONE_NEWNS) != 0)
        return fail(failure, "unshare the mount namespace");
    ViewPlan plan;
    plan.scratch_bytes = request.scratch_bytes;
    for (const std::string &path : request.read_only)
        plan.pieces.push_back(Piece(path, path));
    for (const std::string &path : request.writable) {
        if (chown(path.c_str(), cell.setup.run_uid, cell.setup.run_gid) != 0)
            return fail(failure, "chown " + path);
        plan.pieces.push_back(Piece(path, path, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV));
    }
    for (std::size_t i = 0; i < request.commands.size(); ++i)
        plan.pieces.push_back(Piece(request.commands[i],
                                    std::string(wire::commands_seen_at) + "/" + std::to_string(i)));
    int unused = -1;
    return build_view(plan, unused, failure);
}

// The run's process, from fork to exec. It tells the checker its pid first: the socket carries
// its credentials, which the kernel gives in the checker's own PID namespace.
//
// Without a fresh view it is made by vfork, sharing the cell's memory until the exec, as
// posix_spawn makes its child: a copy of the cell's address space would cost more than the
// rest of the start. It then only makes calls: `pid_note` is the pid note, encoded beforehand.
[[noreturn]] void become_run(const Cell &cell, const wire::Request &request, Given given,
                             char *const argv[], char *const envp[], int exec_report,
                             const std::string &pid_note)
{
    (void)wire::send_message(cell.setup.socket, pid_note);
    if (fresh_view(cell, request)) {
        Failure failure;
        if (!make_fresh_view(cell, request, failure)) {
            errno = failure.error;
            start_failed(exec_report, errno, false);
        }
    }
    // A terminal's run leads a session of its own, to be its controlling terminal; any other
    // leads a process group of its own (a session costs the scheduler a group of its own).
    if ((request.terminal ? setsid() : setpgid(0, 0)) < 0 || !set_streams(request, given))
        start_failed(exec_report, errno, false);
    if (request.terminal && ioctl(0, TIOCSCTTY, 0) != 0)
        start_failed(exec_report, errno, false);
    // The exec resets every handler; the cell ignores SIGPIPE alone (ignore_no_signal).
    signal(SIGPIPE, request.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A script is run by its interpreter from /dev/fd/3, which must stay open across the exec.
    bool script = false;
    if (request.program_sent) {
        char start[2] = {};
        script = pread(given.program, start, 2, 0) == 2 && start[0] == '#' && start[1] == '!';
        if (script && dup2(given.program, 3) != 3)
            start_failed(exec_report, errno, false);
    }
    const std::string &folder = request.folder.empty() ? cell.scratch_path : request.folder;
    if (chdir(folder.c_str()) != 0)
        start_failed(exec_report, errno, false);
    if (!set_limits(request, cell) || (cell.setup.walled && !drop_privileges(cell.setup)))
        start_failed(exec_report, errno, false);
    if (request.program_sent)
        fexecve(script ? 3 : given.program, argv, envp);
    else
        execve(request.path.c_str(), argv, envp);
    start_failed(exec_report, errno, true);
}

// Kills everything the run left: in a walled cell every other process of its PID namespace, in
// a plain one the run's session and whatever came to the cell as its reaper.
void kill_everything(const Cell &cell, pid_t program)
{
    if (cell.setup.walled) {
        kill(-1, SIGKILL);
        return;
    }
    kill(-program, SIGKILL);
    for (pid_t pid : own_children())
        kill(pid, SIGKILL);
}

// Reaps without waiting; true once `program` has been reaped (its status in `status`).
bool reap(pid_t program, int &status, bool &reaped)
{
    for (;;) {
        int one = 0;
        pid_t done = waitpid(-1, &one, WNOHANG);
        if (done <= 0)
            return reaped;
        if (done == program) {
            reaped = true;
            status = one;
        }
    }
}

// Kills and reaps until the cell has no child left.
void reap_everything(const Cell &cell, pid_t program, int &status, bool &reaped)
{
    for (;;) {
        kill_everything(cell, program);
        int one = 0;
        pid_t done = waitpid(-1, &one, 0);
        if (done < 0 && errno == ECHILD)
            return;
        if (done == program) {
            reaped = true;
            status = one;
        }
    }
}

std::uint64_t children_cpu_ms()
{
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval &t) {
        return static_cast<std::uint64_t>(t.tv_sec) * 1000 +
               static_cast<std::uint64_t>(t.tv_usec) / 1000;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

enum class Watch { ended, stopped, checker_gone };

// Waits for the program's end, or the checker's word, or the cell's own deadline (the wall limit
// and some more: the checker stops a run at the wall limit, but the cell does not count on it).
Watch watch(const Cell &cell, pid_t program, std::uint64_t wall_ms, int &status, bool &reaped)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wall_ms) +
                    std::chrono::seconds(10);
    for (;;) {
        pollfd fds[] = {{cell.setup.socket, POLLIN, 0}, {cell.signals, POLLIN, 0}};
        int ready = poll(fds, 2, 100);
        if (ready < 0 && errno != EINTR)
            return Watch::checker_gone;
        if (fds[1].revents != 0) {
            signalfd_siginfo info;
            while (read(cell.signals, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGTERM)
                    return Watch::checker_gone;
            }
            if (reap(program, status, reaped))
                return Watch::ended;
        }
        if (fds[0].revents != 0) {
            wire::Received got;
            int r = wire::receive_message(cell.setup.socket, got, MSG_DONTWAIT);
            if (r == 0 || (r < 0 && errno != EAGAIN))
                return Watch::checker_gone;
            if (r > 0)
                return Watch::stopped;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Watch::stopped;
    }
}

// The run's environment: the request's, with HOME and TMPDIR its scratch folder and the command
// folders first on its PATH, where the run sees them.
std::vector<std::string> environment_of(const Cell &cell, const wire::Request &request)
{
    std::string first;
    for (std::size_t i = 0; i < request.commands.size(); ++i)
        first += (cell.setup.walled ? std::string(wire::commands_seen_at) + "/" + std::to_string(i)
                                    : request.commands[i]) +
                 ":";
    std::vector<std::string> variables;
    std::string path = "PATH=" + first + "/usr/local/bin:/usr/bin:/bin";
    for (const std::string &variable : request.environment) {
        if (variable.starts_with("HOME=") || variable.starts_with("TMPDIR="))
            continue;
        if (variable.starts_with("PATH="))
            path = "PATH=" + first + variable.substr(5);
        else
            variables.push_back(variable);
    }
    variables.push_back(path);
    variables.push_back("HOME=" + cell.scratch_path);
    variables.push_back("TMPDIR=" + cell.scratch_path);
    return variables;
}

// One request, from the fork of its process to the news of its end. False when the cell should
// go (the checker has gone, or the scratch folder could not be emptied).
bool serve(Cell &cell, const wire::Request &request, Given given)
{
    Failure failure;
    if (cell.setup.walled && request.read_only.empty() && request.writable.empty()) {
        for (const std::string &folder : request.commands)
            if (!bind_command_folder(cell, folder, failure)) {
                send_note(cell.setup.socket,
                          {Kind::failed, static_cast<std::uint64_t>(failure.error), false, 0,
                           failure.text()});
                return true;
            }
        if (request.scratch_bytes != cell.scratch_bytes) {
            std::string size = "size=" + std::to_string(request.scratch_bytes);
            if (mount(nullptr, cell.scratch_path.c_str(), nullptr,
                      MS_REMOUNT | MS_NOSUID | MS_NODEV, size.c_str()) == 0)
                cell.scratch_bytes = request.scratch_bytes;
        }
    }
    // Everything the run's process needs, made before the fork.
    std::vector<char *> argv, envp;
    for (const std::string &word : request.argv)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = environment_of(cell, request);
    for (const std::string &variable : environment)
        envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        send_note(cell.setup.socket, {Kind::failed, static_cast<std::uint64_t>(errno), false, 0,
                                      "pipe: " + error_text(errno)});
        return true;
    }
    std::uint64_t cpu_before = children_cpu_ms();
    std::string pid_note = wire::encode(Note{Kind::pid});
    // A fresh view is made with allocations, which only a process of its own may do.
    pid_t program = fresh_view(cell, request) ? fork() : vfork();
    if (program == 0)
        become_run(cell, request, given, argv.data(), envp.data(), report[1], pid_note);
    int fork_error = errno;
    close(report[1]);
    for (int fd : given.streams)
        if (fd >= 0)
            close(fd);
    if (given.program >= 0)
        close(given.program);
    if (program < 0) {
        close(report[0]);
        send_note(cell.setup.socket, {Kind::failed, static_cast<std::uint64_t>(fork_error), false,
                                      0, "fork: " + error_text(fork_error)});
        return true;
    }
    StartError told;
    ssize_t got;
    while ((got = read(report[0], &told, sizeof told)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    bool reaped = false;
    Watch seen = Watch::ended;
    if (got == sizeof told) {
        reap_everything(cell, program, status, reaped);
        send_note(cell.setup.socket, {Kind::failed, static_cast<std::uint64_t>(told.error),
                                      told.programs, 0, error_text(told.error)});
    } else {
        send_note(cell.setup.socket, {Kind::started});
        seen = watch(cell, program, request.wall_ms, status, reaped);
        reap_everything(cell, program, status, reaped);
        if (seen != Watch::checker_gone)
            send_note(cell.setup.socket,
                      {Kind::ended, static_cast<std::uint64_t>(static_cast<unsigned>(status)),
                       seen == Watch::stopped || !reaped, children_cpu_ms() - cpu_before, ""});
    }
    return seen != Watch::checker_gone && empty_scratch(cell);
}

// The descriptors of a request, in order; false when they are not what it says.
bool take_descriptors(const wire::Request &request, const std::vector<int> &fds, Given &given)
{
    std::size_t next = 0;
    for (int i = 0; i < 3; ++i)
        if (request.streams[i] == wire::Made::sent) {
            if (next >= fds.size())
                return false;
            given.streams[i] = fds[next++];
        }
    if (request.program_sent) {
        if (next >= fds.size())
            return false;
        given.program = fds[next++];
    }
    return next == fds.size();
}

// Whether SIGTERM has come (a plain cell's word from its spawner to end); reaps what came to it.
bool told_to_end(const Cell &cell)
{
    bool end = false;
    signalfd_siginfo info;
    while (read(cell.signals, &info, sizeof info) == sizeof info)
        end = end || info.ssi_signo == SIGTERM;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return end;
}

void serve_requests(Cell &cell)
{
    for (;;) {
        pollfd fds[] = {{cell.setup.socket, POLLIN, 0}, {cell.signals, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0 && told_to_end(cell))
            return;
        if (fds[0].revents == 0)
            continue;
        wire::Received got;
        int r = wire::receive_message(cell.setup.socket, got);
        if (r <= 0)
            return;
        wire::Reader in(got.bytes.data(), got.bytes.size());
        wire::Request request;
        Given given;
        bool whole = in.kind() == Kind::run && wire::decode(in, request) &&
                     take_descriptors(request, got.fds, given);
        if (!whole) {
            for (int fd : got.fds)
                close(fd);
            // A stop for a run that has ended already needs no answer.
            if (in.kind() == Kind::stop)
                continue;
            send_note(cell.setup.socket, {Kind::failed, EPROTO, false, 0, "a request cut short"});
            continue;
        }
        if (!serve(cell, request, given))
            return;
    }
}

} // namespace

[[noreturn]] void cell_main(const CellSetup &setup)
{
    Cell cell;
    cell.setup = setup;
    // Only SIGCHLD is taken, from a descriptor; a plain cell also takes SIGTERM, which it gets
    // when its spawner goes, to kill its run and remove its folder before it ends. No handler is
    // installed: in a walled cell no signal from the run's side reaches PID 1 at all.
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, SIGCHLD);
    if (!setup.walled)
        sigaddset(&taken, SIGTERM);
    sigprocmask(SIG_BLOCK, &taken, nullptr);
    // An ignored SIGCHLD (the nest ignores it) would reap the runs unseen; a write to a checker
    // that has gone fails rather than ends the cell unseen.
    ignore_no_signal();
    close_from(3, setup.socket);
    rename_process("provjeri-cell");
    prctl(PR_SET_PDEATHSIG, setup.walled ? SIGKILL : SIGTERM);
    // PID 1 of a namespace has no parent in it to ask after: it was made with the nest's death
    // signal set, and the nest's end seen before that.
    if (!setup.walled && getppid() != setup.parent)
        _exit(1);
    // The run's processes must not read the cell's memory, nor reach its root through /proc.
    prctl(PR_SET_DUMPABLE, 0);
    if (!setup.walled)
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    cell.signals = signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK);
    Failure failure;
    bool made = (cell.signals >= 0 || fail(failure, "signalfd")) && read_ceilings(cell, failure);
    made = made && (setup.walled ? make_walled(cell, failure) && bound_execs(failure)
                                 : make_plain(cell, failure));
    if (!made) {
        send_note(setup.socket, {Kind::failed, static_cast<std::uint64_t>(failure.error), false, 0,
                                 failure.text()});
        _exit(1);
    }
    send_note(setup.socket, {Kind::ready});
    serve_requests(cell);
    // A plain cell's folder goes with it (its spawner removes it too, if the cell was killed).
    if (!setup.walled && empty_scratch(cell))
        rmdir(cell.scratch_path.c_str());
    _exit(0);
}

} // namespace provjeri::cells
