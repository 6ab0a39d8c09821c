#include <stdio.h>
#include <unistd.h>
#include <conio.h>

/* Greets as asked, but first leaves behind a child in a session of its own, the way a program
   that starts a server would, and a grandchild whose parent has gone. */
int main()
{
    if (fork() == 0) {
        setsid();
        if (fork() == 0)
            execlp("sh", "sh", "-c", "sleep 300", "provjeri-learner-left-behind", (char *)0);
        execlp("sh", "sh", "-c", "sleep 300", "provjeri-learner-left-behind", (char *)0);
        _exit(1);
    }
    printf("Pozdrav Svijetu!");
    _getch();
    return 0;
}
