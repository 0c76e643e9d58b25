// A file the player picks in a save or open dialog (a stand-in dialog program on PATH answers) is
// the file used, spelt as picked: not one beside it whose name differs only in letter case, not one
// in a folder spelt in another case, and, for a name holding '\', not the file a game would reach
// by reading the '\' as a separator. So with the sandbox on and off.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Scoped_Environment.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// Plays the game in root/game with the stand-in dialog of root on PATH; its save area is
// root/data/picks/.
ProcessResult RunPickingGame(const TempDir& root, const std::string& code, bool sandboxOff)
{
    ScopedEnvironment environment;
    environment.Set("PATH", root.Path().string() + ":/usr/bin:/bin");
    environment.Set("DISPLAY", ":77");
    environment.Set("XDG_DATA_HOME", (root / "data").string());
    fs::create_directories(root / "game");
    const std::string json = std::string(R"({
        "header": {"room_order": [0], "project_name": "picks"},
        "options": {"free_file_access": )") + (sandboxOff ? "true" : "false") + R"(},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    return RunBuiltGame(code, json, (root / "game").string());
}

// A text the assembler reads back as written.
std::string AssemblyText(const std::string& text)
{
    std::string escaped;
    for (const char c : text)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

// Writes "the game's line" to, or reads the first line into global.line of, the file a name names;
// where the open is refused, goes on at the label.
std::string UseName(bool save, const std::string& name, const std::string& refused)
{
    const std::string opened = save ? CallKeep("file_text_open_write", {name}, "file")
                                    : CallKeep("file_text_open_read", {name}, "file");
    const std::string use = save ? CallDrop("file_text_write_string", {"g:file", "s:the game's line"})
                                 : CallKeep("file_text_read_string", {"g:file"}, "line");
    return opened + "    push.v global.file\n    pushi.e 0\n    set.i.v >=\n    bf " + refused + "\n" + use +
           CallDrop("file_text_close", {"g:file"}) + refused + ":\n";
}

// Picks a file in one dialog, then writes to, or prints the first line of, the file it names (the
// picked text itself, or another spelling).
std::string PickThenUse(bool save, const std::string& name)
{
    return ".code create\n" + CallKeep(save ? "get_save_filename" : "get_open_filename", {"s:", "s:c.txt"}, "pick") +
           CallKeep("string", {"s:none"}, "line") + UseName(save, name, "refused") + ShowGlobal("line") +
           CallDrop("game_end", {});
}

// Every file below the test's folder that the game or the runner may have written: all but the
// game's data and the stand-in dialog's own files.
std::set<std::string> FilesLeft(const fs::path& root)
{
    const std::set<std::string> notWritten = {"game/game.win", "zenity", "answers", "count"};
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = fs::relative(entry.path(), root).string();
        if (!entry.is_directory() && notWritten.count(path) == 0)
            files.insert(path);
    }
    return files;
}

// Paths are below the test's folder; the game runs in game/ and saves in data/picks/.
struct BackslashPick
{
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;
    bool save;
    std::string pick;
    std::string spelt; // what the game opens after the pick; empty: the picked text as given
    std::vector<std::pair<std::string, std::optional<std::string>>> after; // nullopt: nothing there
    std::string line = "none";                                             // what an open read
};

} // namespace

