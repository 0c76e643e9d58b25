// Rollback games built with managed object types and played by the real runner: the sync test
// starts, makes its player objects and moves them by their inputs, reports a re-simulation that
// does not repeat the frame, and enforces the refusals of managed instances.
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/Single_Room.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Appends the value on the stack to the text below it.
std::string Append(const std::string& pushValue)
{
    return pushValue + "    call.i string, 1\n    add.v.v\n";
}

std::string PushText(const std::string& text)
{
    return "    push.s \"" + text + "\"\n    conv.s.v\n";
}

struct GameParts
{
    std::string controllerCreate; // after the player is defined
    std::string playerStep;       // the managed player's Step event
    std::string playerDraw;       // the managed player's Draw event
    int endFrame = 300;
    std::string controllerDraw;   // in place of ending the game at endFrame
};

// Object 0 "ctl" (not managed) starts the game in its Create event and ends it from its Draw event
// once the rollback frame reaches endFrame; object 1 "player" (managed) reports its Create and
// rollback start events.
tools::GameDataBuilder RollbackGame(const GameParts& parts)
{
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    std::string code = ".code init\n    pushi.e 0\n    pop.v.i global.g\n.globalinit init\n";
    code += ".code ctl_create\n" + CallDrop("rollback_define_player", {"1"}) + parts.controllerCreate;
    code += ".code ctl_draw\n";
    code += !parts.controllerDraw.empty()
                ? parts.controllerDraw
                : "    push.v builtin.rollback_current_frame\n    pushi.e " + std::to_string(parts.endFrame) +
                      "\n    set.i.v >=\n    bf done\n" + CallDrop("game_end", {}) + "done:\n";
    code += ".code player_create\n" + PushText("create ") + "    push.v self.player_name\n    add.v.v\n" +
            PushText(" ") + "    add.v.v\n    push.v self.player_type\n    add.v.v\n" + PushText(" ") +
            "    add.v.v\n" + Append("    push.v self.player_local\n") +
            "    call.i show_debug_message, 1\n    popz.v\n";
    code += ".code player_start\n" + PushText("start ") +
            Append("    push.v builtin.rollback_event_param\n    pushi.e -9\n    push.v popped.first_start\n") +
            "    call.i show_debug_message, 1\n    popz.v\n";
    code += ".code player_step\n" + parts.playerStep;
    code += ".code player_draw\n" + parts.playerDraw;
    game.AddAssembly(code);

    tools::ObjectDef controller;
    controller.name = "ctl";
    controller.events = {{0, 0, "ctl_create"}, {8, 0, "ctl_draw"}};
    tools::ObjectDef player;
    player.name = "player";
    player.managed = true;
    player.events = {{0, 0, "player_create"}, {7, 77, "player_start"}, {3, 0, "player_step"}, {8, 0, "player_draw"}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{controller, player}));

    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{RoomWithOneInstance(0)}));
    return game;
}

// x moves by the "right" input of the instance's player.
const std::string kMoveByInput = "    call.i rollback_get_input, 0\n    pop.v.v local.inp\n    push.v self.x\n"
                                 "    pushl.v local.inp\n    pushi.e -9\n    push.v popped.right\n    add.v.v\n"
                                 "    pop.v.v self.x\n";

// At the last frame each player object prints "x <player_id> <x>".
const std::string kReportXAtEnd = "    push.v builtin.rollback_current_frame\n    pushi.e 300\n    set.i.v >=\n"
                                  "    bf skipx\n" + PushText("x ") + Append("    push.v self.player_id\n") +
                                  PushText(" ") + "    add.v.v\n" + Append("    push.v self.x\n") +
                                  "    call.i show_debug_message, 1\n    popz.v\nskipx:\n";

} // namespace

