#include "../data/File_Fixture.h"

#include "game/Game_Load.h"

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
