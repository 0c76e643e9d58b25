// A text field as desktop applications write one, played by the runner in this process at a low
// and at a usual frame rate: a step whose keyboard_lastchar is BackSpace deletes the field's last
// character, any other step appends keyboard_string, and every step empties both. Keys typed in
// bursts, faster than the frames take them, must reach the field whole and in the order typed. Some
// fields read typing only in the any-key Keyboard event, which runs while a key is held; some work
// long in script before they empty the two, and the runner takes window messages meanwhile.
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

// Where the field reads typing, and what else it does.
enum class FieldKind
{
    EachStep,           // the Step event: keyboard_string appended unless keyboard_lastchar is BackSpace
    AnyKeyEvent,        // the any-key Keyboard event: appended only when keyboard_lastchar is printable
    LongScriptEachStep, // as EachStep, then a long loop before both are emptied; a line a step
};

// The field's own code: it deletes its last character when keyboard_lastchar is BackSpace, else
// takes keyboard_string (printable: only when keyboard_lastchar is printable).
std::string FieldReadsTyping(bool printableOnly)
{
    std::string code = R"(    push.v builtin.keyboard_lastchar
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
)";
    if (printableOnly)
        code += "    push.v builtin.keyboard_lastchar\n    call.i ord, 1\n    pushi.e 32\n    set.i.v >=\n"
                "    bf emptied\n";
    return code + R"(    push.v global.field
    push.v builtin.keyboard_string
    add.v.v
    pop.v.v global.field
emptied:
)";
}

// A loop of 4,096 turns (twice as many branches): the interpreter takes the window's messages
// within it.
const std::string kLongScript = R"(    pushi.e 0
    pop.v.i global.turn
work:
    push.v global.turn
    pushi.e 4096
    set.i.v <
    bf worked
    push.v global.turn
    pushi.e 1
    add.i.v
    pop.v.v global.turn
    b work
worked:
)";

const std::string kEmptiesTyping = R"(    push.s ""
    conv.s.v
    pop.v.v builtin.keyboard_lastchar
    push.s ""
    conv.s.v
    pop.v.v builtin.keyboard_string
)";

// "s<frame> <keyboard_string>|<keyboard_lastchar's code>", as the step was handed them.
const std::string kShowsTyping =
    "    push.s \"s\"\n    conv.s.v\n    push.v global.frame\n    call.i string, 1\n    add.v.v\n"
    "    push.s \" \"\n    conv.s.v\n    add.v.v\n    push.v builtin.keyboard_string\n    add.v.v\n"
    "    push.s \"|\"\n    conv.s.v\n    add.v.v\n    push.v builtin.keyboard_lastchar\n    call.i ord, 1\n"
    "    call.i string, 1\n    add.v.v\n    call.i show_debug_message, 1\n    popz.v\n";

// The field's game: the Step event counts frames, and the field prints itself and the game ends at
// the last frame.
std::string FieldGameCode(int lastFrame, FieldKind kind)
{
    std::string code = R"(.code gml_GlobalScript_init
    pushi.e 0
    pop.v.i global.frame
    push.s ""
    conv.s.v
    pop.v.v global.field
.globalinit gml_GlobalScript_init
.code gml_Object_field_Step_0
)" + CountUp("frame");
    if (kind == FieldKind::LongScriptEachStep)
        code += kShowsTyping;
    const std::string reads = FieldReadsTyping(kind == FieldKind::AnyKeyEvent) +
                              (kind == FieldKind::LongScriptEachStep ? kLongScript : "") + kEmptiesTyping;
    if (kind != FieldKind::AnyKeyEvent)
        code += reads;
    code += "    push.v global.frame\n    pushi.e " + std::to_string(lastFrame) + "\n    set.i.v ==\n    bf running\n" +
            ShowGlobal("field") + CallDrop("game_end", {"0"}) + "running:\n";
    if (kind == FieldKind::AnyKeyEvent)
        code += ".code gml_Object_field_Keyboard_1\n" + reads;
    return code;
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

// Plays the field at the game speed with the script's taps; answers what the field printed, and
// keeps everything printed in printed.
std::string TypeIntoTheField(float gameSpeed, const Script& script, int lastFrame = kFieldLastFrame,
                             FieldKind kind = FieldKind::EachStep, std::string* printed = nullptr)
{
    TempDir dir;
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.Header().gameSpeed = gameSpeed;
    game.AddAssembly(FieldGameCode(lastFrame, kind));
    tools::ObjectDef field;
    field.name = "field";
    field.events = {{3, 0, "gml_Object_field_Step_0"}};
    if (kind == FieldKind::AnyKeyEvent)
        field.events.push_back({5, 1, "gml_Object_field_Keyboard_1"});
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{field}));
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{RoomWithOneInstance(0)}));
    const std::string path = WriteBuiltGame(game, dir.Path().string());

    RecordingConsole errors(g_pErrorConsole);
    EXPECT_EQ(PlayInThisProcess(path, script), 0);
    const std::string& text = errors.text;
    if (printed != nullptr)
        *printed = text;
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

