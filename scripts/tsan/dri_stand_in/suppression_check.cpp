// Calls into the stand-in of the renderer's driver, which destroys a locked mutex; run.sh runs it
// with and without the suppressions and expects a report only without them.
#include <cstdio>

extern "C" void DestroyALockedMutex();

int main()
{
    DestroyALockedMutex();
    std::puts("the locked mutex was destroyed");
    return 0;
}
