// The runner starts again in the same process after a run ends: the next game must come up as the
// first did, drawing through a device of its own and running its events.
#include "support/Recording_Console.h"
#include "support/Script_Calls.h"
#include "support/Single_Room.h"
#include "support/TempDir.h"

#include "shell/Runner_Entry.h"

#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// A game of one room holding one instance of its one object, whose events run the code's entries.
tools::GameDataBuilder OneObjectGame(const std::string& code, std::vector<tools::ObjectEventDef> events)
{
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.AddAssembly(code);
    tools::ObjectDef object;
    object.name = "obj";
    object.events = std::move(events);
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{object}));
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{RoomWithOneInstance(0)}));
    return game;
}

// Draws red over the whole target each frame, prints the pixel it reads back on frame 3 and, from
// its step event, the frame number; ends itself with game_end on frame 4.
tools::GameDataBuilder DrawingGame()
{
    std::string code = ".code init\n    pushi.e 0\n    pop.v.i global.frames\n.globalinit init\n";
    code += StepAtFrames({{1, CallShow("string", {"s:step 1"})},
                          {4, CallDrop("game_end", {"0"})}});
    code += ".code draw\n" + CallDrop("draw_clear", {"255"}) + "    push.v global.frames\n    pushi.e 3\n    set.i.v ==\n"
            "    bf done\n    push.s \"pixel \"\n    conv.s.v\n" + CallWith("draw_getpixel", {"5", "5"}) +
            "    call.i string, 1\n    add.v.v\n    call.i show_debug_message, 1\n    popz.v\ndone:\n";
    return OneObjectGame(code, {{3, 0, "step"}, {8, 0, "draw"}});
}

// One unmanaged controller: it defines the input delay (refused once a rollback game exists),
// opens a single-player rollback game and ends the run at rollback frame 3.
tools::GameDataBuilder RollbackGame()
{
    std::string code = ".code create\n" + CallDrop("rollback_define_input_frame_delay", {"3"}) +
                       CallDrop("rollback_create_game", {"1", "0"});
    code += ".code draw\n    push.v builtin.rollback_current_frame\n    pushi.e 3\n    set.i.v >=\n    bf done\n" +
            CallDrop("game_end", {}) + "done:\n";
    return OneObjectGame(code, {{0, 0, "create"}, {8, 0, "draw"}});
}

// Opens a GIF, adds a frame from a surface, never saves it, prints its id and ends the run.
tools::GameDataBuilder GifGame()
{
    const std::string code = ".code create\n" + CallKeep("gif_open", {"32", "32"}, "gif") +
                             CallKeep("surface_create", {"32", "32"}, "surface") +
                             CallDrop("gif_add_surface", {"g:gif", "g:surface", "10"}) +
                             "    push.s \"gif \"\n    conv.s.v\n    push.v global.gif\n    call.i string, 1\n"
                             "    add.v.v\n    call.i show_debug_message, 1\n    popz.v\n" +
                             CallDrop("game_end", {});
    return OneObjectGame(code, {{0, 0, "create"}});
}

// Ends in its first Create event, before any asynchronous stage delivered what start-up posted.
tools::GameDataBuilder EndsAtOnceGame()
{
    return OneObjectGame(".code create\n" + CallDrop("game_end", {}), {{0, 0, "create"}});
}

// Prints the event type of each System event it receives; ends on frame 3.
tools::GameDataBuilder SystemEventsGame()
{
    std::string code = ".code init\n    pushi.e 0\n    pop.v.i global.frames\n.globalinit init\n";
    code += StepAtFrames({{3, CallDrop("game_end", {"0"})}});
    code += ".code system\n" + ShowAsyncEntry("event_type");
    return OneObjectGame(code, {{3, 0, "step"}, {7, 75, "system"}});
}

std::string WriteGame(const TempDir& dir, tools::GameDataBuilder game)
{
    const std::vector<uint8_t> bytes = game.Build();
    const std::string path = (dir / "game.win").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Plays the game in this process and answers everything it and the runner reported.
std::string PlayInProcess(const std::string& path)
{
    RecordingConsole errors(g_pErrorConsole);
    RecordingConsole debug(g_pDebugConsole);
    std::string game = path;
    char arg0[] = "runner", arg1[] = "-game";
    char* argv[] = {arg0, arg1, game.data(), nullptr};
    EXPECT_EQ(Runner_Main(3, argv), 0);
    return errors.text + debug.text;
}

} // namespace

TEST(RelaunchRun, ASecondGameInTheProcessDrawsAndRunsItsEvents)
{
    TempDir dir;
    const std::string path = WriteGame(dir, DrawingGame());

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string text = PlayInProcess(path);
        EXPECT_NE(text.find("step 1"), std::string::npos) << text;
        EXPECT_NE(text.find("pixel 255"), std::string::npos) << text;
        EXPECT_EQ(text.find("function failed"), std::string::npos) << text;
    }
}

// The second run starts without the first run's session, definitions or locks.
TEST(RelaunchRun, ARollbackGameStartsAfreshInTheNextRun)
{
    TempDir dir;
    const std::string path = WriteGame(dir, RollbackGame());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string text = PlayInProcess(path);
        EXPECT_NE(text.find("Game is running! You are player 0.\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("must be called before"), std::string::npos) << text;
    }
}

// A GIF the game opened and never saved goes with the game: the next run's first GIF takes the
// first slot again.
TEST(RelaunchRun, AGifLeftOpenGoesWithItsRun)
{
    TempDir dir;
    const std::string path = WriteGame(dir, GifGame());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string text = PlayInProcess(path);
        EXPECT_NE(text.find("gif 0\n"), std::string::npos) << text;
    }
}

// A run that ends before delivering an event it posted drops it: the next game receives only its
// own.
TEST(RelaunchRun, AnEventTheLastRunLeftUndeliveredGoesWithIt)
{
    TempDir first, second;
    PlayInProcess(WriteGame(first, EndsAtOnceGame()));
    const std::string text = PlayInProcess(WriteGame(second, SystemEventsGame()));
    const size_t status = text.find("audio_system_status\n");
    ASSERT_NE(status, std::string::npos) << text;
    EXPECT_EQ(text.find("audio_system_status\n", status + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("does not exist"), std::string::npos) << text;
}
