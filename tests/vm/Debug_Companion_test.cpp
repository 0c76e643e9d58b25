// The debug companion gives code entries their source text and offset-to-source records; the
// line lookups turn those into line numbers, "#line" files and line texts.
#include "support/Game_Data_Load.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"
#include "vm/Debug_Companion.h"
#include "core/Game_Data.h"
#include "vm/Code_Entry.h"
#include "vm/RuntimeError.h"
#include "vm/VMBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kSource = "var a = 1;\nvar b = 2;\n#line other.tql 40\nshow(a);\nend";

// One code entry whose first statement is line 1 and whose second instruction (at byte 8) starts
// line 4, "show(a);", the line after the directive.
tools::GameDataBuilder Game()
{
    tools::GameDataBuilder game;
    game.AddAssembly(".code main\n"
                     "    .source \"var a = 1;\\nvar b = 2;\\n#line other.tql 40\\nshow(a);\\nend\"\n"
                     "    .line 1\n    push.i 1\n    .line 4\n    popz.i\n    exit.i\n");
    return game;
}

TEST(DebugCompanion, CodeEntriesTakeSourceAndLinesFromIt)
{
    tools::GameDataBuilder game = Game();
    std::vector<uint8_t> image = game.Build();
    ASSERT_TRUE(LoadImage(image).loaded);
    std::vector<uint8_t> companion = game.BuildCompanion();
    ASSERT_TRUE(DebugCompanion_Read(companion.data(), companion.size()));

    // Built after the companion has been read, since the entry takes its source and line records
    // from it.
    CCode code(0, 0);
    EXPECT_STREQ(code.m_pSource, kSource);
    ASSERT_NE(code.m_pLineInfo, nullptr);
    // Offset 4 lies inside the first instruction, which fills bytes 0 to 7, so the lookup must
    // give the record that covers an offset and not only one that starts there.
    const int32_t* first = Code_FindLineInfo(code.m_pLineInfo, 4);
    const int32_t* second = Code_FindLineInfo(code.m_pLineInfo, 8);
    EXPECT_EQ(Code_GetLineNumber(first, code.m_pSource), 1);
    EXPECT_STREQ(Code_GetSourceLine(first, code.m_pSource), "var a = 1;");
    const char* file = nullptr;
    EXPECT_EQ(Code_GetLineNumber(second, code.m_pSource, &file), 41);
    EXPECT_STREQ(file, "other.tql");
    EXPECT_STREQ(Code_GetSourceLine(second, code.m_pSource), "show(a);");
    // Missing line info passes through the lookups: no record, then line -1 and a placeholder
    // text, so callers can chain them without a check.
    EXPECT_EQ(Code_FindLineInfo(nullptr, 4), nullptr);
    EXPECT_EQ(Code_GetLineNumber(nullptr, kSource), -1);
    EXPECT_STREQ(Code_GetSourceLine(nullptr, kSource), "<unknown source line>");
    DebugCompanion_Free();
}

// Entries that share a block share its source; an instance with creation code but no name has an
// entry without one, and one without creation code has none.
TEST(DebugCompanion, SharedBlocksShareTheirSourceAndUnnamedInstancesHaveNoName)
{
    tools::GameDataBuilder game;
    // Gives three code entries: cc is 0, inner is 1 inside the same block, and other is 2, which
    // has no source.
    game.AddAssembly(".code cc\n    .source \"first\"\n    pushi.e 1\n    popz.i\n.entry inner\n    exit.i\n"
                     ".code other\n    exit.i\n");
    tools::LoadGameDescription(game, R"({"objects": [{"name": "o"}], "rooms": [{"name": "r", "instances": [
        {"object": 0, "id": 100001, "creation_code": "cc", "name": "inst_a"},
        {"object": 0, "id": 100002, "name": "inst_without_code"},
        {"object": 0, "id": 100003, "creation_code": "other"}]}]})",
                                {});
    std::vector<uint8_t> companion = game.BuildCompanion();
    ASSERT_TRUE(DebugCompanion_Read(companion.data(), companion.size()));
    EXPECT_STREQ(DebugCompanion_Source(0), "first");
    EXPECT_STREQ(DebugCompanion_Source(1), "first");
    EXPECT_EQ(DebugCompanion_Source(2), nullptr);
    // Names are indexed by the instances that have creation code, not by all instances: index 0 is
    // 100001, index 1 is the unnamed 100003, and index 2 is past the end because 100002 was left
    // out.
    EXPECT_STREQ(DebugCompanion_InstanceName(0), "inst_a");
    EXPECT_EQ(DebugCompanion_InstanceName(1), nullptr);
    EXPECT_EQ(DebugCompanion_InstanceName(2), nullptr);
    DebugCompanion_Free();
    EXPECT_TRUE(tools::GameDataBuilder().BuildCompanion().empty());
}

TEST(DebugCompanion, ATextWithoutLineFeedsIsOneLine)
{
    const char* text = "one line only";
    // Position 9 is the "o" of "only", so the count has to end properly in a text of 13 characters
    // with no line feed.
    const int32_t record[2] = {0, 9};
    EXPECT_EQ(Code_GetLineNumber(record, text), 1);
}

TEST(DebugCompanion, AWrongLengthWordLeavesItUnreadAndDamageIsReported)
{
    std::vector<uint8_t> companion = Game().BuildCompanion();
    // The word at byte 4 is a length; the size of the whole file is a wrong value for it. The read
    // still returns true, but no source is available afterwards.
    WriteU32LE(&companion[4], uint32_t(companion.size()));
    EXPECT_TRUE(DebugCompanion_Read(companion.data(), companion.size()));
    EXPECT_EQ(DebugCompanion_Source(0), nullptr);

    companion = Game().BuildCompanion();
    // A count far beyond what the data could hold must raise an error that names the chunk and the
    // offset, rather than be followed past the end.
    WriteU32LE(&companion[24], 0x10000000); // the count of line-info blocks
    try {
        DebugCompanion_Read(companion.data(), companion.size());
        ADD_FAILURE() << "no error";
    } catch (const ZqTQLException& error) {
        EXPECT_NE(std::string(error.what()).find("debug companion chunk DBGI at offset 24"), std::string::npos)
            << error.what();
    }
    DebugCompanion_Free();
}

TEST(DebugCompanion, ItsPathReplacesTheExtension)
{
    EXPECT_EQ(DebugCompanion_Path("/games/demo/data.win"), "/games/demo/data.zqdebug");
}

TEST(CodeTable, SlotsOutsideTheTableGiveNull)
{
    EXPECT_EQ(Code_Get(-1), nullptr);
    // Creating with -1 still returns a slot number, yet reading that slot gives null, just as
    // reading the one after it does.
    const int32_t slot = Code_Create(-1, 0);
    EXPECT_EQ(Code_Get(slot), nullptr);
    EXPECT_EQ(Code_Get(slot + 1), nullptr);
    Code_FreeRoomTable();
}

} // namespace
