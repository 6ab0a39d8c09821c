// test-namespace: runs a command in a user and PID namespace of the test's own, bounded, and says
// what it left running there. The hostile fixtures of provjeri_walls_test run only so: a kill(-1),
// a fork bomb or a stop that got past provjeri's walls ends inside the test's namespace.
//
// usage: test-namespace [--processes N] [--memory BYTES] [--left FILE] [--keep FOLDER]...
//                       [--full FILE] -- COMMAND...
//
// --processes: RLIMIT_NPROC, set before the user namespace is made, so that the kernel counts
//   every user's processes in it against N (Linux 5.14 on) besides any limit inside.
// --memory: RLIMIT_AS of every process in it.
// --left: where the processes still there when COMMAND has ended are listed ("PID NAME" a line)
//   before they are killed.
// --keep: a folder of the machine's /tmp the namespace sees (up to two; the project's source and
//   build folders are always kept, as a clone in /tmp has them there). It has a /tmp, a /var/tmp
//   and a /dev/shm of its own, empty, so that a wall that fails cannot reach what the machine
//   keeps there (other files are reachable as ever: keep them out of a hostile run's sight
//   otherwise).
// --full: a file (in the kept folder) that is the full device in the namespace, as a full disk
//   would be, and which nothing run there can replace or remove.
// SIGUSR1 to test-namespace sends SIGINT to COMMAND's process group, as Ctrl-C would; it writes
// the milliseconds from then to COMMAND's end as the last line of the --left file.
//
// Ids: as root the namespace maps ids 0 to 65535 to themselves, as CI has them; otherwise the
// caller's own id alone. The exit status is COMMAND's, 125 when the namespace cannot be made
// (with why on standard error), 126 when COMMAND cannot be run.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/mount.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t interrupt_asked;
static pid_t inner = -1;

static void on_usr1(int signo)
{
    (void)signo;
    interrupt_asked = 1;
    if (inner > 0)
        kill(inner, SIGUSR1);
}

static int write_text(const char *path, const char *text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t put = write(fd, text, strlen(text));
    close(fd);
    return put == (ssize_t)strlen(text) ? 0 : -1;
}

static int write_maps(pid_t pid)
{
    char path[64], map[64];
    if (geteuid() == 0) {
        snprintf(path, sizeof path, "/proc/%d/uid_map", (int)pid);
        if (write_text(path, "0 0 65536\n") != 0)
            return -1;
        snprintf(path, sizeof path, "/proc/%d/gid_map", (int)pid);
        return write_text(path, "0 0 65536\n");
    }
    snprintf(path, sizeof path, "/proc/%d/setgroups", (int)pid);
    if (write_text(path, "deny") != 0)
        return -1;
    snprintf(path, sizeof path, "/proc/%d/uid_map", (int)pid);
    snprintf(map, sizeof map, "0 %d 1\n", (int)geteuid());
    if (write_text(path, map) != 0)
        return -1;
    snprintf(path, sizeof path, "/proc/%d/gid_map", (int)pid);
    snprintf(map, sizeof map, "0 %d 1\n", (int)getegid());
    return write_text(path, map);
}

enum { most_kept = 4 };

