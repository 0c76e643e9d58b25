// Replays the seed corpus of the ds text fuzz harness through its entry, so that every build
// (g++, with the sanitizers) runs it; every prefix too, since a cut text is the commonest damage.
#include "../../fuzz/ds/Ds_Fuzz_Input.h"
#include "support/Test_Paths.h"

#include "DsFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

TEST_F(DsTest, FuzzSeedsReadWriteAndReadBack)
{
    const auto corpus = TestsSourceDir().parent_path() / "fuzz" / "ds" / "corpus";
    size_t seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(file.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.path().filename().string());
        for (size_t cut = 0; cut <= bytes.size(); ++cut)
            EXPECT_EQ(DsFuzz_OneInput(bytes.data(), cut), 0);
        // The same text under every kind and flag.
        for (uint8_t selector = 0; selector < 16; ++selector) {
            bytes[0] = selector;
            DsFuzz_OneInput(bytes.data(), bytes.size());
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 10u);
}
