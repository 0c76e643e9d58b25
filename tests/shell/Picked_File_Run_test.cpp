// A file the player picks in a save or open dialog (a stand-in dialog program on PATH answers) is
// the file used, spelt as picked: not one beside it whose name differs only in letter case, and
// not one in a folder spelt in another case. So with the sandbox on and off.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Scoped_Environment.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Answers each dialog with the next line of the answers file.
void WriteDialogProgram(const fs::path& folder, const std::vector<std::string>& answers)
{
    {
        std::ofstream list(folder / "answers");
        for (const std::string& answer : answers)
            list << answer << "\n";
    }
    const fs::path script = folder / "zenity";
    std::ofstream(script) << "#!/bin/sh\ncd '" << folder.string()
                          << "'\nn=$(( $(cat count 2>/dev/null || echo 0) + 1 ))\necho $n > count\nsed -n \"${n}p\" answers\n";
    chmod(script.c_str(), 0755);
}

// Picks result.txt to save, then notes/todo.txt to open and to save; writes through both saves.
std::string PickingGame()
{
    return ".code create\n" + CallKeep("get_save_filename", {"s:", "s:result.txt"}, "result") +
           CallKeep("file_exists", {"g:result"}, "resultExisted") +
           CallKeep("file_text_open_write", {"g:result"}, "file") +
           CallDrop("file_text_write_string", {"g:file", "s:written by the game"}) +
           CallDrop("file_text_close", {"g:file"}) + CallKeep("get_open_filename", {"s:", "s:todo.txt"}, "todo") +
           CallKeep("file_exists", {"g:todo"}, "todoFound") + CallKeep("get_save_filename", {"s:", "s:todo.txt"}, "todo") +
           CallKeep("file_text_open_write", {"g:todo"}, "file") + CallDrop("file_text_write_string", {"g:file", "s:mine"}) +
           CallDrop("file_text_close", {"g:file"}) + ShowGlobal("resultExisted") + ShowGlobal("todoFound") +
           CallDrop("game_end", {});
}

} // namespace

TEST(PickedFileRun, APickedPathIsUsedAsSpeltBesideNamesInAnotherCase)
{
    for (const bool sandboxOff : {false, true}) {
        SCOPED_TRACE(sandboxOff ? "sandbox off" : "sandbox on");
        TempDir root;
        const fs::path game = root / "game";
        const fs::path picks = root / "picks";
        fs::create_directories(game);
        root.WriteFile("picks/Result.txt", "the player's own notes");
        root.WriteFile("picks/Notes/todo.txt", "the player's list");
        WriteDialogProgram(root.Path(), {(picks / "result.txt").string(), (picks / "notes/todo.txt").string(),
                                         (picks / "notes/todo.txt").string()});
        ScopedEnvironment environment;
        environment.Set("PATH", root.Path().string() + ":/usr/bin:/bin");
        environment.Set("DISPLAY", ":77");
        environment.Set("XDG_DATA_HOME", (root / "data").string());
        const std::string json = std::string(R"({
            "header": {"room_order": [0], "project_name": "picks"},
            "options": {"free_file_access": )") + (sandboxOff ? "true" : "false") + R"(},
            "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
            "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
        })";
        const ProcessResult result = RunBuiltGame(PickingGame(), json, game.string());

        EXPECT_EQ(result.exitCode, 0) << result.err;
        ExpectLinesInOrder(result.out + result.err, {"resultExisted=0", "todoFound=0"});
        EXPECT_EQ(ReadWholeFile(picks / "result.txt"), "written by the game");
        EXPECT_EQ(ReadWholeFile(picks / "Result.txt"), "the player's own notes");
        EXPECT_EQ(ReadWholeFile(picks / "notes/todo.txt"), "mine");
        EXPECT_EQ(ReadWholeFile(picks / "Notes/todo.txt"), "the player's list");
    }
}
