// Names in another letter case, as games meet them: a game with free file access keeps its
// settings at a lower-cased copy of its own folder's path, and a game that deletes one of two names
// that differ in case finds the other at once.
#include "data/Ascii_Case.h"
#include "support/Run_Built_Game.h"
#include "support/Scoped_Environment.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// On the system the game was made on, that lower-cased path is the game's folder: the runner takes
// the path as the game's folder however it is spelt, so the settings go to the save area as a plain
// name's would, and the game reads them back by the folder's real name. Renaming the folder's case
// does not move them.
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

namespace {

// Pushes prefix + string(global.n) + suffix.
std::string PushTrialName(const std::string& prefix, const std::string& suffix)
{
    return "    push.s \"" + prefix + "\"\n    conv.s.v\n    push.v global.n\n    call.i string, 1\n    add.v.v\n" +
           "    push.s \"" + suffix + "\"\n    conv.s.v\n    add.v.v\n";
}

// A folder under /dev/shm (a tmpfs) where it exists, removed with what it holds.
class SharedMemoryFolder
{
public:
    SharedMemoryFolder()
    {
        std::string pattern = "/dev/shm/path_case_XXXXXX";
        m_path = fs::is_directory("/dev/shm") && mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : m_fallback.Path();
    }
    ~SharedMemoryFolder()
    {
        std::error_code ignored;
        if (m_path != m_fallback.Path())
            fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    TempDir m_fallback;
    fs::path m_path;
};

} // namespace

// Each step the game writes a file into a folder of its save area, waits up to 6 ms (often
// less than the file clock's lag behind the wall clock), looks for "PAIR.txt" there, deletes
// "Pair.txt" and then either looks again or writes "PAIR.txt": each time the name that is left,
// "pair.TXT", is the one meant, however soon after the folder's last change the game asks.
TEST(PathCaseRun, ANameInAnotherCaseIsFoundAtOnceAfterItsTwinIsDeleted)
{
    constexpr int kTrials = 200;
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "written after the deletion" : "looked for after the deletion");
        TempDir game;
        SharedMemoryFolder data;
        ScopedEnvironment environment;
        environment.Set("XDG_DATA_HOME", data.Path().string());
        const fs::path saves = data.Path() / "twins";
        for (int n = 0; n < kTrials; ++n) {
            const fs::path folder = saves / ("t" + std::to_string(n));
            fs::create_directories(folder);
            std::ofstream(folder / "Pair.txt") << "old";
            std::ofstream(folder / "pair.TXT") << "old";
        }

        const std::string afterDeletion =
            write ? CallKeep("file_text_open_write", {"g:upper"}, "f") + CallDrop("file_text_write_string", {"g:f", "s:new"}) +
                        CallDrop("file_text_close", {"g:f"})
                  : CallWith("file_exists", {"g:upper"}) + "    conv.v.b\n    bt found\n" + CountUp("wrong") + "found:\n";
        const std::string code =
            ".code create\n    pushi.e 0\n    pop.v.i global.n\n    pushi.e 0\n    pop.v.i global.wrong\n"
            ".code step\n" +
            PushTrialName("t", "/other.txt") + "    pop.v.v global.other\n" + PushTrialName("t", "/PAIR.txt") +
            "    pop.v.v global.upper\n" + PushTrialName("t", "/Pair.txt") + "    pop.v.v global.pair\n" +
            CallKeep("file_text_open_write", {"g:other"}, "f") + CallDrop("file_text_close", {"g:f"}) +
            CallKeep("get_timer", {}, "t") + CallWith("irandom", {"6000"}) +
            "    pop.v.v global.wait\nwaiting:\n" + CallWith("get_timer", {}) +
            "    push.v global.t\n    sub.v.v\n    push.v global.wait\n    set.v.v <\n    bt waiting\n" +
            CallDrop("file_exists", {"g:upper"}) + CallDrop("file_delete", {"g:pair"}) + afterDeletion + CountUp("n") +
            "    push.v global.n\n    pushi.e " + std::to_string(kTrials) + "\n    set.i.v <\n    bt next\n" +
            ShowGlobal("wrong") + CallDrop("game_end", {}) + "next:\n";
        const std::string json = R"({
            "header": {"room_order": [0], "project_name": "twins"},
            "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                                 {"type": 3, "subtype": 0, "code": "step"}]}],
            "rooms": [{"name": "r", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
        })";
        const ProcessResult result = RunBuiltGame(code, json, game.Path().string());

        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string all = result.out + result.err;
        EXPECT_NE(all.find("wrong=0\n"), std::string::npos) << all;
        int remade = 0;
        int unwritten = 0;
        for (int n = 0; n < kTrials; ++n) {
            const fs::path folder = saves / ("t" + std::to_string(n));
            remade += fs::exists(folder / "Pair.txt");
            unwritten += ReadWholeFile(folder / "pair.TXT") != (write ? "new" : "old");
        }
        EXPECT_EQ(remade, 0);
        EXPECT_EQ(unwritten, 0);
    }
}

