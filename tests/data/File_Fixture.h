#pragma once
// A game folder that is also the current folder, a save area under XDG_DATA_HOME and the project
// "P", restored when the test ends.
#include "core/Path_List.h"
#include "core/Runner_State.h"
#include "data/Save_Area.h"
#include "core/Working_Directory.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The folders alone, for fixtures that derive from another test class.
struct GameFolders {
    void SetUp()
    {
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::create_directories(m_root / "game");
        m_game = (m_root / "game").string();
        m_data = (m_root / "data").string();
        setenv("XDG_DATA_HOME", m_data.c_str(), 1);
        std::filesystem::current_path(m_game);
        ReplaceStateText(g_pGameFileName, (m_game + "/data.win").c_str());
        ClearGameDirectoryCache();
        SetupWorkingDirectory(g_pGameFileName);
        SaveArea_SetProjectName("P");
        g_SandboxOff = 0;
    }

    void TearDown()
    {
        std::filesystem::current_path(m_oldCwd);
        ReplaceStateText(g_pGameFileName, nullptr);
        ClearGameDirectoryCache();
        SaveArea_SetProjectName("");
        PathList_Free(&g_AllowedReadPaths);
        PathList_Free(&g_AllowedWritePaths);
        g_SandboxOff = 0;
        unsetenv("XDG_DATA_HOME");
    }

    std::string Save(const std::string& rest) const { return m_data + "/P/" + rest; }

    TempDir m_root;
    std::filesystem::path m_oldCwd;
    std::string m_game;
    std::string m_data;
};

class FileLayerTest : public ::testing::Test, protected GameFolders {
protected:
    void SetUp() override { GameFolders::SetUp(); }
    void TearDown() override { GameFolders::TearDown(); }
};
