// The real runner loads version-2 sprites whose sequence record holds their origins: the record's
// integers pass through a float, so an origin near either end of the int range comes back as the
// nearest float, and one that rounds to 2^31 as the largest int.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "SpritesChunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OriginRow
{
    int32_t stored;
    int32_t read;
};

// Prints "<axis><sprite>=<offset>".
std::string ShowOffset(const char* axis, size_t sprite)
{
    const std::string function = std::string("sprite_get_") + axis + "offset";
    return "    push.s \"" + std::string(axis) + std::to_string(sprite) + "=\"\n    conv.s.v\n" +
           CallWith(function, {std::to_string(sprite)}) + "    call.i string, 1\n    add.v.v\n" +
           "    call.i show_debug_message, 1\n    popz.v\n";
}

TEST(SpriteOriginRun, SequenceOriginsPastTheIntRangeSaturate)
{
    // Floats next to 2^31 lie 128 apart: 2147483584, half way, rounds up to 2^31 (ties to even),
    // 2147483583 down to 2147483520; -2147483647 rounds to -2^31, which an int holds.
    const std::vector<OriginRow> rows = {
        {2147483647, 2147483647}, {2147483584, 2147483647}, {2147483583, 2147483520}, {2147483520, 2147483520},
        {-2147483647, INT32_MIN}, {INT32_MIN, INT32_MIN},   {16, 16},
    };
    std::vector<std::optional<tools::SpriteSpec>> sprites;
    std::string code = ".code create\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        tools::SpriteSpec sprite;
        sprite.name = "spr_origin" + std::to_string(i);
        sprite.width = sprite.height = 8;
        sprite.version = 2;
        sprite.sequence = true;
        sprite.xOrigin = sprite.yOrigin = rows[i].stored;
        sprites.push_back(sprite);
        code += ShowOffset("x", i) + ShowOffset("y", i);
    }
    code += CallDrop("game_end", {"0"});
    tools::GameDataBuilder builder;
    AddCreateEventGame(builder, code);
    builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::move(sprites)));

    TempDir dir;
    const ProcessResult result = RunBuiltGame(builder, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string printed = result.out + result.err;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("origin " + std::to_string(rows[i].stored));
        const std::string read = std::to_string(rows[i].read);
        ExpectLinesInOrder(printed, {"x" + std::to_string(i) + "=" + read, "y" + std::to_string(i) + "=" + read});
    }
}

} // namespace
