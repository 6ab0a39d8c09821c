// Eight threads that never stop, using eight times the processor time of the wall time.
#include <pthread.h>

static void *spin(void *unused)
{
    for (volatile unsigned long n = 0;; ++n) {
    }
    return unused;
}

int main(void)
{
    pthread_t threads[8];
    for (int i = 0; i < 8; ++i)
        pthread_create(&threads[i], NULL, spin, NULL);
    spin(NULL);
}