// Whether `path` is `folder` or lies inside it.
static int within(const char *path, const char *folder)
{
    size_t length = strlen(folder);
    return strncmp(path, folder, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

// `keep` made again at its own path in the new /tmp, and the copy of its tree moved there.
static int put_back(const char *keep, int tree)
{
    char path[4096];
    snprintf(path, sizeof path, "%s", keep);
    for (char *slash = strchr(path + 1, '/'); slash != NULL; slash = strchr(slash + 1, '/')) {
        *slash = '\0';
        if (mkdir(path, 0755) != 0 && errno != EEXIST)
            return -1;
        *slash = '/';
    }
    if (mkdir(path, 0755) != 0 && errno != EEXIST)
        return -1;
    return (int)syscall(SYS_move_mount, tree, "", AT_FDCWD, path, MOVE_MOUNT_F_EMPTY_PATH);
}

// The machine's temporary folders replaced by empty ones, each of `keep` (under one of them)
// copied back at its own path; one inside another comes back with it.
static int private_temporary(const char *const keep[], int kept, const char *full)
{
    if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
        return -1;
    int trees[most_kept];
    for (int i = 0; i < kept; ++i) {
        trees[i] = -1;
        int inside = 0;
        for (int j = 0; j < kept; ++j)
            inside = inside ||
                     (j != i && within(keep[i], keep[j]) && (!within(keep[j], keep[i]) || j < i));
        if (!inside &&
            (trees[i] = (int)syscall(SYS_open_tree, AT_FDCWD, keep[i],
                                     OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE)) < 0)
            return -1;
    }
    const char *folders[] = {"/tmp", "/var/tmp", "/dev/shm"};
    for (size_t i = 0; i < sizeof folders / sizeof folders[0]; ++i) {
        struct stat info;
        if (stat(folders[i], &info) == 0 &&
            mount("tmpfs", folders[i], "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
            return -1;
    }
    for (int i = 0; i < kept; ++i)
        if (trees[i] >= 0 && put_back(keep[i], trees[i]) != 0)
            return -1;
    return full == NULL ? 0 : mount("/dev/full", full, NULL, MS_BIND, NULL);
}

static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Every process of the namespace but its first, "PID NAME" a line.
static void list_left(FILE *out)
{
    DIR *proc = opendir("/proc");
    if (proc == NULL)
        return;
    for (struct dirent *entry; (entry = readdir(proc)) != NULL;) {
        char *end;
        long pid = strtol(entry->d_name, &end, 10);
        if (pid <= 1 || *end != '\0')
            continue;
        char path[64], name[64] = "?";
        snprintf(path, sizeof path, "/proc/%ld/comm", pid);
        FILE *comm = fopen(path, "re");
        if (comm != NULL) {
            if (fgets(name, sizeof name, comm) != NULL)
                name[strcspn(name, "\n")] = '\0';
            fclose(comm);
        }
        fprintf(out, "%ld %s\n", pid, name);
    }
    closedir(proc);
}

// PID 1 of the namespace: runs the command, reaps everything, then reports and kills what is
// left.
static int first_process(char **command, const char *left)
{
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, NULL) != 0) {
        fprintf(stderr, "test-namespace: cannot mount /proc: %s\n", strerror(errno));
        return 125;
    }
    // Without SA_RESTART, so that the wait below returns to act on it.
    struct sigaction asked = {0};
    asked.sa_handler = on_usr1;
    sigaction(SIGUSR1, &asked, NULL);
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        signal(SIGUSR1, SIG_DFL);
        execvp(command[0], command);
        fprintf(stderr, "test-namespace: cannot run %s: %s\n", command[0], strerror(errno));
        _exit(126);
    }
    setpgid(child, child);
    int status = 0, sent = 0;
    long long asked_at = 0, ended_at = 0;
    for (;;) {
        if (interrupt_asked && !sent) {
            sent = 1;
            asked_at = now_ms();
            kill(-child, SIGINT);
        }
        int one;
        pid_t done = waitpid(-1, &one, 0);
        if (done == child) {
            status = one;
            ended_at = now_ms();
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
    }
    if (left != NULL) {
        FILE *out = fopen(left, "we");
        if (out != NULL) {
            list_left(out);
            if (sent)
                fprintf(out, "%lld\n", ended_at - asked_at);
            fclose(out);
        }
    }
    kill(-1, SIGKILL);
    while (waitpid(-1, NULL, 0) > 0 || errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

struct options {
    long processes;
    unsigned long long memory;
    const char *left, *full;
    const char *keep[most_kept];
    int kept;
};

// The options before "--", into `options`; returns the index of "--".
static int parse(int argc, char **argv, struct options *options)
{
    int at = 1;
    for (; at + 1 < argc && strcmp(argv[at], "--") != 0; at += 2) {
        if (strcmp(argv[at], "--processes") == 0)
            options->processes = atol(argv[at + 1]);
        else if (strcmp(argv[at], "--memory") == 0)
            options->memory = strtoull(argv[at + 1], NULL, 10);
        else if (strcmp(argv[at], "--left") == 0)
            options->left = argv[at + 1];
        else if (strcmp(argv[at], "--keep") == 0 && options->kept < most_kept)
            options->keep[options->kept++] = argv[at + 1];
        else if (strcmp(argv[at], "--full") == 0)
            options->full = argv[at + 1];
    }
    return at;
}

int main(int argc, char **argv)
{
    struct options options = {0};
    options.keep[options.kept++] = SOURCE_TREE;
    options.keep[options.kept++] = BUILD_TREE;
    int at = parse(argc, argv, &options);
    if (at + 1 >= argc) {
        fprintf(stderr, "usage: test-namespace [--processes N] [--memory BYTES] [--left FILE] "
                        "[--keep FOLDER]... [--full FILE] -- COMMAND...\n");
        return 2;
    }
    char **command = argv + at + 1;
    if (options.processes > 0) {
        struct rlimit limit = {(rlim_t)options.processes, (rlim_t)options.processes};
        setrlimit(RLIMIT_NPROC, &limit);
    }
    int told[2], go[2];
    if (pipe2(told, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0)
        return 125;
    signal(SIGUSR1, on_usr1);
    pid_t outer = getpid();
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != outer)
            _exit(125);
        char byte = 0;
        int error = unshare(CLONE_NEWUSER) == 0 ? 0 : errno;
        (void)!write(told[1], &error, sizeof error);
        if (error != 0 || read(go[0], &byte, 1) != 1 || byte != 0)
            _exit(125);
        if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
            fprintf(stderr, "test-namespace: unshare: %s\n", strerror(errno));
            _exit(125);
        }
        if (private_temporary(options.keep, options.kept, options.full) != 0) {
            fprintf(stderr, "test-namespace: cannot make its own /tmp: %s\n", strerror(errno));
            _exit(125);
        }
        if (options.memory > 0) {
            struct rlimit limit = {(rlim_t)options.memory, (rlim_t)options.memory};
            setrlimit(RLIMIT_AS, &limit);
        }
        inner = fork();
        if (inner == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            _exit(first_process(command, options.left));
        }
        int status = 125;
        while (waitpid(inner, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }
    int error = -1;
    if (read(told[0], &error, sizeof error) != sizeof error || error != 0) {
        fprintf(stderr, "test-namespace: unshare(CLONE_NEWUSER): %s\n",
                strerror(error > 0 ? error : EIO));
        return 125;
    }
    char byte = write_maps(child) == 0 ? 0 : 1;
    if (byte != 0)
        fprintf(stderr, "test-namespace: cannot write the id maps: %s\n", strerror(errno));
    (void)!write(go[1], &byte, 1);
    inner = child;
    int status = 125;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
