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

// The field prints itself and the game ends at the last frame.
std::string FieldGameCode(int lastFrame)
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
           "    push.v global.frame\n    pushi.e " + std::to_string(lastFrame) +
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

using Script = std::map<int, std::function<void()>>;

// Plays the field at the game speed with the script's taps; answers what the field printed.
std::string TypeIntoTheField(float gameSpeed, const Script& script, int lastFrame = kFieldLastFrame)
{
    TempDir dir;
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.Header().gameSpeed = gameSpeed;
    game.AddAssembly(FieldGameCode(lastFrame));
    tools::ObjectDef field;
    field.name = "field";
    field.events = {{3, 0, "gml_Object_field_Step_0"}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{field}));
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{RoomWithOneInstance(0)}));
    const std::string path = WriteBuiltGame(game, dir.Path().string());

    RecordingConsole errors(g_pErrorConsole);
    EXPECT_EQ(PlayInThisProcess(path, script), 0);
    const std::string& text = errors.text;
    const size_t from = text.find("field=");
    if (from == std::string::npos)
        return "(nothing printed) " + text;
    return text.substr(from, text.find('\n', from) - from);
}

// Four bursts of taps typed after frames 5 to 8.
const Script kBursts = {
    {5, [] { Type({{SDL_SCANCODE_A, "a"}, {SDL_SCANCODE_B, "b"}, {SDL_SCANCODE_C, "c"}}); }},
    {6, [] { Type({{SDL_SCANCODE_BACKSPACE, nullptr}, {SDL_SCANCODE_D, "d"}}); }},
    {7, [] { Type({{SDL_SCANCODE_BACKSPACE, nullptr}, {SDL_SCANCODE_BACKSPACE, nullptr}}); }},
    {8, [] { Type({{SDL_SCANCODE_E, "E"}, {SDL_SCANCODE_1, "1"}, {SDL_SCANCODE_F, "f"}}); }},
};

// 100 characters (letters, capitals, digits, spaces, doubled letters) typed a tap every 15 ms from
// frame 5 on, as many after each frame as its time holds.
const std::string kHundred =
    "Hello World 2024 the quick brown fox jumps over lazy dogs ABC xyz 7890 coffee balloon Mississippi ok";

// The script that types the text at the game speed, and the frame after which its last tap comes.
Script TypeTheHundred(float gameSpeed, int* lastTapFrame)
{
    std::map<int, std::string> typedAfterFrame;
    for (size_t i = 0; i < kHundred.size(); ++i)
        typedAfterFrame[5 + static_cast<int>(i * 15 * gameSpeed / 1000)] += kHundred[i];
    *lastTapFrame = typedAfterFrame.rbegin()->first;
    Script script;
    for (const auto& [frame, text] : typedAfterFrame)
        script[frame] = [text] {
            for (char c : text) {
                PushKey(ScancodeTyping(c), true);
                PushText(std::string(1, c).c_str());
                PushKey(ScancodeTyping(c), false);
            }
        };
    return script;
}

} // namespace} // namespace

TEST(TextFieldRun, KeysTypedFasterThanTenFramesASecondReachTheFieldInOrder)
{
    EXPECT_EQ(TypeIntoTheField(10.0f, kBursts), "field=aE1f");
}

TEST(TextFieldRun, KeysTypedFasterThanSixtyFramesASecondReachTheFieldInOrder)
{
    EXPECT_EQ(TypeIntoTheField(60.0f, kBursts), "field=aE1f");
}

// The field holds the whole text two frames after the one its last tap came after.
TEST(TextFieldRun, AHundredCharactersTypedAtTenFramesASecondAreWholeTwoFramesAfterTheLast)
{
    int lastTapFrame = 0;
    const Script script = TypeTheHundred(10.0f, &lastTapFrame);
    EXPECT_EQ(TypeIntoTheField(10.0f, script, lastTapFrame + 2), "field=" + kHundred);
}

TEST(TextFieldRun, AHundredCharactersTypedAtSixtyFramesASecondAreWholeTwoFramesAfterTheLast)
{
    int lastTapFrame = 0;
    const Script script = TypeTheHundred(60.0f, &lastTapFrame);
    EXPECT_EQ(TypeIntoTheField(60.0f, script, lastTapFrame + 2), "field=" + kHundred);
}
