// The real runner plays a game that opens a clip and a sound: the frame loop's video tick closes
// the video the game asked to close, the game hears "video_start" and "video_end" as Other 70
// events, and MCI_command answers the game.
#include "support/Media_Clips.h"
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Runs body when global.name holds the text.
std::string WhenText(const std::string& name, const std::string& text, const std::string& body,
                     const std::string& label)
{
    // bf jumps to the label when the comparison is false, so the body runs only on a match. The
    // label stands after the body either way, so two uses in one code entry need different labels,
    // as not_start and not_end are below.
    return "    push.v global." + name + "\n    push.s \"" + text + "\"\n    conv.s.v\n    set.v.v ==\n    bf " + label +
           "\n" + body + label + ":\n";
}

} // namespace

// The game moves itself on through its events: create opens the clip and questions the sound,
// video_start makes it call video_close, and the video_end that follows makes it call game_end.
// Without either event it would not reach game_end.
TEST(VideoRun, AGameHearsItsVideoStartAndEndAndTalksToASound)
{
    TempDir dir;
    std::filesystem::rename(MakeGreyClip(dir.Path(), 32, 16, 5.0), dir / "clip.mp4");
    std::filesystem::rename(MakeSineSound(dir.Path(), 1.0), dir / "tone.ogg");
    const std::string code =
        ".code create\n" + CallDrop("video_open", {"s:clip.mp4"}) +
        CallDrop("MCI_command", {"s:open tone.ogg alias m"}) + CallDrop("MCI_command", {"s:play m"}) +
        CallShow("MCI_command", {"s:status m mode"}) + CallShow("MCI_command", {"s:status m length"}) +
        CallWith("MCI_command", {"s:sysinfo all quantity"}) + "    call.i string_length, 1\n" +
        "    call.i show_debug_message, 1\n    popz.v\n" + ".code video\n" + "    push.s \"type\"\n    conv.s.v\n" +
        "    pushb.v builtin.async_load\n    call.i ds_map_find_value, 2\n    pop.v.v global.t\n" +
        CallShow("string", {"g:t"}) + WhenText("t", "video_start", CallDrop("video_close", {}), "not_start") +
        WhenText("t", "video_end", CallShow("video_get_status", {}) + CallDrop("game_end", {}), "not_end");
    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                             {"type": 7, "subtype": 70, "code": "video"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The 1.0 second tone is reported as 1000 milliseconds, the first 0 is the length of the
    // sysinfo answer, and the last 0 is the status of the closed video.
    ExpectLinesInOrder(result.err, {"playing", "1000", "0", "video_start", "video_end", "0"});
}

TEST(VideoRun, AGameThatEndsWhileItsVideoAndSoundPlayStopsThemCleanly)
{
    TempDir dir;
    std::filesystem::rename(MakeGreyClip(dir.Path(), 32, 16, 0.2), dir / "clip.mp4");
    std::filesystem::rename(MakeSineSound(dir.Path(), 1.0), dir / "tone.ogg");
    // The clip loops and the sound repeats, so neither runs out before game_end is called at frame
    // 20.
    const std::string code = ".code create\n    pushi.e 0\n    conv.i.v\n    pop.v.v global.frames\n" +
                             CallDrop("video_open", {"s:clip.mp4"}) + CallDrop("video_enable_loop", {"1"}) +
                             CallDrop("MCI_command", {"s:open tone.ogg alias m"}) +
                             CallDrop("MCI_command", {"s:play m repeat"}) +
                             StepAtFrames({{20, CallShow("video_get_status", {}) + CallDrop("game_end", {})}});
    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                             {"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // Status 2 is a playing video, so the clip was still running when the game ended; the exit
    // code above covers the shutdown itself.
    ExpectLinesInOrder(result.err, {"2"});
}
