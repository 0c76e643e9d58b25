// Replays the seed corpora of the INI and binary stream fuzz harnesses through the same entries,
// so that every build (g++, with the sanitizers) runs them.
#include "../../fuzz/ini/Ini_Fuzz_Input.h"
#include "../../fuzz/stream/Stream_Fuzz_Input.h"

#include "core/Console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const std::filesystem::path kFuzz = std::filesystem::path(RUNNER_TESTS_SOURCE_DIR).parent_path() / "fuzz";

size_t Replay(const char* harness, int (*entry)(const uint8_t*, size_t))
{
    size_t seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(kFuzz / harness / "corpus")) {
        std::ifstream in(file.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.path().filename().string());
        EXPECT_EQ(entry(bytes.data(), bytes.size()), 0);
        // Every prefix too: a cut file is the commonest damage.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            entry(bytes.data(), cut);
        ++seeds;
    }
    return seeds;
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
