// A text field as desktop applications write one, played by the runner in this process at a low
// and at a usual frame rate: a step whose keyboard_lastchar is BackSpace deletes the field's last
// character, any other step appends keyboard_string, and every step empties both. Keys typed in
// bursts, faster than the frames take them, must reach the field whole and in the order typed.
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

constexpr int kFieldLastFrame = 40;

std::string FieldGameCode()
{
    return R"(.code gml_GlobalScript_init
    pushi.e 0
    pop.v.i global.frame
    push.s ""
    conv.s.v
    pop.v.v global.field
.globalinit gml_GlobalScript_init
.code gml_Object_field_Step_0
    push.v builtin.keyboard_lastchar
    call.i ord, 1
    pushi.e 8
    set.i.v ==
    bf append
    push.v global.field
    call.i string_length, 1
    pushi.e 1
    sub.i.v
    pushi.e 1
    conv.i.v
    push.v global.field
    call.i string_copy, 3
    pop.v.v global.field
    b emptied
append:
    push.v global.field
    push.v builtin.keyboard_string
    add.v.v
    pop.v.v global.field
emptied:
    push.s ""
    conv.s.v
    pop.v.v builtin.keyboard_lastchar
    push.s ""
    conv.s.v
    pop.v.v builtin.keyboard_string
)" + CountUp("frame") +
           "    push.v global.frame\n    pushi.e " + std::to_string(kFieldLastFrame) +
           "\n    set.i.v ==\n    bf running\n" + ShowGlobal("field") + CallDrop("game_end", {"0"}) + "running:\n";
}

struct Tap
{
    SDL_Scancode scancode;
    const char* text; // none for BackSpace, whose character the runner makes from its press
};

void Type(const std::vector<Tap>& taps)
{
    for (const Tap& tap : taps) {
        PushKey(tap.scancode, true);
        if (tap.text != nullptr)
            PushText(tap.text);
        PushKey(tap.scancode, false);
    }
}

// Plays the field at the game speed with four bursts of taps typed after frames 5 to 8; answers
// what the field printed.
std::string TypeIntoTheField(float gameSpeed)
{
    TempDir dir;
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.Header().gameSpeed = gameSpeed;
    game.AddAssembly(FieldGameCode());
    tools::ObjectDef field;
    field.name = "field";
    field.events = {{3, 0, "gml_Object_field_Step_0"}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{field}));
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{RoomWithOneInstance(0)}));
    const std::string path = WriteBuiltGame(game, dir.Path().string());

    const std::map<int, std::function<void()>> script = {
        {5, [] { Type({{SDL_SCANCODE_A, "a"}, {SDL_SCANCODE_B, "b"}, {SDL_SCANCODE_C, "c"}}); }},
        {6, [] { Type({{SDL_SCANCODE_BACKSPACE, nullptr}, {SDL_SCANCODE_D, "d"}}); }},
        {7, [] { Type({{SDL_SCANCODE_BACKSPACE, nullptr}, {SDL_SCANCODE_BACKSPACE, nullptr}}); }},
        {8, [] { Type({{SDL_SCANCODE_E, "E"}, {SDL_SCANCODE_1, "1"}, {SDL_SCANCODE_F, "f"}}); }},
    };
    RecordingConsole errors(g_pErrorConsole);
    EXPECT_EQ(PlayInThisProcess(path, script), 0);
    const std::string& text = errors.text;
    const size_t from = text.find("field=");
    if (from == std::string::npos)
        return "(nothing printed) " + text;
    return text.substr(from, text.find('\n', from) - from);
}

} // namespace

TEST(TextFieldRun, KeysTypedFasterThanTenFramesASecondReachTheFieldInOrder)
{
    EXPECT_EQ(TypeIntoTheField(10.0f), "field=aE1f");
}

TEST(TextFieldRun, KeysTypedFasterThanSixtyFramesASecondReachTheFieldInOrder)
{
    EXPECT_EQ(TypeIntoTheField(60.0f), "field=aE1f");
}
