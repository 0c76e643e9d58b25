// A run recorded with "-record" while the pointer moves and clicks and a key is tapped, played back
// twice with "-playback" by the runner in this process: every step of both playbacks reads what the
// recorded run read, the pointer's position through every reader of it included.
#include "support/Pushed_Events.h"
#include "support/Recording_Console.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/Scripted_Input_Frames.h"
#include "support/Single_Room.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPointerLastFrame = 20;

// Each step prints "p<frame>" and what the readers of the pointer, the left button and K read.
std::string PointerGameCode()
{
    const std::vector<std::string> readers = {
        "    push.v builtin.mouse_x\n",
        "    push.v builtin.mouse_y\n",
        CallWith("device_mouse_x", {"0"}),
        CallWith("device_mouse_y", {"0"}),
        CallWith("window_mouse_get_x", {}),
        CallWith("window_mouse_get_y", {}),
        CallWith("mouse_check_button", {"1"}),
        CallWith("mouse_check_button_pressed", {"1"}),
        CallWith("mouse_check_button_released", {"1"}),
        CallWith("keyboard_check", {"75"}),
        "    push.v builtin.keyboard_lastkey\n",
    };
    std::string code = ".code gml_GlobalScript_init\n    pushi.e 0\n    pop.v.i global.frame\n"
                       ".globalinit gml_GlobalScript_init\n.code gml_Object_reader_Step_0\n" +
                       CountUp("frame") +
                       "    push.s \"p\"\n    conv.s.v\n    push.v global.frame\n    call.i string, 1\n    add.v.v\n";
    for (const std::string& reader : readers)
        code += "    push.s \" \"\n    conv.s.v\n    add.v.v\n" + reader + "    call.i string, 1\n    add.v.v\n";
    code += "    call.i show_debug_message, 1\n    popz.v\n";
    return code + "    push.v global.frame\n    pushi.e " + std::to_string(kPointerLastFrame) +
           "\n    set.i.v ==\n    bf running\n" + CallDrop("game_end", {"0"}) + "running:\n";
}

// The lines of one run, in order.
std::vector<std::string> PlayPointerGame(const std::string& path, std::map<int, std::function<void()>> script,
                                         std::vector<std::string> args)
{
    RecordingConsole errors(g_pErrorConsole);
    EXPECT_EQ(PlayInThisProcess(path, std::move(script), std::move(args)), 0);
    std::vector<std::string> lines;
    for (size_t at = errors.text.find("\np"); at != std::string::npos; at = errors.text.find("\np", at + 1))
        lines.push_back(errors.text.substr(at + 1, errors.text.find('\n', at + 1) - at - 1));
    return lines;
}

} // namespace

TEST(PointerPlaybackRun, EveryStepOfAPlaybackReadsThePointerButtonsAndKeysTheRecordedRunRead)
{
    TempDir dir;
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.Header().gameSpeed = 60.0f;
    game.AddAssembly(PointerGameCode());
    tools::ObjectDef reader;
    reader.name = "reader";
    reader.events = {{3, 0, "gml_Object_reader_Step_0"}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{reader}));
    // The room is the window's size: room and window coordinates agree.
    tools::RoomDef room = RoomWithOneInstance(0);
    room.width = game.Header().windowWidth;
    room.height = game.Header().windowHeight;
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    const std::string path = WriteBuiltGame(game, dir.Path().string());
    const std::string recording = (dir / "input.rec").string();

    // The pointer moves, drags with the left button held, clicks within one frame elsewhere; K is
    // tapped between.
    const std::map<int, std::function<void()>> script = {
        {3, [] { PushPointerMove(20, 30); }},
        {5,
         [] {
             PushPointerMove(40, 12);
             PushMouseButton(SDL_BUTTON_LEFT, true, 40, 12);
         }},
        {6, [] { PushPointerMove(50, 44); }},
        {8, [] { PushMouseButton(SDL_BUTTON_LEFT, false, 50, 44); }},
        {10,
         [] {
             PushKey(SDL_SCANCODE_K, true);
             PushKey(SDL_SCANCODE_K, false);
         }},
        {12,
         [] {
             PushPointerMove(7, 9);
             PushMouseButton(SDL_BUTTON_LEFT, true, 7, 9);
             PushMouseButton(SDL_BUTTON_LEFT, false, 7, 9);
         }},
        {14, [] { PushPointerMove(63, 61); }},
    };
    const std::vector<std::string> recorded = PlayPointerGame(path, script, {"-record", recording});
    ASSERT_EQ(recorded.size(), size_t(kPointerLastFrame));
    // The recorded run read the pointer where it was pushed.
    EXPECT_EQ(recorded[4], "p5 20 30 20 30 20 30 0 0 0 0 0");
    EXPECT_EQ(recorded[6], "p7 50 44 50 44 50 44 1 0 0 0 0");
    EXPECT_EQ(recorded[12], "p13 7 9 7 9 7 9 1 1 0 0 75");
    EXPECT_EQ(recorded[19], "p20 63 61 63 61 63 61 0 0 0 0 75");

    for (int playback = 1; playback <= 2; ++playback) {
        SCOPED_TRACE("playback " + std::to_string(playback));
        EXPECT_EQ(PlayPointerGame(path, {}, {"-playback", recording}), recorded);
    }
}
