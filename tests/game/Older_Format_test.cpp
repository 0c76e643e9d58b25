// Game data of bytecode version 14: old opcode slots are renumbered in place, comparisons fold into
// the one comparison slot, and the 12-byte FUNC and VARI records resolve their chains.
#include "support/Game_Data_Load.h"
#include "support/Older_Game_Data.h"
#include "game/Game_Data_Test_Util.h"

#include "game/Game_Header.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"

#include <gtest/gtest.h>

TEST(OlderFormat, OpcodesAreRenumberedAndReferencesResolved)
{
    OlderGameData game = MakeOlderGameData();
    LoadOutcome outcome = LoadImage(game.image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_FALSE(g_NewCodeFormat);
    EXPECT_EQ(g_GameHeader.windowWidth, 640);

    std::vector<Instruction> code = Instructions(&game.image[game.codeOffset], game.codeLength);
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(code[0].word, 0xC0060000u) << "push keeps slot 0";
    EXPECT_EQ(code[1].word, 0x07560000u) << "old conv slot 0x03 is slot 0x07";
    int32_t show = -1;
    ASSERT_TRUE(Function_Find("show_debug_message", &show));
    EXPECT_EQ(code[2].word >> 24, 0xD9u) << "old call slot 0x1A is slot 0x19";
    EXPECT_EQ(code[2].operand, uint32_t(show));
    EXPECT_EQ(code[3].word >> 24, 0x45u);
    EXPECT_EQ(code[3].operand & 0xF8000000u, 0xA0000000u);
    EXPECT_EQ(int(code[3].operand & 0x07FFFFFFu), Variable_FindGlobal("hits"));
    EXPECT_EQ(code[6].word, 0x15220300u) << "old slot 0x13 is the comparison with kind 3";
    EXPECT_EQ(code[7].word, 0x1F0F0000u) << "slot 0x1F stays 0x1F";
    EXPECT_EQ(code[8].word >> 24, 0x9Du);
}

TEST(OlderFormat, ZeroPaddingAfterTheLastRecordIsSlack)
{
    OlderGameData game = MakeOlderGameData();
    // Grow the last chunk (VARI) by twelve zero bytes: one record's worth of padding.
    game.image.resize(game.image.size() + 12, 0);
    const size_t vari = ChunkPayload(game.image, "VARI");
    SetWord(game.image, vari - 4, WordAt(game.image, vari - 4) + 12);
    FixLength(game.image);
    LoadOutcome outcome = LoadImage(game.image);
    EXPECT_TRUE(outcome.loaded) << outcome.error;
}
