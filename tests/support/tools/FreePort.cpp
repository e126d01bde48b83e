// Prints a free loopback port from the shared helper, for the bench scripts.
#include "fakes/LoopbackPort.h"

#include <cstdio>

int main()
{
    const auto port = fernwake::testing::freeLoopbackPort();
    if (port == 0)
        return 1;
    std::printf("%u\n", unsigned(port));
    return 0;
}
