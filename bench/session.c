/* session FILE PROGRAM [ARGUMENT...]: runs PROGRAM in a session of its own, without a controlling
   terminal, with standard input from FILE. What setsid and a shell's redirection would do, without
   a shell's start-up in every timed run. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    int in;
    if (argc < 3) {
        fputs("usage: session FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    in = open(argv[1], O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0) {
        fprintf(stderr, "session: %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    close(in);
    /* A process group leader cannot start a session: hyperfine's children are none. */
    if (setsid() < 0) {
        fprintf(stderr, "session: setsid: %s\n", strerror(errno));
        return 2;
    }
    execv(argv[2], argv + 2);
    fprintf(stderr, "session: %s: %s\n", argv[2], strerror(errno));
    return 127;
}
