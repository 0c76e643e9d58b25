// Layer effects in a built game run by the real runner: a script effect on layers steps once a
// frame, lives while on its layer through collections, and is disposed of once after a restart
// releases the layers' effects.
#include "room/Effect_Test_Scripts.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The controller collects every frame, prints the step count at frame 3 and restarts, and after
// the restart prints the count once more and ends.
const char* kGame = R"(
.code globals
    pushi.e 0
    conv.i.v
    pop.v.v global.steps
    pushi.e 0
    conv.i.v
    pop.v.v global.frames
    pushi.e 0
    conv.i.v
    pop.v.v global.restarted
.globalinit globals
.code ctl_step
    push.v global.frames
    pushi.e 1
    conv.i.v
    add.v.v
    pop.v.v global.frames
    call.i gc_collect, 0
    popz.v
    push.v global.restarted
    pushi.e 1
    conv.i.v
    set.v.v ==
    bf first_run
    push.v global.steps
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
    exit.i
first_run:
    push.v global.frames
    pushi.e 3
    conv.i.v
    set.v.v ==
    bf done
    push.v global.steps
    call.i show_debug_message, 1
    popz.v
    pushi.e 1
    conv.i.v
    pop.v.v global.restarted
    push.s "restart"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    call.i game_restart, 0
    popz.v
done:
    exit.i
)";

std::vector<std::string> PrintedLines(const ProcessResult& result)
{
    std::vector<std::string> lines;
    for (const std::string* stream : {&result.out, &result.err}) {
        std::istringstream in(*stream);
        for (std::string line; std::getline(in, line);)
            if (line == "cleanup" || line == "restart" || (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos))
                lines.push_back(line);
    }
    return lines;
}

TEST(LayerEffectsRun, ScriptEffectStepsEveryFrameAndIsDisposedOnceAfterTheRestart)
{
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.AddAssembly(std::string(kEffectScripts) + kGame);
    tools::ObjectDef controller;
    controller.name = "ctl";
    controller.events = {{3, 0, "ctl_step"}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{controller}));
    tools::RoomDef room;
    room.name = "rm";
    tools::RoomInstanceDef placed;
    placed.object = 0;
    placed.id = 100001;
    room.instances = {placed};
    tools::RoomLayerDef things, visible, hidden;
    things.name = "Things";
    things.id = 1;
    things.type = 2;
    things.instances = {100001};
    visible.name = "effect_count";
    visible.id = 2;
    visible.depth = 10;
    hidden.name = "effect_count";
    hidden.id = 3;
    hidden.depth = 20;
    hidden.visible = false;
    room.layers = {things, visible, hidden};
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    const std::vector<uint8_t> bytes = game.Build();
    TempDir dir;
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();

    const ProcessResult result = RunRunner({"-game", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Only the visible layer's effect steps, once a frame; both hosts survive the collections
    // while on their layers, and each is disposed of once after the restart.
    EXPECT_EQ(PrintedLines(result), (std::vector<std::string>{"3", "restart", "cleanup", "cleanup", "4"}))
        << result.out << result.err;
}

} // namespace
