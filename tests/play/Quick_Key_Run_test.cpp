// Keys whose press and release reach the runner between the same two frames (macro pads, on-screen
// keyboards, remote desktops send the release right after the press), played by the runner in this
// process as a game that walks while keyboard_check holds reads them: each such tap must walk one
// step, and run its Key Press and Key Release events once each, in different steps, even behind
// releases the game sends of a key that is up.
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

void QuickTaps(int count)
{
    for (int i = 0; i < count; ++i) {
        PushKey(SDL_SCANCODE_RIGHT, true);
        PushKey(SDL_SCANCODE_RIGHT, false);
    }
}

constexpr int kKeyVkRight = 39;
constexpr int kKeyLastFrame = 80;

std::string KeyGameCode()
{
    std::string code = ".code gml_GlobalScript_init\n";
    for (const char* global : {"frame", "walked", "presses", "releases", "together", "pressedAt"})
        code += "    pushi.e 0\n    pop.v.i global." + std::string(global) + "\n";
    code += ".globalinit gml_GlobalScript_init\n";
    // Walks 4 pixels each step the key is held; counts frames and reports before ending the game.
    code += ".code gml_Object_walker_Step_0\n" + CallWith("keyboard_check", {std::to_string(kKeyVkRight)}) +
            "    conv.v.b\n    bf standing\n    push.v self.x\n    pushi.e 4\n    add.i.v\n    pop.v.v self.x\n"
            "standing:\n" +
            CountUp("frame") + "    push.v global.frame\n    pushi.e " + std::to_string(kKeyLastFrame) +
            "\n    set.i.v ==\n    bf running\n    push.v self.x\n    pop.v.v global.walked\n" + ShowGlobal("walked") +
            ShowGlobal("presses") + ShowGlobal("releases") + ShowGlobal("together") + CallDrop("game_end", {"0"}) +
            "running:\n";
    // A release in the step of its press counts as "together".
    code += ".code gml_Object_walker_KeyPress_39\n" + CountUp("presses") +
            "    push.v global.frame\n    pop.v.v global.pressedAt\n";
    code += ".code gml_Object_walker_KeyRelease_39\n" + CountUp("releases") +
            "    push.v global.frame\n    push.v global.pressedAt\n    set.v.v ==\n    bf apart\n" +
            CountUp("together") + "apart:\n";
    return code;
}

// The walker's Begin Step, when given, runs this code.
tools::GameDataBuilder QuickKeyGame(const std::string& beginStep = "")
{
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.Header().gameSpeed = 240.0f;
    game.AddAssembly(KeyGameCode() + (beginStep.empty() ? "" : ".code gml_Object_walker_BeginStep_0\n" + beginStep));
    tools::ObjectDef walker;
    walker.name = "walker";
    walker.events = {{3, 0, "gml_Object_walker_Step_0"},
                     {9, kKeyVkRight, "gml_Object_walker_KeyPress_39"},
                     {10, kKeyVkRight, "gml_Object_walker_KeyRelease_39"}};
    if (!beginStep.empty())
        walker.events.push_back({3, 1, "gml_Object_walker_BeginStep_0"});
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{walker}));
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{RoomWithOneInstance(0)}));
    return game;
}

} // namespace

TEST(QuickKeyRun, AKeyTappedWithinOneFrameWalksOneStepAndPressesAndReleasesOnce)
{
    TempDir dir;
    tools::GameDataBuilder game = QuickKeyGame();
    const std::string path = WriteBuiltGame(game, dir.Path().string());

    // Five single taps and a double tap, each within one frame: seven taps in all.
    const std::map<int, std::function<void()>> script = {
        {10, [] { QuickTaps(1); }}, {20, [] { QuickTaps(1); }}, {30, [] { QuickTaps(1); }},
        {40, [] { QuickTaps(1); }}, {50, [] { QuickTaps(1); }}, {60, [] { QuickTaps(2); }},
    };
    RecordingConsole errors(g_pErrorConsole);
    EXPECT_EQ(PlayInThisProcess(path, script), 0);
    const std::string& text = errors.text;
    const size_t from = text.find("walked=");
    ASSERT_NE(from, std::string::npos) << text;
    EXPECT_EQ(text.substr(from, text.find("###game_end###") - from), "walked=28\npresses=7\nreleases=7\ntogether=0\n")
        << text;
}

// A game that lets go of a key that is up twice a frame (two objects doing so, or an event that
// runs twice a frame) reads it released in each of those frames; a real tap that arrives with the
// last of them still walks one step and presses once.
TEST(QuickKeyRun, ReleasesOfAKeyThatIsUpDoNotHoldBackATapAfterThem)
{
    TempDir dir;
    const std::string releaseTwice = CallDrop("keyboard_key_release", {std::to_string(kKeyVkRight)}) +
                                     CallDrop("keyboard_key_release", {std::to_string(kKeyVkRight)});
    // The Begin Steps of frames 1 to 20 let go of the key; each frame's releases reach the next
    // frame's input step, the last together with the tap.
    const std::string untilFrame20 = "    push.v global.frame\n    pushi.e 20\n    set.i.v <\n    bf done\n";
    tools::GameDataBuilder game = QuickKeyGame(untilFrame20 + releaseTwice + "done:\n");
    const std::string path = WriteBuiltGame(game, dir.Path().string());

    RecordingConsole errors(g_pErrorConsole);
    EXPECT_EQ(PlayInThisProcess(path, {{20, [] { QuickTaps(1); }}}), 0);
    const std::string& text = errors.text;
    const size_t from = text.find("walked=");
    ASSERT_NE(from, std::string::npos) << text;
    // Frames 2 to 20 read the game's releases, 21 the tap's press and 22 its release.
    EXPECT_EQ(text.substr(from, text.find("###game_end###") - from), "walked=4\npresses=1\nreleases=20\ntogether=0\n")
        << text;
}
