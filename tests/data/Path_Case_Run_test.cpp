// A game with free file access keeps its settings at a lower-cased copy of its own folder's path,
// which on the system it was made on is that folder: the runner takes the path as the game's folder
// however it is spelt, so the settings go to the save area as a plain name's would, and the game
// reads them back by the folder's real name. Renaming the folder's case does not move them.
#include "data/Ascii_Case.h"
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

TEST(PathCaseRun, SettingsWrittenThroughALowerCasedFolderPathStayWhereTheFoldersCaseDoesNotMatter)
{
    for (const std::string folderName : {"CaseGame", "casegame"}) {
        SCOPED_TRACE(folderName);
        TempDir root;
        TempDir data;
        const fs::path game = root / folderName;
        fs::create_directories(game);
        ScopedEnvironment environment;
        environment.Set("XDG_DATA_HOME", data.Path().string());
        // Where the name would lead if it were taken for a folder of its own (string_lower folds ASCII).
        const fs::path lowered = FoldAsciiCase(root.Path().string());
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
        const bool strayFolder = lowered != root.Path() && fs::exists(lowered / "casegame");
        if (!loweredRootExisted && lowered != root.Path())
            fs::remove_all(lowered);

        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string all = result.out + result.err;
        EXPECT_NE(all.find("\nkept\n"), std::string::npos) << all;
        EXPECT_EQ(ReadWholeFile(data / "case_game" / "settings.ini"), "[s]\r\nk=\"kept\"\r\n");
        EXPECT_FALSE(fs::exists(game / "settings.ini"));
        EXPECT_FALSE(strayFolder);
    }
}
