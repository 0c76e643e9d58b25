// A game with free file access keeps its settings at a lower-cased copy of its own folder's path,
// which on the system it was made on is that folder: the runner writes them there, and the game
// reads them back by the folder's real name.
#include "support/Run_Built_Game.h"
#include "support/Scoped_Environment.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Pushes working_directory, lower-cased when asked, followed by the file name.
std::string PushSettingsPath(bool lowered)
{
    return std::string("    push.v builtin.working_directory\n") + (lowered ? "    call.i string_lower, 1\n" : "") +
           "    push.s \"settings.ini\"\n    conv.s.v\n    add.v.v\n";
}

} // namespace

TEST(PathCaseRun, SettingsWrittenThroughALowerCasedFolderPathLandInTheGamesFolder)
{
    TempDir root;
    TempDir data;
    const fs::path game = root / "CaseGame";
    fs::create_directories(game);
    ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", data.Path().string());
    // Where the name leads when nothing matches it against the folders (string_lower folds ASCII).
    std::string loweredText = root.Path().string();
    std::transform(loweredText.begin(), loweredText.end(), loweredText.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    const fs::path lowered = loweredText;
    const bool loweredRootExisted = fs::exists(lowered);

    const std::string code = ".code step\n" + PushSettingsPath(true) + "    pop.v.v global.lowered\n" +
                             PushSettingsPath(false) + "    pop.v.v global.real\n" +
                             CallDrop("ini_open", {"g:lowered"}) + CallDrop("ini_write_string", {"s:s", "s:k", "s:kept"}) +
                             CallDrop("ini_close", {}) + CallDrop("ini_open", {"g:real"}) +
                             CallShow("ini_read_string", {"s:s", "s:k", "s:missing"}) + CallDrop("ini_close", {}) +
                             CallDrop("game_end", {});
    const std::string json = R"({
        "header": {"room_order": [0], "project_name": "case_game"},
        "options": {"free_file_access": true},
        "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    const ProcessResult result = RunBuiltGame(code, json, game.string());
    const bool strayFolder = fs::exists(lowered / "casegame");
    if (!loweredRootExisted && lowered != root.Path())
        fs::remove_all(lowered);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string all = result.out + result.err;
    EXPECT_NE(all.find("\nkept\n"), std::string::npos) << all;
    EXPECT_EQ(ReadWholeFile(game / "settings.ini"), "[s]\r\nk=\"kept\"\r\n");
    EXPECT_FALSE(strayFolder);
    EXPECT_FALSE(fs::exists(data / "case_game" / "settings.ini"));
}
