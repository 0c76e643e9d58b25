// Replays the seed corpora of the INI and binary stream fuzz harnesses through the same entries,
// so that every build (g++, with the sanitizers) runs them.
#include "../../fuzz/ini/Ini_Fuzz_Input.h"
#include "../../fuzz/stream/Stream_Fuzz_Input.h"

#include "core/Console.h"
#include "support/Fuzz_Replay.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Every seed whole and cut at every length (a cut file is the commonest damage); no byte changes.
size_t Replay(const char* harness, int (*entry)(const uint8_t*, size_t))
{
    return ReplayFuzzCorpus(FuzzCorpus(harness), entry, SIZE_MAX);
}

} // namespace

TEST(FuzzReplay, IniSeedsParseAndWriteBack)
{
    EXPECT_GE(Replay("ini", IniFuzz_OneInput), 3u);
}

TEST(FuzzReplay, StreamSeedsReadWithinTheirBytes)
{
    DummyConsole quiet;
    tagIConsole* old = g_pDebugConsole;
    g_pDebugConsole = &quiet;
    EXPECT_GE(Replay("stream", StreamFuzz_OneInput), 5u);
    g_pDebugConsole = old;
}
