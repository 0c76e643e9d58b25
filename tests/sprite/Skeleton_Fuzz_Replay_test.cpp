// Replays the skeleton reader fuzz harness's seeds (the hand-written fixtures) through its entry
// in every build, with every prefix and single-byte change of each seed.
#include "../../fuzz/skeleton/Skeleton_Fuzz_Input.h"

#include "support/Recording_Console.h"
#include "support/Test_Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const std::filesystem::path kCorpus =
    TestsSourceDir().parent_path() / "fuzz" / "skeleton" / "corpus";

TEST(SkeletonFuzzCorpus, EverySeedReadsOrFailsCleanly)
{
    RecordingConsole quiet;
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        const int errors = Skeleton_ErrorCount();
        EXPECT_EQ(SkeletonFuzz_OneInput(bytes.data(), bytes.size()), 0);
        EXPECT_EQ(Skeleton_ErrorCount(), errors);  // every seed is good text
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            SkeletonFuzz_OneInput(bytes.data(), cut);
        for (size_t at = 1; at < bytes.size(); ++at) {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= 0xA5;
            SkeletonFuzz_OneInput(changed.data(), changed.size());
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 4u);
}

} // namespace
