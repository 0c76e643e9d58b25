// The case that a copy of the test program runs for PlayCollectorGame (Collector_Games.h): it
// plays the game it is told of, under the step cap it is told of, with the probe it names, and
// ends with the runner's exit code. Run by itself it has nothing to play.
#include "Collector_Games.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

TEST(CollectorGameCopy, DISABLED_PlaysTheGameItIsGiven)
{
    const char* path = std::getenv(kCollectorGamePath);
    if (path == nullptr)
        GTEST_SKIP() << "started by PlayCollectorGame only";
    const char* cap = std::getenv(kCollectorGameStepCap);
    g_GCStepCap = cap != nullptr ? std::atoi(cap) : 0;
    const char* probe = std::getenv(kCollectorGameProbe);
    if (probe != nullptr && probe[0] != '\0') {
        const auto found = CollectorProbes().find(probe);
        ASSERT_NE(found, CollectorProbes().end()) << "no probe named " << probe;
        CollectorGameProbe() = found->second;
        CollectorGameRealInputFrame() = g_FrameWindowHooks.startInputFrame;
        g_FrameWindowHooks.startInputFrame = CollectorGameInputFrame;
    }
    std::string game = path;
    char arg0[] = "runner", arg1[] = "-game";
    char* argv[] = {arg0, arg1, game.data(), nullptr};
    const int code = Runner_Main(3, argv);
    std::fflush(stderr);
    _exit(code);
}