// A '\' is part of a name on Linux: a picked name holding one is the file so named, and only that
// text reaches it. Names nobody picked still read '\' as a separator.
TEST(PickedFileRun, APickedNameHoldingABackslashIsTheFileSoNamed)
{
    const std::string kList = "the player's list";
    const std::string kLine = "the game's line";
    const BackslashPick cases[] = {
        {"a new name beside the folder it would split into",
         {{"picks/b/c.txt", kList}}, true, "picks/b\\c.txt", "",
         {{"picks/b/c.txt", kList}, {"picks/b\\c.txt", kLine}}},
        {"an existing name opened",
         {{"picks/b/c.txt", kList}, {"picks/b\\c.txt", "the player's notes"}}, false, "picks/b\\c.txt", "",
         {{"picks/b/c.txt", kList}}, "the player's notes"},
        // Nobody picked b/c.txt: with the sandbox on it is refused, with it off it is matched in case
        // (and lands in B), never made as spelt.
        {"the split spelling is not the pick",
         {{"picks/B/c.txt", kList}}, true, "picks/b\\c.txt", "picks/b/c.txt",
         {{"picks/b/c.txt", std::nullopt}, {"picks/b\\c.txt", std::nullopt}}},
        {"a name in the save area",
         {}, true, "data/picks/b\\c.txt", "",
         {{"data/picks/b\\c.txt", kLine}, {"data/picks/b", std::nullopt}}},
        {"a name in the game's folder goes to the save area",
         {}, true, "game/b\\c.txt", "",
         {{"data/picks/b\\c.txt", kLine}, {"data/picks/b", std::nullopt}, {"game/b\\c.txt", std::nullopt}}},
        {"a name beside the game's folder that starts with its name",
         {}, true, "game\\c.txt", "",
         {{"game\\c.txt", kLine}, {"data/picks/c.txt", std::nullopt}}},
        {"a pick without '\\' that the game spells with one",
         {{"picks/b/c.txt", kList}}, true, "picks/b/c.txt", "picks/b\\c.txt",
         {{"picks/b/c.txt", kLine}, {"picks/b\\c.txt", std::nullopt}}},
        // The game's folder's parent as the kernel opens it, not the save area's.
        {"a pick through '..' out of the game's folder",
         {}, true, "game/../docs/b\\c.txt", "",
         {{"docs/b\\c.txt", kLine}, {"docs/b", std::nullopt}, {"data/docs", std::nullopt}}},
    };
    for (const bool sandboxOff : {false, true}) {
        for (const BackslashPick& row : cases) {
            SCOPED_TRACE(std::string(row.what) + (sandboxOff ? ", sandbox off" : ", sandbox on"));
            TempDir root;
            for (const auto& [path, bytes] : row.before)
                root.WriteFile(path, bytes);
            WriteDialogProgram(root.Path(), {(root / row.pick).string()});
            const std::string name = row.spelt.empty() ? "g:pick" : "s:" + AssemblyText((root / row.spelt).string());
            const ProcessResult result = RunPickingGame(root, PickThenUse(row.save, name), sandboxOff);

            EXPECT_EQ(result.exitCode, 0) << result.err;
            ExpectLinesInOrder(result.out + result.err, {"line=" + row.line});
            std::set<std::string> named;
            for (const auto& [path, bytes] : row.before)
                named.insert(path);
            for (const auto& [path, bytes] : row.after) {
                if (bytes)
                    EXPECT_EQ(ReadWholeFile(root / path), *bytes) << path;
                else
                    EXPECT_FALSE(fs::exists(root / path)) << path;
                if (bytes)
                    named.insert(path);
            }
            for (const std::string& path : FilesLeft(root.Path()))
                EXPECT_EQ(named.count(path), 1u) << "written elsewhere: " << path;
        }
    }
}

// A write prefix the game added covers what lies below it as the kernel opens it: a file the player
// picked to open through '..' out of it is read, and written only where the sandbox is off, as any
// absolute path then is.
TEST(PickedFileRun, AnOpenPickLeavingAWritePrefixThroughDotDotIsNotWritableThroughIt)
{
    const std::string kNotes = "the player's notes";
    for (const bool sandboxOff : {false, true}) {
        SCOPED_TRACE(sandboxOff ? "sandbox off" : "sandbox on");
        TempDir root;
        root.WriteFile("home/docs/b\\c.txt", kNotes);
        fs::create_directories(root / "loc");
        // The prefix as the runner admits it (resolved), so that the pick starts with its text.
        const fs::path resolved = fs::canonical(root.Path());
        const std::string prefix = (resolved / "loc").string();
        WriteDialogProgram(root.Path(), {prefix + "/../../" + resolved.filename().string() + "/home/docs/b\\c.txt"});
        const std::string game =
            ".code create\n" + CallDrop("buffer_async_group_option", {"s:temprloc", "s:" + AssemblyText(prefix)}) +
            CallKeep("get_open_filename", {"s:", "s:c.txt"}, "pick") + CallKeep("string", {"s:none"}, "line") +
            UseName(false, "g:pick", "unread") + UseName(true, "g:pick", "unwritten") + ShowGlobal("line") +
            CallDrop("game_end", {});
        const ProcessResult result = RunPickingGame(root, game, sandboxOff);

        EXPECT_EQ(result.exitCode, 0) << result.err;
        ExpectLinesInOrder(result.out + result.err, {"line=" + kNotes});
        EXPECT_EQ(ReadWholeFile(root / "home/docs/b\\c.txt"), sandboxOff ? "the game's line" : kNotes);
        EXPECT_EQ(FilesLeft(root.Path()), std::set<std::string>{"home/docs/b\\c.txt"});
    }
}

TEST(PickedFileRun, APickedPathIsUsedAsSpeltBesideNamesInAnotherCase)
{
    for (const bool sandboxOff : {false, true}) {
        SCOPED_TRACE(sandboxOff ? "sandbox off" : "sandbox on");
        TempDir root;
        const fs::path picks = root / "picks";
        root.WriteFile("picks/Result.txt", "the player's own notes");
        root.WriteFile("picks/Notes/todo.txt", "the player's list");
        WriteDialogProgram(root.Path(), {(picks / "result.txt").string(), (picks / "notes/todo.txt").string(),
                                         (picks / "notes/todo.txt").string()});
        const ProcessResult result = RunPickingGame(root, PickingGame(), sandboxOff);

        EXPECT_EQ(result.exitCode, 0) << result.err;
        ExpectLinesInOrder(result.out + result.err, {"resultExisted=0", "todoFound=0"});
        EXPECT_EQ(ReadWholeFile(picks / "result.txt"), "written by the game");
        EXPECT_EQ(ReadWholeFile(picks / "Result.txt"), "the player's own notes");
        EXPECT_EQ(ReadWholeFile(picks / "notes/todo.txt"), "mine");
        EXPECT_EQ(ReadWholeFile(picks / "Notes/todo.txt"), "the player's list");
    }
}