// The script that types taps of a text, one every gapMs from frame 5 on, at the game speed: as
// many after each frame as its time holds. '<' is BackSpace and '\t' Tab, whose characters the
// runner makes. Answers the script, and the frame after which its last tap comes.
Script TypeTapsAtFrames(const std::string& taps, int gapMs, float gameSpeed, int* lastTapFrame)
{
    std::map<int, std::string> typedAfterFrame;
    for (size_t i = 0; i < taps.size(); ++i)
        typedAfterFrame[5 + static_cast<int>(i * gapMs * gameSpeed / 1000)] += taps[i];
    *lastTapFrame = typedAfterFrame.rbegin()->first;
    Script script;
    for (const auto& [frame, text] : typedAfterFrame)
        script[frame] = [text] {
            for (char c : text) {
                if (c == '<' || c == '\t') {
                    Type({{c == '<' ? SDL_SCANCODE_BACKSPACE : SDL_SCANCODE_TAB, nullptr}});
                    continue;
                }
                const char typed[2] = {c, 0};
                Type({{ScancodeTyping(c), typed}});
            }
        };
    return script;
}

// The script that types the text at the game speed, a tap every 15 ms.
Script TypeTheHundred(float gameSpeed, int* lastTapFrame)
{
    return TypeTapsAtFrames(kHundred, 15, gameSpeed, lastTapFrame);
}

} // namespace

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

// Letters and digits typed right after a BackSpace or a Tab, 30 ms apart, reach a field that reads
// typing in its any-key Keyboard event: their keys' presses come with them.
TEST(TextFieldRun, CharactersTypedAfterABackSpaceOrATabReachAFieldReadInTheAnyKeyEvent)
{
    struct Row
    {
        const char* taps;
        const char* field;
    };
    for (float gameSpeed : {10.0f, 60.0f})
        for (const Row& row : {Row{"abc<de", "abde"}, Row{"xy\t37", "xy37"}}) {
            SCOPED_TRACE(std::string(row.field) + " at " + std::to_string(gameSpeed));
            int lastTapFrame = 0;
            const Script script = TypeTapsAtFrames(row.taps, 30, gameSpeed, &lastTapFrame);
            EXPECT_EQ(TypeIntoTheField(gameSpeed, script, lastTapFrame + 4, FieldKind::AnyKeyEvent),
                      std::string("field=") + row.field);
        }
}

// A field that works in script past the interpreter's message pump before it empties
// keyboard_string and keyboard_lastchar: the taps pushed after a frame's input step reach the
// runner while that step's code runs, and each still reaches the next step. At frame 5 a letter,
// at 8 a BackSpace, at 10 a letter the next step is handed and at 11, while that step runs, one more.
TEST(TextFieldRun, TapsThatComeWhileAStepsScriptRunsReachTheNextStep)
{
    const Script script = {
        {5, [] { Type({{SDL_SCANCODE_Q, "q"}}); }},
        {8, [] { Type({{SDL_SCANCODE_BACKSPACE, nullptr}}); }},
        {10, [] { Type({{SDL_SCANCODE_L, "l"}}); }},
        {11, [] { Type({{SDL_SCANCODE_W, "w"}}); }},
    };
    std::string printed;
    EXPECT_EQ(TypeIntoTheField(60.0f, script, 14, FieldKind::LongScriptEachStep, &printed), "field=lw");
    for (const char* line : {"s5 |0\n", "s6 q|113\n", "s7 |0\n", "s9 |8\n", "s11 l|108\n", "s12 w|119\n", "s13 |0\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
}

// 100 characters, a tap every 15 ms at 60 frames a second, into a field that works in script past
// the interpreter's message pump before it empties keyboard_string and keyboard_lastchar.
TEST(TextFieldRun, AHundredCharactersTypedWhileTheFieldsScriptRunsAreWholeTwoFramesAfterTheLast)
{
    int lastTapFrame = 0;
    const Script script = TypeTheHundred(60.0f, &lastTapFrame);
    EXPECT_EQ(TypeIntoTheField(60.0f, script, lastTapFrame + 2, FieldKind::LongScriptEachStep), "field=" + kHundred);
}
