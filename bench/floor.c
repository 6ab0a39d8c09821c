// floor: the smallest honest runner of text cases, to measure provjeri against. Reads the cases
// that bench/case-dump writes (the file CASES), and runs each with posix_spawn against the
// program of that name in PROGRAMS, its input fed through a pipe and its standard output and
// error read through pipes, on JOBS threads; a case passes when both are byte for byte the case's
// and so is its exit status. No limits, no walls, no reports: what any runner must do at least.
//
// usage: floor PROGRAMS JOBS CASES; prints "N passed, M failed".
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

struct text {
    char *bytes;
    size_t size;
};

struct one {
    struct text program, input, out, err, status;
};

static struct one *all;
static size_t count;
static const char *programs;
static atomic_size_t next_case, passed;

static int read_field(struct text *field)
{
    if (scanf("%zu", &field->size) != 1 || getchar() != '\n')
        return 0;
    field->bytes = malloc(field->size + 1);
    if (field->bytes == NULL || fread(field->bytes, 1, field->size, stdin) != field->size)
        return 0;
    field->bytes[field->size] = '\0';
    return 1;
}

// Appends what `fd` has to `into`; closes it at its end.
static void take(int *fd, struct text *into)
{
    char buffer[65536];
    ssize_t got = read(*fd, buffer, sizeof buffer);
    if (got > 0) {
        into->bytes = realloc(into->bytes, into->size + (size_t)got);
        memcpy(into->bytes + into->size, buffer, (size_t)got);
        into->size += (size_t)got;
    } else if (got == 0 || errno != EAGAIN) {
        close(*fd);
        *fd = -1;
    }
}

static int same(const struct text *a, const struct text *b)
{
    return a->size == b->size && memcmp(a->bytes, b->bytes, a->size) == 0;
}

static int run_case(const struct one *c)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", programs, c->program.bytes);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    char *argv[] = {path, NULL};
    pid_t pid;
    int spawned = posix_spawn(&pid, path, &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    struct text got_out = {NULL, 0}, got_err = {NULL, 0};
    int to = in[1], from_out = out[0], from_err = err[0];
    size_t fed = 0;
    fcntl(to, F_SETFL, O_NONBLOCK);
    if (c->input.size == 0) {
        close(to);
        to = -1;
    }
    while (spawned == 0 && (from_out >= 0 || from_err >= 0)) {
        struct pollfd fds[] = {{from_out, POLLIN, 0}, {from_err, POLLIN, 0}, {to, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents != 0)
            take(&from_out, &got_out);
        if (fds[1].revents != 0)
            take(&from_err, &got_err);
        if (fds[2].revents != 0) {
            ssize_t put = write(to, c->input.bytes + fed, c->input.size - fed);
            if (put > 0)
                fed += (size_t)put;
            if (put < 0 || fed == c->input.size) {
                close(to);
                to = -1;
            }
        }
    }
    for (int *fd = (int[]){to, from_out, from_err}, i = 0; i < 3; ++i)
        if (fd[i] >= 0)
            close(fd[i]);
    int status = -1;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    int ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == atoi(c->status.bytes) &&
             same(&got_out, &c->out) && same(&got_err, &c->err);
    free(got_out.bytes);
    free(got_err.bytes);
    return ok;
}

static void *worker(void *unused)
{
    for (size_t i; (i = atomic_fetch_add(&next_case, 1)) < count;)
        if (run_case(&all[i]))
            atomic_fetch_add(&passed, 1);
    return unused;
}

int main(int argc, char **argv)
{
    if (argc != 4 || freopen(argv[3], "rb", stdin) == NULL) {
        fprintf(stderr, "usage: floor PROGRAMS JOBS CASES\n");
        return 2;
    }
    programs = argv[1];
    int jobs = atoi(argv[2]);
    signal(SIGPIPE, SIG_IGN);
    for (size_t room = 0;;) {
        struct one c;
        if (!read_field(&c.program))
            break;
        if (!read_field(&c.input) || !read_field(&c.out) || !read_field(&c.err) ||
            !read_field(&c.status)) {
            fprintf(stderr, "floor: a case cut short\n");
            return 2;
        }
        if (count == room)
            all = realloc(all, (room = room * 2 + 16) * sizeof *all);
        all[count++] = c;
    }
    pthread_t threads[64];
    int started = jobs < 1 ? 1 : jobs > 64 ? 64 : jobs;
    for (int t = 1; t < started; ++t)
        pthread_create(&threads[t], NULL, worker, NULL);
    worker(NULL);
    for (int t = 1; t < started; ++t)
        pthread_join(threads[t], NULL);
    printf("%zu passed, %zu failed\n", (size_t)passed, count - (size_t)passed);
    return passed == count ? 0 : 1;
}
