// The real runner loads a game whose skeleton sprite names itself with text inside its own
// skeleton payload, ending with the game file: the payload is de-scrambled where it lies, yet the
// sprite keeps the name the file stores, in the report of its invalid skeleton and in the sprite
// table, and nothing is read past the end of the file.
#include "game/Game_Data_Test_Util.h"
#include "sprite/Skeleton_Fixture.h"
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "SpritesChunk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// File offset of the first sprite entry's skeleton payload: the extended version-3 head.
constexpr size_t kNamePayloadInEntry = 84;
// Sub-version 1: seven header words, then the JSON text.
constexpr size_t kJsonInPayload = 28;

TEST(SkeletonNameRun, ANameInsideItsOwnPayloadIsTheOneTheFileStores)
{
    const std::string name = "spr_inside";
    const std::string code = ".code create\n" + CallShow("sprite_get_name", {"0"}) +
                             CallShow("asset_get_index", {"s:" + name}) + CallDrop("game_end", {"0"});
    tools::GameDataBuilder builder;
    AddCreateEventGame(builder, code);
    tools::SpriteSpec sprite;
    sprite.name = "spr_table";
    sprite.kind = 2;
    // No atlas text and no page image: the JSON ends the payload.
    const std::string json = SkeletonJsonStoringText(name);
    sprite.skeletonPayload = tools::SkeletonPayload(1, json, "", {});
    builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{sprite}));
    // The sprites last, so that the payload ends the file.
    builder.SetChunkOrder({"GEN8", "SCPT", "GLOB", "TQEN", "OBJT", "TAGS", "ROOM", "FUNC", "CODE", "STRG", "VARI", "SPRT"});
    std::vector<uint8_t> image = builder.Build();

    const size_t entry = WordAt(image, ChunkPayload(image, "SPRT") + 4);
    const size_t nameAt = entry + kNamePayloadInEntry + kJsonInPayload + json.size() - name.size() - 1;
    ASSERT_EQ(nameAt + name.size() + 1, image.size()) << "the name's zero byte is the file's last byte";
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&image[nameAt])), name);
    SetWord(image, entry, uint32_t(nameAt));

    TempDir dir;
    const std::string path = dir.Path().string() + "/game.win";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    const ProcessResult result = RunRunner({"-game", path}, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string printed = result.out + result.err;
    EXPECT_NE(printed.find("Spine Error Detected: " + name + " - "), std::string::npos) << printed;
    ExpectLinesInOrder(printed, {name, "0"});
}

} // namespace
