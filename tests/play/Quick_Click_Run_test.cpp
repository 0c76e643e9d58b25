// Clicks whose press and release reach the runner between the same two frames (touchpad taps,
// remote desktops, automation tools), played by the runner in this process, as two common kinds of
// game read them: a menu button that sets a flag in the global left-pressed event, clears it in the
// left-released one and acts on it in Draw, and a gun that fires in each step the left button is
// held. Each such click must count exactly once in both, a double click within one frame twice.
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

void QuickClicks(int count)
{
    for (int i = 0; i < count; ++i) {
        PushMouseButton(SDL_BUTTON_LEFT, true, 40, 30);
        PushMouseButton(SDL_BUTTON_LEFT, false, 40, 30);
    }
}

constexpr int kLastFrame = 80;

std::string ClickGameCode()
{
    std::string code = ".code gml_GlobalScript_init\n";
    for (const char* global : {"frame", "opened", "presses", "releases", "shots"})
        code += "    pushi.e 0\n    pop.v.i global." + std::string(global) + "\n";
    code += ".globalinit gml_GlobalScript_init\n";
    // The menu button: the flag lives from the pressed event to the released one; Draw acts on it.
    code += ".code gml_Object_menu_Create_0\n    pushi.e 0\n    pop.v.i self.clicked\n";
    code += ".code gml_Object_menu_Mouse_53\n    pushi.e 1\n    pop.v.i self.clicked\n" + CountUp("presses");
    code += ".code gml_Object_menu_Mouse_56\n    pushi.e 0\n    pop.v.i self.clicked\n" + CountUp("releases");
    code += ".code gml_Object_menu_Draw_0\n    push.v self.clicked\n    conv.v.b\n    bf not_clicked\n" +
            CountUp("opened") + "not_clicked:\n";
    // The gun: one shot each step the button is held. The same Step counts frames and reports
    // before ending the game.
    code += ".code gml_Object_menu_Step_0\n" + CallWith("mouse_check_button", {"1"}) + "    conv.v.b\n    bf no_shot\n" +
            CountUp("shots") + "no_shot:\n" + CountUp("frame") + "    push.v global.frame\n    pushi.e " +
            std::to_string(kLastFrame) + "\n    set.i.v ==\n    bf running\n" + ShowGlobal("opened") + ShowGlobal("shots") +
            ShowGlobal("presses") + ShowGlobal("releases") + CallDrop("game_end", {"0"}) + "running:\n";
    return code;
}

tools::GameDataBuilder QuickClickGame()
{
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.Header().gameSpeed = 240.0f;
    game.AddAssembly(ClickGameCode());
    tools::ObjectDef menu;
    menu.name = "menu";
    menu.events = {{0, 0, "gml_Object_menu_Create_0"},
                   {3, 0, "gml_Object_menu_Step_0"},
                   {6, 53, "gml_Object_menu_Mouse_53"},
                   {6, 56, "gml_Object_menu_Mouse_56"},
                   {8, 0, "gml_Object_menu_Draw_0"}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{menu}));
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{RoomWithOneInstance(0)}));
    return game;
}

} // namespace

TEST(QuickClickRun, AClickWithinOneFrameOpensTheMenuAndFiresOnce)
{
    TempDir dir;
    tools::GameDataBuilder game = QuickClickGame();
    const std::string path = WriteBuiltGame(game, dir.Path().string());

    // Five single clicks and a double click, each within one frame: seven clicks in all.
    const std::map<int, std::function<void()>> script = {
        {10, [] { QuickClicks(1); }}, {20, [] { QuickClicks(1); }}, {30, [] { QuickClicks(1); }},
        {40, [] { QuickClicks(1); }}, {50, [] { QuickClicks(1); }}, {60, [] { QuickClicks(2); }},
    };
    RecordingConsole errors(g_pErrorConsole);
    EXPECT_EQ(PlayInThisProcess(path, script), 0);
    const std::string& text = errors.text;
    const size_t from = text.find("opened=");
    ASSERT_NE(from, std::string::npos) << text;
    EXPECT_EQ(text.substr(from, text.find("###game_end###") - from), "opened=7\nshots=7\npresses=7\nreleases=7\n")
        << text;
}
