// The real runner plays a game whose variable table claims a hundred million globals: the claim is
// kept as the global object's count, and the globals the game sets work as in any other game.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(GlobalVariableClaimRun, AGameClaimingAHundredMillionGlobalsRunsItsFirstFrame)
{
    tools::GameDataBuilder builder;
    builder.AddAssembly(".code start\n"
                        "    pushi.e 5\n    pop.v.i global.lives_left\n"
                        "    push.v global.lives_left\n    call.i show_debug_message, 1\n    popz.v\n"
                        "    pushi.e 3\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n");
    tools::LoadGameDescription(builder, R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "c", "events": [{"type": 7, "subtype": 2, "code": "start"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })", {});
    builder.ClaimGlobalVariables(100'000'000);
    TempDir dir;
    const std::vector<uint8_t> bytes = builder.Build();
    std::ofstream(dir / "game.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const ProcessResult result = RunRunner({"-game", (dir / "game.win").string(), "-headless"}, dir.Path().string());
    EXPECT_EQ(result.exitCode, 3) << result.err;
    ExpectLinesInOrder(result.err, {"5", "###game_end###3"});
}
