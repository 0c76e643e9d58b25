// The header chunk's words by bytecode version, read from hand-made header-only files.
#include "support/Game_Data_Load.h"

#include "core/Game_Data.h"
#include "game/Game_Header.h"
#include "shell/CommandLine.h"
#include "vm/Code_Function.h"

#include <gtest/gtest.h>

namespace {

// "FORM" and one GEN8 chunk of the given words.
std::vector<uint8_t> HeaderOnly(std::vector<uint32_t> words)
{
    // The zeros at offsets 4 and 12 hold the places of the two lengths, filled in below. Header
    // word n lands at file offset 16 + 4n.
    std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'G', 'E', 'N', '8', 0, 0, 0, 0};
    for (uint32_t w : words) {
        image.resize(image.size() + 4);
        WriteU32LE(&image[image.size() - 4], w);
    }
    // Neither length counts its own tag and length word: 15 words make 76 bytes, so FORM gets 68
    // and GEN8 gets 60.
    WriteU32LE(&image[4], uint32_t(image.size() - 8));
    WriteU32LE(&image[12], uint32_t(words.size() * 4));
    return image;
}

std::vector<uint32_t> Words(int version, size_t count)
{
    std::vector<uint32_t> words(count, 0);
    // The version sits in the second byte, so 17 gives 0x1101. The count must be at least 1 for
    // this write to stay inside the vector.
    words[0] = uint32_t(version) << 8 | 1;
    return words;
}

TEST(GameHeader, OldVersionsReadNoWindowWordsAndTheRoomOrderAtWordNine)
{
    std::vector<uint32_t> words = Words(7, 15);
    words[9] = 2;   // room order: two rooms, in words 10 and 11
    words[10] = 4;
    words[11] = 3;
    std::vector<uint8_t> image = HeaderOnly(words);
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    // No word of this header holds 800, 480 or the flag 2, so these are the values used when the
    // file gives none.
    EXPECT_EQ(g_GameHeader.windowWidth, 800);
    EXPECT_EQ(g_GameHeader.windowHeight, 480);
    EXPECT_EQ(g_GameHeader.windowFlags, 2u);
    EXPECT_EQ(g_GameHeader.roomOrder, (std::vector<int32_t>{4, 3}));
    EXPECT_FALSE(g_NewCodeFormat);
    EXPECT_EQ(g_GameHeader.configName, "Default");
}

TEST(GameHeader, BeforeVersion12EveryGameFlagIsSet)
{
    std::vector<uint32_t> words = Words(11, 30);
    words[15] = 320;
    words[16] = 200;
    words[17] = 3;
    std::vector<uint8_t> image = HeaderOnly(words);
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    // Every bit is expected although the flag words in the file are all zero.
    EXPECT_EQ(g_GameHeader.gameFlags, ~uint64_t(0));
    EXPECT_EQ(g_GameHeader.windowWidth, 320);
    EXPECT_EQ(g_GameHeader.windowFlags, 3u);
}

TEST(GameHeader, InAWindowClearsTheFullscreenBit)
{
    std::vector<uint32_t> words = Words(11, 30);
    words[17] = 3;
    std::vector<uint8_t> image = HeaderOnly(words);
    g_StartInAWindow = true;
    LoadOutcome outcome = LoadImage(image);
    // Reset before the assertion, which leaves the test when it fails and would otherwise keep the
    // setting on for later tests.
    g_StartInAWindow = false;
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    // Bit 0 is the one cleared: 3 in the file becomes 2.
    EXPECT_EQ(g_GameHeader.windowFlags, 2u);
}

TEST(GameHeader, WithoutAGameSpeedTheFrameTimerIsLeftAlone)
{
    std::vector<uint32_t> words = Words(17, 44);
    words[11] = 1; // major version 1: no game speed word
    std::vector<uint8_t> image = HeaderOnly(words);
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(g_GameHeader.gameSpeed, 0.0);
    EXPECT_FALSE(g_IsVersion2Data);
}

TEST(GameHeader, RoomOrderWordByVersion)
{
    EXPECT_EQ(Header_RoomOrderWord(9), 25);
    EXPECT_EQ(Header_RoomOrderWord(10), 26);
    EXPECT_EQ(Header_RoomOrderWord(13), 31);
    // The header of 33 words below relies on this index.
    EXPECT_EQ(Header_RoomOrderWord(17), 32);
}

TEST(GameHeader, AHeaderMissingItsGameSpeedFailsTheLoad)
{
    // Words 0 to 32: the last is the room order count, here zero, so the chunk ends right where
    // the words after the room order would start.
    std::vector<uint32_t> words = Words(17, 33); // version-2 data, but the game speed word is missing
    words[11] = 2;
    std::vector<uint8_t> image = HeaderOnly(words);
    LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find("chunk GEN8 at offset"), std::string::npos) << outcome.error;
}

} // namespace
