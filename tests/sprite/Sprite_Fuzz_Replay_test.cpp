// Replays the sprite chunk fuzz harness's seed corpus through its entry in every build (g++, with
// the sanitizers), every prefix and every single-byte change too; the seeds are remade by the
// disabled test below.
#include "../../fuzz/sprite/Sprite_Fuzz_Input.h"

#include "support/Keyed_Sequence.h"
#include "support/Recording_Console.h"
#include "support/Test_Paths.h"
#include "vm/ZqObjectBase.h"

#include "GameDataBuilder.h"
#include "SpritesChunk.h"
#include "TexturePagesChunk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const std::filesystem::path kSpriteCorpus = TestsSourceDir().parent_path() / "fuzz" / "sprite" / "corpus";

TEST(SpriteFuzzCorpus, EverySeedLoadsOrFailsCleanly)
{
    RecordingConsole quiet;
    const bool wasVersion2 = g_IsVersion2Data;
    const int32_t objects = ObjectSlotTable_Count();
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSpriteCorpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(SpriteFuzz_OneInput(bytes.data(), bytes.size()), 0);
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            SpriteFuzz_OneInput(bytes.data(), cut);
        for (size_t at = 1; at < bytes.size(); ++at) {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= 0xA5;
            SpriteFuzz_OneInput(changed.data(), changed.size());
        }
        ++seeds;
    }
    g_IsVersion2Data = wasVersion2;
    EXPECT_GE(seeds, 2u);
    // The collector stays off in the harness: every object an input made (error values, sequences
    // with their tracks and keys), damaged or not, is gone again, or a long fuzzing run runs out
    // of memory.
    EXPECT_EQ(ObjectSlotTable_Count(), objects);
}

void WriteSeed(bool version2, std::vector<std::optional<tools::SpriteSpec>> sprites, const char* name)
{
    tools::GameDataBuilder builder;
    builder.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(
        std::vector<tools::TexturePageEntrySpec>{tools::TexturePageEntrySpec::Whole(0, 0, 0, 10, 3)}));
    builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::move(sprites), version2));
    const std::vector<uint8_t> image = builder.Build();
    std::ofstream file(kSpriteCorpus / name, std::ios::binary);
    file.put(version2 ? 1 : 0);
    file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

// Run by hand to remake the seeds:
//   build/asan/tests/test_sprite --gtest_also_run_disabled_tests --gtest_filter='*WriteSeedCorpus*'
TEST(SpriteFuzzCorpus, DISABLED_WriteSeedCorpus)
{
    tools::SpriteSpec old;
    old.name = "old";
    old.width = 10;
    old.height = 3;
    old.oldLayout = true;
    old.frames = {0, 0};
    old.masks = {std::vector<uint8_t>(6, 0xF0), std::vector<uint8_t>(6, 0x0F)};
    tools::SpriteSpec v3;
    v3.name = "v3";
    v3.width = 10;
    v3.height = 3;
    v3.frames = {0};
    v3.masks = {std::vector<uint8_t>(6, 0xAA)};
    v3.sequence = true;
    v3.nineSlice = tools::NineSliceSpec{2, 1, 2, 1, true, {0, 1, 2, 3, 4}};
    tools::SpriteSpec skeleton;
    skeleton.name = "skeleton";
    skeleton.kind = 2;
    WriteSeed(true, {std::nullopt, old, v3, skeleton}, "version2_all_layouts");
    // A sequence record with a message key and a sprite-frames track: what a refused record had
    // made (its tracks and keys) once stayed behind.
    tools::SpriteSpec sequenced = v3;
    sequenced.nineSlice.reset();
    sequenced.sequenceEntry = KeyedSequence("v3", "SpriteFramesTrack", {0, {tools::SeqInt(0)}, std::nullopt});
    WriteSeed(true, {sequenced}, "sequence_keys");
    WriteSeed(false, {old, v3}, "version1");
    // Origins the sequence record holds as integers and the reader as floats: this one rounds to
    // 2^31, which no int holds, and was once converted back without a check.
    tools::SpriteSpec topOrigin = sequenced;
    topOrigin.sequenceEntry.reset();
    topOrigin.xOrigin = topOrigin.yOrigin = 2147483647;
    WriteSeed(true, {topOrigin}, "sequence_origin_int_top");

    // A sprite of no width whose masks (of no bytes each) far outnumber its frames; the count the
    // builder writes is then raised to the largest, which asked for gigabytes of masks once.
    tools::SpriteSpec flat;
    flat.name = "flat";
    flat.width = 0;
    flat.height = 3;
    flat.frames = {0};
    constexpr uint32_t kMarker = 123457;
    flat.masks.assign(kMarker, {});
    WriteSeed(true, {flat}, "damaged_mask_count_no_size");

    // 64 masks of 2^58 bytes each and not one mask byte: their size together, 2^64, once wrapped
    // to 0 and passed, and the masks were then expanded through allocations that had failed.
    tools::SpriteSpec wrapping;
    wrapping.name = "wrapping";
    wrapping.width = 0x7FFFFFFF;
    wrapping.height = 1 << 30;
    wrapping.frames.assign(64, -1);
    wrapping.masks.assign(64, {});
    WriteSeed(true, {wrapping}, "damaged_mask_bytes_wrap");
    std::fstream file(kSpriteCorpus / "damaged_mask_count_no_size", std::ios::binary | std::ios::in | std::ios::out);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, &kMarker, 4) == 0) {
            const uint32_t largest = 0x7FFFFFFF;
            file.seekp(std::streamoff(at));
            file.write(reinterpret_cast<const char*>(&largest), 4);
        }
}

} // namespace