TEST(RollbackGameRun, ASyncTestStartsOnceAndNamesItsPlayersBeforeTheirCreateEvents)
{
    for (int players : {2, 3}) {
        SCOPED_TRACE(players);
        GameParts parts;
        parts.controllerCreate = CallDrop("rollback_create_game", {std::to_string(players)});
        parts.playerStep = kMoveByInput;
        parts.playerDraw = kReportXAtEnd;
        TempDir dir;
        tools::GameDataBuilder game = RollbackGame(parts);
        const ProcessResult run = RunBuiltGame(game, dir.Path().string());
        const std::string text = run.out + run.err;
        // No key is held here; the other players' inputs are random, so they travel right.
        EXPECT_NE(text.find("x 0 0\n"), std::string::npos) << text;
        EXPECT_EQ(Count(text, "x 1 0\n"), 0u) << text;
        EXPECT_EQ(run.exitCode, 0) << text;
        EXPECT_EQ(Count(run.out, "Game is running! You are player 0.\n"), 1u) << text;
        // One start event, which each player object sees once.
        EXPECT_EQ(Count(text, "start "), size_t(players)) << text;
        EXPECT_EQ(Count(text, "start 1\n"), size_t(players)) << text;
        EXPECT_NE(text.find("create player 0 User 1\n"), std::string::npos) << text;
        for (int p = 1; p < players; ++p)
            EXPECT_NE(text.find("create player " + std::to_string(p) + " Guest 0\n"), std::string::npos) << text;
        EXPECT_EQ(Count(text, "create player"), size_t(players)) << text;
        EXPECT_EQ(run.err.find("Checksum"), std::string::npos) << text;
        EXPECT_EQ(run.err.find("error"), std::string::npos) << text;
    }
}

TEST(RollbackGameRun, AGlobalThatTheStateLacksMakesTheResimulationDifferAndNamesTheField)
{
    GameParts parts;
    parts.controllerCreate = CallDrop("rollback_create_game", {"2"});
    parts.playerStep = "    push.v global.g\n    pushi.e 1\n    add.i.v\n    pop.v.v global.g\n    push.v self.x\n"
                       "    push.v global.g\n    add.v.v\n    pop.v.v self.x\n";
    parts.endFrame = 4;
    TempDir dir;
    tools::GameDataBuilder game = RollbackGame(parts);
    const ProcessResult run = RunBuiltGame(game, dir.Path().string());
    const std::string text = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << text;
    EXPECT_NE(run.err.find("Checksum for frame "), std::string::npos) << text;
    EXPECT_NE(text.find("Instance 0 (player) diff in i_x: "), std::string::npos) << text;
    EXPECT_NE(text.find("Instance 1 (player) diff in i_x: "), std::string::npos) << text;
    // Both states are reported before the comparison.
    EXPECT_NE(text.find("** state summary **\n"), std::string::npos) << text;
    EXPECT_NE(text.find("number of instances: 2\n- player, x: "), std::string::npos) << text;
}

TEST(RollbackGameRun, TheDrawEventCannotWriteAManagedInstance)
{
    GameParts parts;
    parts.controllerCreate = CallDrop("rollback_create_game", {"1", "0"});
    parts.playerDraw = "    pushi.e 1\n    pop.v.i self.painted\n";
    parts.endFrame = 3;
    TempDir dir;
    tools::GameDataBuilder game = RollbackGame(parts);
    const ProcessResult run = RunBuiltGame(game, dir.Path().string());
    const std::string text = run.out + run.err;
    EXPECT_NE(text.find("Writing to variable 'painted' in managed object 'player' which is read-only. Managed object "
                        "can't be changed during the draw event"),
              std::string::npos)
        << text;
}

TEST(RollbackGameRun, LeavingResetsTheGameAndTheNormalFrameReturns)
{
    GameParts parts;
    parts.controllerCreate = CallDrop("rollback_create_game", {"1", "0"});
    // Leaves at rollback frame 5; the normal frames then count on to 10 and end the game.
    parts.controllerDraw = "    push.v global.g\n    pushi.e 1\n    add.i.v\n    pop.v.v global.g\n"
                           "    push.v builtin.rollback_current_frame\n    pushi.e 5\n    set.i.v ==\n    bf stay\n" +
                           CallDrop("rollback_leave_game", {}) + "stay:\n    push.v global.g\n    pushi.e 12\n"
                           "    set.i.v >=\n    bf go\n" + CallDrop("game_end", {}) + "go:\n";
    TempDir dir;
    tools::GameDataBuilder game = RollbackGame(parts);
    const ProcessResult run = RunBuiltGame(game, dir.Path().string());
    const std::string text = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << text;
    EXPECT_EQ(Count(text, "Resetting the game state\n"), 1u) << text;
}

TEST(RollbackGameRun, TwoNetworkedPlayersAreRefusedOutsideTheirTarget)
{
    GameParts parts;
    parts.controllerCreate = CallDrop("rollback_create_game", {"2", "0"});
    parts.controllerDraw = CallDrop("game_end", {});
    TempDir dir;
    tools::GameDataBuilder game = RollbackGame(parts);
    const ProcessResult run = RunBuiltGame(game, dir.Path().string());
    const std::string text = run.out + run.err;
    EXPECT_NE(text.find("Multiplayer rollback is only supported in the quintex target."), std::string::npos) << text;
    EXPECT_EQ(text.find("Game is running!"), std::string::npos) << text;
}
