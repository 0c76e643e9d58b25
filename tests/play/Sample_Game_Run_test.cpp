// A small game laid out as the language's compiler writes it, played by the runner in this process
// for 600 frames with keys and mouse clicks fed through SDL's event queue between frames: a player
// walks by the arrow keys through a local variable of its Step event, a click on a button changes
// room even when its press and release arrive within one frame, an empty event stands beside a full
// one, and the player's sprite animates per second.
#include "support/Pushed_Events.h"
#include "support/Recording_Console.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/Scripted_Input_Frames.h"
#include "support/TempDir.h"


#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"
#include "SpritesChunk.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kVkLeft = 37, kVkRight = 39, kMbLeft = 1;

// Prints "label value" from the value the given code leaves on the stack.
std::string ShowLabelled(const std::string& label, const std::string& value)
{
    return "    push.s \"" + label + "=\"\n    conv.s.v\n" + value +
           "    call.i string, 1\n    add.v.v\n    call.i show_debug_message, 1\n    popz.v\n";
}

// The game's code in the compiler's forms: constants inlined, `var` locals through pop.v.v and
// pushl.v, instance variables through self.
std::string SampleGameCode()
{
    std::string code;
    code += ".code gml_GlobalScript_init\n    pushi.e 0\n    pop.v.i global.frame\n    pushi.e 0\n"
            "    pop.v.i global.clicks\n.globalinit gml_GlobalScript_init\n";
    // player: Create sets its walking speed; Step walks by the arrow keys through a local.
    code += ".code gml_Object_player_Create_0\n    pushi.e 4\n    pop.v.i self.walksp\n    pushi.e 0\n"
            "    pop.v.i self.presses\n";
    code += ".code gml_Object_player_Step_0\n" + CallWith("keyboard_check", {std::to_string(kVkRight)}) +
            CallWith("keyboard_check", {std::to_string(kVkLeft)}) +
            "    sub.v.v\n    pop.v.v local._move\n"
            "    pushl.v local._move\n    push.v self.walksp\n    mul.v.v\n"
            "    push.v self.x\n    add.v.v\n    pop.v.v self.x\n";
    // An empty Mouse Enter event, then a Key Press event that counts presses of any key.
    code += ".code gml_Object_player_Mouse_10\n";
    code += ".code gml_Object_player_KeyPress_1\n    push.v self.presses\n    pushi.e 1\n    add.i.v\n"
            "    pop.v.v self.presses\n";
    // button: a click inside it goes to the second room.
    code += ".code gml_Object_button_Step_0\n" + CallWith("mouse_check_button_pressed", {std::to_string(kMbLeft)}) +
            "    conv.v.b\n    bf no_click\n"
            "    push.v self.id\n    push.v builtin.mouse_y\n    push.v builtin.mouse_x\n"
            "    call.i position_meeting, 3\n    conv.v.b\n    bf no_click\n" +
            CallDrop("room_goto", {"1"}) + "no_click:\n";
    // monitor: counts frames and clicks, reports at fixed frames and ends the game at frame 600.
    std::string report = ShowLabelled("frame", "    push.v global.frame\n") +
                         ShowLabelled("room", "    push.v builtin.room\n") +
                         ShowLabelled("clicks", "    push.v global.clicks\n");
    std::string playerReport = ShowLabelled("x", "    push.v 0.x\n") +
                               ShowLabelled("image", "    push.v 0.image_index\n") +
                               ShowLabelled("presses", "    push.v 0.presses\n");
    code += ".code gml_Object_monitor_Step_0\n    push.v global.frame\n    pushi.e 1\n    add.i.v\n"
            "    pop.v.v global.frame\n" +
            CallWith("mouse_check_button_pressed", {std::to_string(kMbLeft)}) +
            "    conv.v.b\n    bf no_press\n    push.v global.clicks\n    pushi.e 1\n    add.i.v\n"
            "    pop.v.v global.clicks\nno_press:\n";
    for (int frame : {4, 40, 100}) {
        const std::string skip = "not" + std::to_string(frame);
        code += "    push.v global.frame\n    pushi.e " + std::to_string(frame) + "\n    set.i.v ==\n    bf " + skip +
                "\n" + report + playerReport + skip + ":\n";
    }
    code += "    push.v global.frame\n    pushi.e 600\n    set.i.v ==\n    bf running\n" + report +
            CallDrop("game_end", {"0"}) + "running:\n";
    return code;
}

