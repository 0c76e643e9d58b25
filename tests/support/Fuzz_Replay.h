#pragma once
// Replays a fuzz harness's seed corpus through its entry: every seed whole, every prefix of it and
// every single-byte change from byte `firstChanged` on. Answers how many seeds there were.
#include "support/Test_Paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// The corpus folder of a harness under fuzz/.
inline std::filesystem::path FuzzCorpus(const char* harness)
{
    return TestsSourceDir().parent_path() / "fuzz" / harness / "corpus";
}

template <class Entry>
size_t ReplayFuzzCorpus(const std::filesystem::path& corpus, Entry entry, size_t firstChanged)
{
    size_t seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(file.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(file.path().filename().string());
        EXPECT_EQ(entry(bytes.data(), bytes.size()), 0);
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            entry(bytes.data(), cut);
        for (size_t at = firstChanged; at < bytes.size(); ++at) {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= 0xA5;
            entry(changed.data(), changed.size());
        }
        ++seeds;
    }
    return seeds;
}
