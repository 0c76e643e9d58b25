// The runner sets the save area up from the header's project name when it starts: files that
// exist only there are found, and files shipped beside the game are still read.
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Show(const std::string& push)
{
    return push + "\n    call.i show_debug_message, 1\n    popz.v\n";
}

std::string Md5Of(const char* name)
{
    return Show(std::string("    push.s \"") + name + "\"\n    conv.s.v\n    call.i md5_file, 1");
}

} // namespace

TEST(SaveAreaRun, TheHeadersProjectNameSetsUpTheSaveAreaAtStartUp)
{
    TempDir game;
    TempDir data;
    std::filesystem::create_directories(data.Path() / "pieces_game");
    data.WriteFile("pieces_game/saved.txt", "hello");
    game.WriteFile("shipped.txt", "abc");
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);

    const std::string code = ".code step\n" + Md5Of("saved.txt") + Md5Of("shipped.txt") + Md5Of("nowhere.txt") +
                             Show("    push.v builtin.game_save_id") +
                             "    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n";
    const std::string json = R"({
        "header": {"room_order": [0], "project_name": "pieces_game"},
        "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    const ProcessResult result = RunBuiltGame(code, json, game.Path().string());
    if (previous != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    const std::string all = result.out + result.err;
    EXPECT_EQ(result.exitCode, 0) << all;
    const std::string lines = "5d41402abc4b2a76b9719d911017c592\n"   // the save area's copy
                              "900150983cd24fb0d6963f7d28e17f72\n"   // the game folder's file
                              "\n" +                                 // neither: no text
                              (data.Path() / "pieces_game").string() + "/\n";
    EXPECT_NE(all.find(lines), std::string::npos) << all;
}
