// A game whose extension packages bind a real native library, played by the real runner: calls by
// extension id, the interface table and callbacks, init and final functions, "-ext", packages left
// unbound, and the library "options.ini" calls before graphics start.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The code passed in must leave exactly one variant on the stack; that value becomes the message,
// and the call's own result is popped so that the stack is level again.
std::string ShowCode(const std::string& code)
{
    return code + "    call.i show_debug_message, 1\n    popz.v\n";
}

// Arguments are pushed last first: the key goes on the stack before the map, so this reads as
// ds_map_find_value(async_load, key). The map is looked up when the event runs, so the code
// belongs in an async event such as "social".
std::string Field(const std::string& key)
{
    return ShowCode("    push.s \"" + key + "\"\n    conv.s.v\n    pushb.v builtin.async_load\n"
                    "    call.i ds_map_find_value, 2\n");
}

// The order of the calls in "create" is the order of the lines the tests look for, so a call added
// or moved here changes both expected lists. The init script is bound by its name, the native
// function's name behind a "tql_Script_" prefix.
std::string Code()
{
    // Sixteen arguments, 1 to 16, whose sum is 136; a dropped or repeated argument would change
    // the sum.
    std::vector<std::string> numbers;
    for (int i = 1; i <= 16; ++i)
        numbers.push_back(std::to_string(i));
    // "count" is called twice on purpose: 1 and then 2 shows that the library stays loaded and
    // keeps its state between calls. "nothing" returns a string, and its length is shown because
    // an empty line would be hard to look for.
    return ".code create\n    pushi.e 0\n    conv.i.v\n    pop.v.v global.frames\n" + CallShow("add", {"2", "3"}) + CallShow("cat", {"s:a", "s:b"}) +
           CallShow("sum16", numbers) + ShowCode(CallWith("nothing", {}) + "    call.i string_length, 1\n") +
           CallShow("count", {}) + CallShow("count", {}) + CallShow("orvo_add", {"1", "2"}) +
           CallShow("extension_get_option_count", {"s:Fix"}) + CallShow("extension_get_option_value", {"s:Fix", "s:n"}) +
           ".code social\n" + Field("from") + Field("size") +
           StepAtFrames({{3, CallDrop("game_end", {})}}) + ".code init\n" + CallShow("string", {"s:init script"}) +
           ".script tql_Script_fix_init init\n";
}

