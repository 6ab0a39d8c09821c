// Greets, then reads a key as a homemade getch does, with tcgetattr and tcsetattr around the
// read; but at a terminal one call on its way is held for ever: a seccomp filter hands every call
// numbered HELD_CALL after the greeting to a listener that never answers. Built twice: held in
// its first ioctl (tcgetattr), its terminal still in line mode; and held in a close of its
// terminal (a copy of its standard input) once its terminal is in key mode. So it sleeps in that
// call, reading nothing, until it is stopped. Not at a terminal it ends after the greeting. With
// --probe it only says (status 0) whether the filter can be set here.
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#ifndef HELD_CALL
#define HELD_CALL SYS_ioctl
#endif

// Every later call HELD_CALL of this thread waits for a listener's answer; -1 when the filter is
// refused.
static int hold_calls(void)
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, HELD_CALL, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    // The listener is kept open and never read: the call it holds never returns.
    return (int)syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER,
                        &program);
}

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--probe") == 0) {
        if (hold_calls() >= 0)
            return 0;
        fprintf(stderr, "no seccomp listener here: %s\n", strerror(errno));
        return 1;
    }
    int terminal = isatty(STDIN_FILENO);
    printf("Pozdrav Svijetu!");
    fflush(stdout);
    if (!terminal)
        return 0;
    if (HELD_CALL == SYS_ioctl && hold_calls() < 0)
        return 1;
    struct termios saved, raw;
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    if (HELD_CALL == SYS_close && (hold_calls() < 0 || close(dup(STDIN_FILENO)) != 0))
        return 1;
    getchar();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