tools::GameDataBuilder SampleGame()
{
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0, 1};
    game.Header().gameSpeed = 240.0f;
    game.AddAssembly(SampleGameCode());

    // The player's sprite plays 60 frames a second: a quarter frame per game frame at 240.
    tools::SpriteSpec player;
    player.name = "spr_player";
    player.width = player.height = 16;
    player.bboxRight = player.bboxBottom = 15;
    player.frames = std::vector<int32_t>(8, -1);
    player.playbackSpeed = 60.0f;
    player.playbackSpeedUnit = 0;
    tools::SpriteSpec button = player;
    button.name = "spr_button";
    button.width = button.height = 32;
    button.bboxRight = button.bboxBottom = 31;
    button.collisionKind = 2;
    button.frames = {-1};
    game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{player, button}));

    tools::ObjectDef playerObject;
    playerObject.name = "player";
    playerObject.sprite = 0;
    playerObject.events = {{0, 0, "gml_Object_player_Create_0"},
                           {3, 0, "gml_Object_player_Step_0"},
                           {6, 10, "gml_Object_player_Mouse_10"},
                           {9, 1, "gml_Object_player_KeyPress_1"}};
    tools::ObjectDef buttonObject;
    buttonObject.name = "button";
    buttonObject.sprite = 1;
    buttonObject.events = {{3, 0, "gml_Object_button_Step_0"}};
    tools::ObjectDef monitor;
    monitor.name = "monitor";
    monitor.persistent = true;
    monitor.events = {{3, 0, "gml_Object_monitor_Step_0"}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{playerObject, buttonObject, monitor}));

    tools::RoomDef first;
    first.name = "rm_first";
    first.width = 800;
    first.height = 480;
    first.instances = {{100, 100, 0, 100001}, {400, 200, 1, 100002}, {0, 0, 2, 100003}};
    tools::RoomLayerDef instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.type = 2;
    instances.instances = {100001, 100002, 100003};
    first.layers = {instances};
    tools::RoomDef second;
    second.name = "rm_second";
    second.width = 800;
    second.height = 480;
    tools::RoomLayerDef empty = instances;
    empty.instances = {};
    second.layers = {empty};
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{first, second}));
    return game;
}

} // namespace

TEST(SampleGameRun, KeysClicksAnimationAndLocalsOverSixHundredFrames)
{
    TempDir dir;
    tools::GameDataBuilder game = SampleGame();
    const std::string path = WriteBuiltGame(game, dir.Path().string());

    // Right held for 20 frames (80 pixels), left for 5 (back 20), two key presses in all; then a
    // click beside the button, which does nothing, and one on it whose press and release arrive
    // within one frame, as a touchpad's tap does.
    const std::map<int, std::function<void()>> script = {
        {10, [] { PushKey(SDL_SCANCODE_RIGHT, true); }},
        {30, [] { PushKey(SDL_SCANCODE_RIGHT, false); }},
        {33, [] { PushKey(SDL_SCANCODE_LEFT, true); }},
        {38, [] { PushKey(SDL_SCANCODE_LEFT, false); }},
        {50, [] { PushPointerMove(300, 300); PushMouseButton(SDL_BUTTON_LEFT, true, 300, 300); }},
        {51, [] { PushMouseButton(SDL_BUTTON_LEFT, false, 300, 300); }},
        {150,
         [] {
             PushPointerMove(410, 210);
             PushMouseButton(SDL_BUTTON_LEFT, true, 410, 210);
             PushMouseButton(SDL_BUTTON_LEFT, false, 410, 210);
         }},
    };
    RecordingConsole errors(g_pErrorConsole);
    const int exitCode = PlayInThisProcess(path, script);

    EXPECT_EQ(exitCode, 0);
    // What the game printed between entering its main loop and its end.
    const std::string& text = errors.text;
    const std::string begin = "Entering main loop.\n**********************************.\n";
    const size_t from = text.find(begin);
    const size_t to = text.find("###game_end###");
    ASSERT_NE(from, std::string::npos) << text;
    ASSERT_NE(to, std::string::npos) << text;
    EXPECT_EQ(text.substr(from + begin.size(), to - from - begin.size()),
              // Frame 4: a quarter frame a step. Frame 40: keys seen from frame 11 to 30 and 34 to 38.
              // Frame 100: the click beside the button. The click on it shows as the room change: once
              // a room change is asked for, no further step event of the frame runs to count it.
              "frame=4\nroom=0\nclicks=0\nx=100\nimage=1\npresses=0\n"
              "frame=40\nroom=0\nclicks=0\nx=160\nimage=2\npresses=2\n"
              "frame=100\nroom=0\nclicks=1\nx=160\nimage=1\npresses=2\n"
              "frame=600\nroom=1\nclicks=1\n")
        << text;
}