// The package "Fix" in the compiler's layout (its file list inline, no options), or with file and
// option lists.
std::string Json(bool lists = false)
{
    const std::string layout = lists ? R"("layout": "lists", )" : "";
    const std::string options =
        lists ? R"(,
         "options": [{"name": "flag", "value": "true", "type": 0}, {"name": "n", "value": "2.5", "type": 1}])"
              : "";
    // The ids tie a call to its function and run on across both packages, so 7 belongs to "Orvo"
    // and must not be used again in "Fix". "orvo_add" names the same file and the same native
    // "add" as the first package; its undefined result therefore comes from the package being left
    // unbound, not from a function that can't be found.
    return R"({
    "header": {"room_order": [0], "game_speed": 200},
    "extensions": [
        {"group": "Extensions", "name": "Fix", )" + layout + R"("files": [
            {"file_name": "fix.dll", "init": "fix_init", "final": "fix_final", "functions": [
                {"name": "add", "id": 0, "arguments": [2, 2]},
                {"name": "cat", "id": 1, "return_type": 1, "arguments": [1, 1]},
                {"name": "sum16", "id": 2, "arguments": [2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2]},
                {"name": "nothing", "id": 3, "return_type": 1},
                {"name": "count", "id": 4},
                {"name": "fix_init", "id": 5},
                {"name": "fix_final", "id": 6},
                {"name": "callbacks", "id": 8, "external_name": "RegisterCallbacks"}]}])" + options + R"(},
        {"group": "OrvoGames", "name": "Orvo", "files": [
            {"file_name": "fix.dll", "functions": [{"name": "orvo_add", "id": 7, "external_name": "add",
                                                    "arguments": [2, 2]}]}]}],
    "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                         {"type": 3, "subtype": 0, "code": "step"},
                                         {"type": 7, "subtype": 70, "code": "social"}]}],
    "rooms": [{"name": "r", "speed": 200, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";
}

// Gives each test a game directory of its own with the native library in it, and points the save
// area into that directory, so that a run neither reads nor changes the user's data.
class ExtensionRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The package asks for "fix.dll" while the file is stored as "fix.so", so the runner has
        // to turn the packaged name into the platform's name before it can load anything.
        std::filesystem::copy_file(ExtensionFixtureLibrary(), m_dir / "fix.so");
        const char* home = std::getenv("XDG_DATA_HOME");
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after the setenv below. The flag beside it tells an unset variable from an empty one.
        m_savedHome = home != nullptr ? home : "";
        m_hadHome = home != nullptr;
        setenv("XDG_DATA_HOME", (m_dir / "data").string().c_str(), 1);
    }

    void TearDown() override
    {
        // A variable that was unset is removed again rather than set to an empty string, which
        // other code could read differently.
        if (m_hadHome)
            setenv("XDG_DATA_HOME", m_savedHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // The game is built into m_dir, so files a test puts there first, such as "options.ini", lie
    // beside the game when it starts.
    ProcessResult Run(const std::vector<std::string>& args = {}, bool lists = false)
    {
        return RunBuiltGame(Code(), Json(lists), m_dir.Path().string(), args);
    }

    TempDir m_dir;
    std::string m_savedHome;
    bool m_hadHome = false;
};

// In either layout of its package: the init script stands in for the native function of the same
// name; an unbound package's function leaves its result undefined; the options are counted and
// read; the library's posted events follow.
TEST_F(ExtensionRun, ExtensionIdsCallTheLibraryAndItsInitAndFinalFunctionsRun)
{
    // Both passes share one directory but start the runner anew, so "count" begins at 1 again in
    // the second pass.
    for (const bool lists : {false, true}) {
        SCOPED_TRACE(lists ? "file and option lists" : "inline file list");
        const ProcessResult result = Run({}, lists);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        // 2 + 3 gives "5" and the "0" is the length of the string from "nothing". With lists, both
        // options are counted and "n" arrives as a number, so "2.5" is shown as "2.50"; without
        // them the count is 0 and the value undefined. The last four are two social events, each
        // showing "from" and then "size".
        ExpectLinesInOrder(result.err, {"init script", "5", "ab", "136", "0", "1", "2", "undefined", lists ? "2" : "0",
                                        lists ? "2.50" : "undefined", "callbacks", "4", "table", "752"});
        EXPECT_EQ(result.out.find("native init"), std::string::npos) << result.out;
        // The game has a script for "fix_init" but none for "fix_final", so here the native
        // function has to run.
        EXPECT_NE(result.out.find("native final 2\n"), std::string::npos) << result.out;
    }
}

TEST_F(ExtensionRun, NoNativeCallsLeavesTheLibraryUncalled)
{
    // The init script is part of the game's own code, so it still runs with "-ext"; just the calls
    // into the library are left out.
    const ProcessResult result = Run({"-ext"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // Both counts give 0, and the final function is not called either.
    ExpectLinesInOrder(result.err, {"init script", "0", "0", "undefined"});
    EXPECT_EQ(result.out.find("native final"), std::string::npos) << result.out;
}

TEST_F(ExtensionRun, OptionsIniCallsTheFirstLibraryThatShipsWithTheGame)
{
    // The names are tried from left to right, with "|" between them. "missing.so" is not there, so
    // the second name is used.
    const std::string ini = "[Windows]\nPreGraphicsInitFile=missing.so|fix.so\nPreGraphicsInitArg=hello\n";
    m_dir.WriteFile("options.ini", ini);
    ProcessResult result = Run({"-debugoutput"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    ExpectLinesInOrder(result.out, {"pregraphics hello", "Init Graphics"});
    // A second call would print its line directly after the first, so this checks that the library
    // is called once.
    EXPECT_EQ(result.out.find("pregraphics hello\npregraphics"), std::string::npos);

    // Only in the save area: refused, and reported.
    const std::filesystem::path area = m_dir / "data" / "Game";
    std::filesystem::create_directories(area);
    // Moved, not copied: the game directory no longer holds the library, so the save area is the
    // one place where it could still be found.
    std::filesystem::rename(m_dir / "fix.so", area / "fix.so");
    m_dir.WriteFile("options.ini", "[Windows]\nPreGraphicsInitFile=fix.so\n");
    result = Run();
    EXPECT_EQ(result.out.find("pregraphics"), std::string::npos) << result.out;
    // The two streams are joined because the test does not care which of them carries the message.
    EXPECT_NE((result.out + result.err).find("Failed to initialized extension, tried files: fix.so."),
              std::string::npos)
        << result.out << result.err;
}

} // namespace
