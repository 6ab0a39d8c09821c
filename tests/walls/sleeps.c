// Takes its time under a name of its own, MARK, by which the test knows that it runs: the
// check is interrupted meanwhile.
#include <sys/prctl.h>
#include <unistd.h>

int main(void)
{
    prctl(PR_SET_NAME, MARK);
    sleep(30);
    return 0;
}
