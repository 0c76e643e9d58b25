// Replays the texture data fuzz harness's seed corpus through its entry in every build (g++,
// with the sanitizers), every prefix too; the seeds are remade by the disabled test below.
#include "../../fuzz/texture_data/Texture_Data_Fuzz_Input.h"

#include "support/Recording_Console.h"
#include "Word_Bytes.h"
#include "support/Image_Fixtures.h"
#include "support/Test_Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::filesystem::path kCorpus = TestsSourceDir().parent_path() / "fuzz" / "texture_data" / "corpus";

TEST(TextureDataFuzzCorpus, EverySeedDecodesOrFailsCleanly)
{
    RecordingConsole quiet;
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(TextureDataFuzz_OneInput(bytes.data(), bytes.size()), 0);
        // A cut file is the commonest damage.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            TextureDataFuzz_OneInput(bytes.data(), cut);
        ++seeds;
    }
    EXPECT_GE(seeds, 8u);
}

void WriteSeed(uint8_t target, const std::vector<uint8_t>& body, const char* name)
{
    std::ofstream file(kCorpus / name, std::ios::binary);
    file.put(static_cast<char>(target));
    file.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

// Run by hand to remake the seeds:
//   build/asan/tests/test_gfx_without_gl --gtest_also_run_disabled_tests --gtest_filter='*WriteSeedCorpus*'
TEST(TextureDataFuzzCorpus, DISABLED_WriteSeedCorpus)
{
    WriteSeed(0, {'f', 'i', 'o', 'q', 3, 0, 2, 0, 0, 0, 0, 0, 0xF8, 0xFF, 0x41, 0xFE, 0, 0, 0xFF, 0x00, 0xE0, 0xFC, 0x50, 0xA0, 0x7F, 0xFF},
              "fioq_all_chunks");
    WriteSeed(0, {0x32, 0x7A, 0x6F, 0x71, 0x03, 0x00, 0x02, 0x00, 0x15, 0x00, 0x00, 0x00, 0x42, 0x5A, 0x68, 0x39, 0x31, 0x41,
                  0x59, 0x26, 0x53, 0x59, 0x37, 0xE8, 0x94, 0x7B, 0x00, 0x00, 0x06, 0xC5, 0x80, 0xF8, 0x00, 0x60, 0x00, 0x01,
                  0x20, 0xA0, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x31, 0x00, 0xD0, 0x01, 0x0C, 0x93, 0x4C, 0x9B, 0x48, 0x43, 0x21,
                  0xCD, 0x2E, 0x81, 0xAF, 0x62, 0xC5, 0x5B, 0xF1, 0x77, 0x24, 0x53, 0x85, 0x09, 0x03, 0x7E, 0x89, 0x47, 0xB0},
              "2zoq_small");
    PngSpec palette;
    palette.width = 5;
    palette.height = 3;
    palette.bitDepth = 4;
    palette.colourType = 3;
    palette.interlaced = true;
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    palette.paletteAlpha = {0, 128};
    palette.samples = {0, 1, 2, 1, 0, 2, 2, 1, 0, 0, 1, 1, 2, 2, 0};
    WriteSeed(1, EncodePng(palette), "png_palette_interlaced");
    PngSpec grey;
    grey.width = 4;
    grey.height = 2;
    grey.bitDepth = 16;
    grey.colourType = 4;
    grey.samples = {0, 65535, 1000, 2000, 30000, 0, 65535, 65535, 1, 2, 3, 4, 5, 6, 7, 8};
    WriteSeed(1, EncodePng(grey), "png_grey_alpha_16");
    WriteSeed(2, EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 90)), "jpeg_grey");
    WriteSeed(2, EncodeJpeg(4, 4, 3, std::vector<uint8_t>(48, 200)), "jpeg_rgb");
    GifFrame frame{0, 0, 2, 2, 1, {0, 1, 1, 0}};
    WriteSeed(3, EncodeGif(2, 2, {0, 0, 0, 255, 255, 255}, {frame}), "gif_transparent");
    // One payload that serves every reader: TPAG's count and offsets, then a page record, a
    // group record and an embedded image, all at offsets inside the image.
    WriteSeed(4, WordBytes({1, 12, 0, 0x00040004, 0x00040004, 0, 0x00040004, 0x00040004, 0, 1, 44, 0, 0}), "readers_mixed");
    WriteSeed(4, WordBytes({1, 2, 24, 28, 0, 0, 0, 0}), "readers_groups");
}

} // namespace
