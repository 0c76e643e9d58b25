// A rollback game played twice in one process: the second run starts without the first run's
// session, definitions or locks.
#include "support/Recording_Console.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "shell/Runner_Entry.h"

#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// One unmanaged controller: it defines the input delay (refused once a game exists), opens a
// single-player game and ends the run at rollback frame 3.
tools::GameDataBuilder SinglePlayerGame()
{
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    // The delay call has to come before rollback_create_game, so a session left over from an
    // earlier run would make it fail here.
    std::string code = ".code create\n" + CallDrop("rollback_define_input_frame_delay", {"3"}) +
                       CallDrop("rollback_create_game", {"1", "0"});
    // bf skips game_end while the comparison is false: frame 2 jumps to done, frame 3 falls
    // through and ends the run. With >= a draw that first sees frame 4 still ends it.
    code += ".code draw\n    push.v builtin.rollback_current_frame\n    pushi.e 3\n    set.i.v >=\n    bf done\n" +
            CallDrop("game_end", {}) + "done:\n";
    game.AddAssembly(code);
    tools::ObjectDef controller;
    controller.name = "ctl";
    controller.events = {{0, 0, "create"}, {8, 0, "draw"}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{controller}));
    tools::RoomDef room;
    room.name = "rm";
    // Position 0, 0, object index 0 (the controller) and instance id 100001, which the layer below
    // must list too.
    room.instances = {{0, 0, 0, 100001}};
    tools::RoomLayerDef instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.type = 2;
    instances.instances = {100001};
    room.layers = {instances};
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    return game;
}

} // namespace

TEST(RollbackRelaunchRun, ASecondRunStartsItsRollbackGameAfresh)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = SinglePlayerGame().Build();
    const std::string path = (dir / "game.win").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // runner opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Fresh recorders each turn keep the first run's output from satisfying the second run's
        // checks.
        RecordingConsole errors(g_pErrorConsole);
        RecordingConsole debug(g_pDebugConsole);
        // argv needs writable characters, so each run gets its own copy of the path.
        std::string game = path;
        char arg0[] = "runner", arg1[] = "-game";
        char* argv[] = {arg0, arg1, game.data(), nullptr};
        EXPECT_EQ(Runner_Main(3, argv), 0);
        const std::string text = errors.text + debug.text;
        EXPECT_NE(text.find("Game is running! You are player 0.\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("must be called before"), std::string::npos) << text;
    }
}
