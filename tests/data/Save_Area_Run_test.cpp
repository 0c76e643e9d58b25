// The runner sets the save area up from the header's project name when it starts: files that
// exist only there are found, and files shipped beside the game are still read.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/Scoped_Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// The save area's folder cannot be written to: every save the game makes fails, is reported once
// with the file and the system's reason, and leaves the old file; the built-ins answer as ever
// and the game goes on.
TEST(SaveAreaRun, EveryFailedSaveIsReportedOnceAndKeepsTheOldFile)
{
    TempDir data;
    TempDir game;
    const std::filesystem::path area = data.Path() / "kept_saves";
    const std::vector<std::string> names{"set.ini", "log.txt", "buf.bin", "game.sav"};
    for (const std::string& name : names)
        data.WriteFile("kept_saves/" + name, "old");
    std::filesystem::permissions(area, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", data.Path().string());

    const std::string code = ".code step\n" + CallDrop("ini_open", {"s:set.ini"}) +
                             CallDrop("ini_write_string", {"s:s", "s:k", "s:new"}) + CallShow("ini_close", {}) +
                             CallKeep("file_text_open_write", {"s:log.txt"}, "f") + Show("    push.v global.f") +
                             CallDrop("file_text_write_string", {"g:f", "s:new"}) + CallDrop("file_text_close", {"g:f"}) +
                             CallKeep("buffer_create", {"4", "1", "1"}, "b") + CallDrop("buffer_write", {"g:b", "1", "65"}) +
                             CallShow("buffer_save", {"g:b", "s:buf.bin"}) + CallDrop("game_save", {"s:game.sav"}) +
                             Show("    push.s \"carried on\"\n    conv.s.v") + CallDrop("game_end", {});
    const std::string json = R"({
        "header": {"room_order": [0], "project_name": "kept_saves"},
        "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    // Root writes anywhere while it holds the capability to override file permissions. It is
    // dropped from the bounding set of a thread of its own, which every program that thread
    // starts inherits; the test's other threads keep it. A file that can still be made there
    // means the folder cannot be made read-only here.
    bool readOnly = false;
    ProcessResult result;
    std::thread([&] {
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        readOnly = RunProcess("/usr/bin/touch", {(area / "probe").string()}).exitCode != 0;
        if (readOnly)
            result = RunBuiltGame(code, json, game.Path().string());
    }).join();
    std::filesystem::permissions(area, std::filesystem::perms::owner_all);
    if (!readOnly)
        GTEST_SKIP() << "this user writes into a folder without write permission";

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto report = [&](const std::string& name) {
        return "ERROR!!! :: Failed to write file '" + (area / name).string() + "': Permission denied";
    };
    // Each at its own save: the text file's at its close, after its handle was answered.
    ExpectLinesInOrder(result.err, {report("set.ini"), "[s]", "k=\"new\"", "1", report("log.txt"), report("buf.bin"),
                                    "0", report("game.sav"), "carried on"});
    size_t reports = 0;
    for (size_t at = result.err.find("Failed to write"); at != std::string::npos; at = result.err.find("Failed to write", at + 1))
        ++reports;
    EXPECT_EQ(reports, names.size()) << result.err;

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(area)) {
        left.push_back(entry.path().filename().string());
        EXPECT_EQ(ReadWholeFile(entry.path()), "old") << left.back();
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"buf.bin", "game.sav", "log.txt", "set.ini"}));
}
