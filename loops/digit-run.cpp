// The runs 1, 12, 123, 1234 and 12345, one straight after the other.
#include <cstdio>

int main()
{
    int n, k;
    for (n = 1; n <= 5; n++)
        for (k = 1; k <= n; k++)
            std::printf("%d", k);
    return 0;
}
