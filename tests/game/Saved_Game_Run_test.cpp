// The real runner saves a game with three instances it made, destroys them and loads the save:
// after the loading frame the three stand where they stood, with their variables, and no Create
// event ran again. Once through a buffer, once through a file of the save area, whose run-state
// block a separate reader checks.
#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The argument must be assembly that leaves one variable on the stack, without a final line break.
// The call's result is popped because nothing uses it.
std::string CallOne(const std::string& name, const std::string& argument)
{
    return argument + "\n    call.i " + name + ", 1\n    popz.v\n";
}

// Arguments are pushed last to first: object 1, depth 0, y, then x. Create(10, 1) therefore makes
// a unit at 10,1.
std::string Create(int x, int y)
{
    return "    pushi.e 1\n    conv.i.v\n    pushi.e 0\n    conv.i.v\n    pushi.e " + std::to_string(y) +
           "\n    conv.i.v\n    pushi.e " + std::to_string(x) +
           "\n    conv.i.v\n    call.i instance_create_depth, 4\n    popz.v\n";
}

// Frame 2 makes three units and saves (with the frame counter set to 10 in the save), frame 3
// destroys them and asks for the load, the loading frame counts 11 and the next one ends the game
// with the number of units.
std::string SavedGameCode(const std::string& save, const std::string& load)
{
    // The counter is 10 only while the save is taken and goes back to 2, so the running game still
    // reaches 3. A load brings back 10, and the next step makes it 11, a value reached no other
    // way. Each unit's hp copies x in its Create event, so 10, 20 and 30 can be told apart later.
    // The buffer is created in both tests, though only one saves into it.
    return R"(
.code init
    pushi.e 0
    pop.v.i global.n
    pushi.e 1
    conv.i.v
    pushi.e 1
    conv.i.v
    pushi.e 1024
    conv.i.v
    call.i buffer_create, 3
    pop.v.v global.buf
.globalinit init

.code ctl_step
    push.v global.n
    pushi.e 1
    add.i.v
    pop.v.v global.n
    push.v global.n
    pushi.e 2
    set.i.v ==
    bf not2
)" + Create(10, 1) + Create(20, 2) + Create(30, 3) +
           "    pushi.e 7\n    pop.v.i builtin.score\n    pushi.e 10\n    pop.v.i global.n\n" + save +
           R"(    pushi.e 2
    pop.v.i global.n
not2:
    push.v global.n
    pushi.e 3
    set.i.v ==
    bf not3
    pushi.e 1
    conv.i.v
    call.i instance_destroy, 1
    popz.v
    push.s "destroyed"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
)" + load + R"(not3:
    push.v global.n
    pushi.e 11
    set.i.v ==
    bf not11
    push.s "loaded"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
not11:
    push.v global.n
    pushi.e 12
    set.i.v ==
    bf not12
    pushi.e 1
    conv.i.v
    call.i instance_number, 1
    call.i game_end, 1
    popz.v
not12:

.code unit_create
    push.v self.x
    pop.v.v self.hp
    push.s "create"
    conv.s.v
    call.i show_debug_message, 1
    popz.v

.code unit_end_step
    push.s "unit "
    conv.s.v
    push.v self.id
    call.i string, 1
    add.v.v
    push.s " at "
    conv.s.v
    add.v.v
    push.v self.x
    call.i string, 1
    add.v.v
    push.s ","
    conv.s.v
    add.v.v
    push.v self.y
    call.i string, 1
    add.v.v
    push.s " hp "
    conv.s.v
    add.v.v
    push.v self.hp
    call.i string, 1
    add.v.v
    call.i show_debug_message, 1
    popz.v
)";
}

// With last_instance_id at 100010 the first unit made gets 100011, as the expected output assumes.
// Object 0 is the controller and object 1 the unit, matching the numbers pushed in the code. The
// project name also names the folder of the save area.
const char* kSavedGame = R"({
    "header": {"room_order": [0], "game_speed": 1000, "last_instance_id": 100010, "game_id": 4321,
               "project_name": "savedgame"},
    "objects": [
        {"name": "ctl", "events": [{"type": 3, "subtype": 0, "code": "ctl_step"}]},
        {"name": "unit", "events": [
            {"type": 0, "subtype": 0, "code": "unit_create"}, {"type": 3, "subtype": 2, "code": "unit_end_step"}]}],
    "rooms": [{"name": "home", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

size_t CountLines(const std::string& text, const std::string& line)
{
    size_t n = 0;
    // Matches are found anywhere in the text, so callers include the line break to tie a match to
    // the end of a line.
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

ProcessResult Play(const TempDir& dir, const std::string& save, const std::string& load)
{
    tools::GameDataBuilder game;
    game.AddAssembly(SavedGameCode(save, load));
    tools::LoadGameDescription(game, kSavedGame);
    const std::filesystem::path path = dir.Path() / "game.win";
    game.WriteFile(path);
    return RunRunner({"-game", path.string()});
}

void ExpectRestored(const ProcessResult& result)
{
    // The game ends with instance_number as its exit code, so 3 means that all three units exist
    // again.
    EXPECT_EQ(result.exitCode, 3) << result.err;
    ExpectLinesInOrder(result.err, {"create", "create", "create", "unit ref 100011 at 10,1 hp 10", "destroyed",
                                    "loaded", "unit ref 100011 at 10,1 hp 10", "unit ref 100012 at 20,2 hp 20",
                                    "unit ref 100013 at 30,3 hp 30", "###game_end###3"});
    // The three lines come from the frame that made the units; a Create event during the load
    // would raise the count.
    EXPECT_EQ(CountLines(result.err, "create\n"), 3u) << "a load runs no Create event\n" << result.err;
}

} // namespace

TEST(SavedGameRun, BufferSaveAndLoadBringBackTheInstances)
{
    TempDir dir;
    ExpectRestored(Play(dir, CallOne("game_save_buffer", "    push.v global.buf"),
                        CallOne("game_load_buffer", "    push.v global.buf")));
}

TEST(SavedGameRun, FileSaveAndLoadInTheSaveAreaAndTheRunStateBlock)
{
    TempDir dir;
    const std::string home = (dir.Path() / "data").string();
    // The variable is set before the runner starts, so the child process inherits it and saves
    // under the temporary directory; it is removed once the run ends.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const std::string file = "    push.s \"slot1.sav\"\n    conv.s.v";
    const ProcessResult result = Play(dir, CallOne("game_save", file), CallOne("game_load", file));
    unsetenv("XDG_DATA_HOME");
    ExpectRestored(result);

    const std::string saved = home + "/savedgame/slot1.sav";
    ASSERT_TRUE(std::filesystem::exists(saved)) << result.err;
    // The block is decoded by a Python script rather than by the runner's own loader, so an error
    // shared by saving and loading would still show.
    const ProcessResult rows = RunProcess("/usr/bin/python3",
        {TestsSourceDir().string() + "/game/saved_run_state_reader.py", saved});
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    // The score of 7 was set just before the save and the game id 4321 comes from the header; the
    // game's code never sets lives, health or the captions.
    EXPECT_EQ(rows.out, "version 852\ngame_id 4321\nroom 0\npending -1\ntransition_kind 0\nscore 7\n"
                        "show_score 1\nscore_flag 0\ncaption_score ''\nlives -1\nshow_lives 0\n"
                        "caption_lives ''\nhealth 100\nshow_health 0\ncaption_health 'Health: '\ncursor_sprite -1\n"
                        "frame 1\ndraw_events 1\n");
}
