/* Preloaded into a program (LD_PRELOAD) to make rare moments of the key wait happen at the exact
   call, once. WAIT_HOOK names the moment:
     steal-key     the first time ppoll finds the terminal readable, the byte is read here before
                   ppoll returns, as if another program on the same terminal had taken it;
     term-in-setup the first time a handler for SIGTSTP is installed, SIGTERM is raised at once,
                   as if it had come while the wait was setting itself up.
   Once it has acted, it creates the file WAIT_HOOK_MARK names, so that a test can tell a hook
   that never fired from one that did. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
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

static void steal_if_readable(struct pollfd *fds, nfds_t count, int ready)
{
    unsigned char byte;
    if (ready > 0 && count > 0 && (fds[0].revents & POLLIN) && isatty(fds[0].fd) &&
        hook_is("steal-key") && read(fds[0].fd, &byte, 1) == 1)
        mark();
}

int ppoll(struct pollfd *fds, nfds_t count, const struct timespec *timeout, const sigset_t *mask)
{
    static int (*next)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *);
    if (next == NULL)
        *(void **)&next = dlsym(RTLD_NEXT, "ppoll");
    int ready = next(fds, count, timeout, mask);
    steal_if_readable(fds, count, ready);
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
    int ready = next(fds, count, timeout, mask, size);
    steal_if_readable(fds, count, ready);
    return ready;
}

int sigaction(int signo, const struct sigaction *action, struct sigaction *old)
{
    static int (*next)(int, const struct sigaction *, struct sigaction *);
    if (next == NULL)
        *(void **)&next = dlsym(RTLD_NEXT, "sigaction");
    int result = next(signo, action, old);
    if (result == 0 && signo == SIGTSTP && action != NULL && action->sa_handler != SIG_DFL &&
        action->sa_handler != SIG_IGN && hook_is("term-in-setup")) {
        mark();
        raise(SIGTERM);
    }
    return result;
}
