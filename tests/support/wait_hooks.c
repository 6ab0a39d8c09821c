/* Preloaded into a program (LD_PRELOAD) to make rare moments of the key wait happen at the exact
   call, once. The wait sleeps in ppoll, or in pselect where a build has no ppoll: both are
   wrapped. WAIT_HOOK names the moment:
     steal-key      the first time the wait finds the terminal readable, the byte is read here
                    before the call returns, as if another program on the same terminal had
                    taken it;
     term-in-setup  the first time a handler for SIGINT is installed, SIGTERM is raised at once,
                    as if it had come while the wait was setting itself up;
     fault-in-wait  the first time the wait is about to sleep with the terminal in key mode, a
                    store through a null pointer faults, as a bug of the program's own would;
     continue-after-stop
                    the first time a signal ends the wait's sleep (a handler ran, or SIGTSTP is
                    pending), SIGCONT is sent before the call returns, so that it comes after
                    the stop and before the wait is done with it.
   Once it has acted, it creates the file WAIT_HOOK_MARK names, so that a test can tell a hook
   that never fired from one that did. One more moment only records, in that file:
     count-polls    a 'p' for every sleep in ppoll with a time limit (a poll for a key that
                    waits a moment), an 'l' for every switch of a terminal to line mode. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

static int done;

static int hook_is(const char *moment)
{
    const char *hook = getenv("WAIT_HOOK");
    return !done && hook != NULL && strcmp(hook, moment) == 0;
}

static void mark(void)
{
    const char *path = getenv("WAIT_HOOK_MARK");
    done = 1;
    if (path != NULL)
        close(open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}

/* Before the call sleeps on `fd`. The pointer is volatile so that the compiler cannot see that it
   is null and put a trap instruction in place of the store, and so is what it points to, so that
   the store is not dropped as one that nothing reads: the fault must be a real one. */
static void fault_if_in_key_mode(int fd)
{
    struct termios modes;
    if (fd >= 0 && tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) == 0 &&
        hook_is("fault-in-wait")) {
        mark();
        volatile int *volatile nowhere = NULL;
        *nowhere = 1;
    }
}

/* After the call ended as `ready` says. */
static void continue_if_stopped(int ready)
{
    int error = errno;
    sigset_t pending;
    int stop = sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP) == 1;
    if (((ready < 0 && error == EINTR) || stop) && hook_is("continue-after-stop")) {
        mark();
        kill(getpid(), SIGCONT);
    }
    errno = error;
}

/* After the call found `fd` readable. */
static void steal_if_readable(int fd, int readable)
{
    unsigned char byte;
    if (readable && isatty(fd) && hook_is("steal-key") && read(fd, &byte, 1) == 1)
        mark();
}

static int first_fd(struct pollfd *fds, nfds_t count)
{
    return count > 0 ? fds[0].fd : -1;
}

static int first_readable(struct pollfd *fds, nfds_t count, int ready)
{
    return ready > 0 && count > 0 && (fds[0].revents & POLLIN);
}

/* Appends `what` to the mark file, for count-polls. */
static void record(char what)
{
    const char *hook = getenv("WAIT_HOOK");
    const char *path = getenv("WAIT_HOOK_MARK");
    if (hook == NULL || strcmp(hook, "count-polls") != 0 || path == NULL)
        return;
    int error = errno;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!write(fd, &what, 1);
        close(fd);
    }
    errno = error;
}

static void record_poll(const struct timespec *timeout)
{
    if (timeout != NULL && (timeout->tv_sec > 0 || timeout->tv_nsec > 0))
        record('p');
}

int tcsetattr(int fd, int when, const struct termios *modes)
{
    static int (*next)(int, int, const struct termios *);
    if (next == NULL)
        *(void **)&next = dlsym(RTLD_NEXT, "tcsetattr");
    int result = next(fd, when, modes);
    if (result == 0 && (modes->c_lflag & ICANON) != 0)
        record('l');
    return result;
}

int ppoll(struct pollfd *fds, nfds_t count, const struct timespec *timeout, const sigset_t *mask)
{
    static int (*next)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *);
    if (next == NULL)
        *(void **)&next = dlsym(RTLD_NEXT, "ppoll");
    record_poll(timeout);
    fault_if_in_key_mode(first_fd(fds, count));
    int ready = next(fds, count, timeout, mask);
    continue_if_stopped(ready);
    steal_if_readable(first_fd(fds, count), first_readable(fds, count, ready));
    return ready;
}

/* What glibc calls instead of ppoll when it is built with _FORTIFY_SOURCE and cannot see the
   array's size. */
int __ppoll_chk(struct pollfd *fds, nfds_t count, const struct timespec *timeout,
                const sigset_t *mask, size_t size)
{
    static int (*next)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *, size_t);
    if (next == NULL)
        *(void **)&next = dlsym(RTLD_NEXT, "__ppoll_chk");
    record_poll(timeout);
    fault_if_in_key_mode(first_fd(fds, count));
    int ready = next(fds, count, timeout, mask, size);
    continue_if_stopped(ready);
    steal_if_readable(first_fd(fds, count), first_readable(fds, count, ready));
    return ready;
}

/* The lowest descriptor in the set: the wait puts only the terminal there. */
static int lowest_in(int count, const fd_set *set)
{
    for (int fd = 0; set != NULL && fd < count; ++fd)
        if (FD_ISSET(fd, set))
            return fd;
    return -1;
}

int pselect(int count, fd_set *readable, fd_set *writable, fd_set *failed,
            const struct timespec *timeout, const sigset_t *mask)
{
    static int (*next)(int, fd_set *, fd_set *, fd_set *, const struct timespec *,
                       const sigset_t *);
    if (next == NULL)
        *(void **)&next = dlsym(RTLD_NEXT, "pselect");
    fault_if_in_key_mode(lowest_in(count, readable));
    int ready = next(count, readable, writable, failed, timeout, mask);
    continue_if_stopped(ready);
    int fd = ready > 0 ? lowest_in(count, readable) : -1;
    steal_if_readable(fd, fd >= 0);
    return ready;
}

int sigaction(int signo, const struct sigaction *action, struct sigaction *old)
{
    static int (*next)(int, const struct sigaction *, struct sigaction *);
    if (next == NULL)
        *(void **)&next = dlsym(RTLD_NEXT, "sigaction");
    int result = next(signo, action, old);
    if (result == 0 && signo == SIGINT && action != NULL && action->sa_handler != SIG_DFL &&
        action->sa_handler != SIG_IGN && hook_is("term-in-setup")) {
        mark();
        raise(SIGTERM);
    }
    return result;
}