// The save area, copied from another system, holds the save "Save.Txt" beside a folder "SAVE.TXT",
// and the file "SAVES" beside the folder "Saves" of the slots. The game finds, reads and rewrites
// its save, writes a slot and finds the slots' folder, each by the name in its own case.
TEST(PathCaseRun, ASaveBesideAFolderOfItsNameInAnotherCaseIsFoundReadAndWritten)
{
    TempDir game;
    TempDir data;
    ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", data.Path().string());
    const fs::path save = data / "case_save";
    fs::create_directories(save / "SAVE.TXT");
    fs::create_directories(save / "Saves");
    std::ofstream(save / "Save.Txt") << "[s]\nk=old\n";
    std::ofstream(save / "SAVES") << "file";
    std::ofstream(save / "Saves" / "Old.txt") << "slot";

    const std::string code =
        ".code step\n" + CallShow("file_exists", {"s:save.txt"}) + CallDrop("ini_open", {"s:save.txt"}) +
        CallShow("ini_read_string", {"s:s", "s:k", "s:none"}) + CallDrop("ini_close", {}) +
        CallKeep("file_text_open_write", {"s:save.txt"}, "f") + CallDrop("file_text_write_string", {"g:f", "s:new"}) +
        CallDrop("file_text_close", {"g:f"}) + CallShow("file_exists", {"s:saves/old.txt"}) +
        CallKeep("file_text_open_write", {"s:saves/slot.txt"}, "f") +
        CallDrop("file_text_write_string", {"g:f", "s:slot"}) + CallDrop("file_text_close", {"g:f"}) +
        CallShow("directory_exists", {"s:saves"}) + CallDrop("game_end", {});
    const std::string json = R"({
        "header": {"room_order": [0], "project_name": "case_save"},
        "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    const ProcessResult result = RunBuiltGame(code, json, game.Path().string());

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string all = result.out + result.err;
    EXPECT_NE(all.find("\n1\nold\n1\n1\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("ERROR"), std::string::npos) << all;
    EXPECT_EQ(ReadWholeFile(save / "Save.Txt"), "new");
    EXPECT_EQ(ReadWholeFile(save / "Saves" / "slot.txt"), "slot");
    EXPECT_TRUE(fs::is_directory(save / "SAVE.TXT"));
    EXPECT_EQ(ReadWholeFile(save / "SAVES"), "file");
}

// The save area holds a folder "Saves" and a file "saves", or one of them alone. The game asks the
// attributes of "Saves" as a folder, then of "Saves", "saves" and "SAVES" with every bit: a name
// spelt as one entry is that entry, whatever its kind; spelt as neither, it is the file.
TEST(PathCaseRun, AttributesAreThoseOfTheEntrySpeltAsWrittenWhateverItsKind)
{
    struct Case {
        bool folder;
        bool file;
        const char* shown;
    };
    const Case cases[] = {
        {true, true, "\n16\n16\n32\n32\n"},
        {true, false, "\n16\n16\n16\n16\n"},
        {false, true, "\n0\n32\n32\n32\n"},
    };
    const std::string code = ".code step\n" + CallShow("file_attributes", {"s:Saves", "16"}) +
                             CallShow("file_attributes", {"s:Saves", "55"}) +
                             CallShow("file_attributes", {"s:saves", "55"}) +
                             CallShow("file_attributes", {"s:SAVES", "55"}) + CallDrop("game_end", {});
    const std::string json = R"({
        "header": {"room_order": [0], "project_name": "case_attributes"},
        "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder ? "a folder " : "") + (c.file ? "a file" : ""));
        TempDir game;
        TempDir data;
        ScopedEnvironment environment;
        environment.Set("XDG_DATA_HOME", data.Path().string());
        const fs::path save = data / "case_attributes";
        fs::create_directories(save);
        if (c.folder)
            fs::create_directories(save / "Saves");
        if (c.file)
            std::ofstream(save / "saves") << "file";

        const ProcessResult result = RunBuiltGame(code, json, game.Path().string());

        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string all = result.out + result.err;
        EXPECT_NE(all.find(c.shown), std::string::npos) << all;
    }
}
