#include "../data/File_Fixture.h"

#include "game/Game_Load.h"
#include "support/RunProcess.h"

#include <cstring>

using GameLoadTest = FileLayerTest;

TEST_F(GameLoadTest, GameFileMissingBesideItIsReadFromTheSaveArea)
{
    m_root.WriteFile("data/P/chained.win", "FORMsave");
    ReplaceStateText(g_pGameFileName, (m_game + "/chained.win").c_str());
    ClearGameDirectoryCache();
    RunnerLoadGame();
    ASSERT_NE(g_pGameData, nullptr);
    EXPECT_EQ(g_GameDataSize, 8u);
    EXPECT_EQ(memcmp(g_pGameData, "FORMsave", 8), 0);
    EXPECT_EQ(g_GameLoadPath, Save("chained.win"));
    GameData_Free();
}

TEST_F(GameLoadTest, GameOutsideTheCurrentFolderIsFound)
{
    m_root.WriteFile("elsewhere/g.win", "FORMgame");
    std::filesystem::current_path("/");
    ReplaceStateText(g_pGameFileName, (m_root.Path() / "elsewhere/g.win").c_str());
    ClearGameDirectoryCache();
    RunnerLoadGame();
    ASSERT_NE(g_pGameData, nullptr);
    EXPECT_EQ(g_GameLoadPath, (m_root.Path() / "elsewhere/g.win").string());
    GameData_Free();
}

// A game file that cannot be read is named once, as the user gave it: not by the path it resolved
// to (a device file resolves into the save area), and a folder is refused rather than read.
TEST(GameLoadRun, AnUnreadableGameFileIsNamedOnceAsGiven)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "a folder");
    for (const std::string& given : {std::string("/dev/zero"), (dir / "a folder").string(), (dir / "missing.win").string()}) {
        SCOPED_TRACE(given);
        const ProcessResult result = RunRunner({"-game", given, "-headless"}, dir.Path().string());
        const std::string all = result.out + result.err;
        EXPECT_EQ(result.exitCode, 1) << all;
        EXPECT_NE(all.find("Unable to find game!!: " + given + "\n"), std::string::npos) << all;
        EXPECT_EQ(all.find("FAILED to load File"), std::string::npos) << all;
    }
}
