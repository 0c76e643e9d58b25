// A game described in JSON, with a SEQN chunk and a room listing its sequence, played by the real
// runner: its create event asks the sequence built-ins about what the chunk held.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(SequenceRun, TheGamesSequencesAreReadAndKeptFromScripts)
{
    const std::string code = ".code create\n" + CallShow("sequence_get_tracks", {"s:walk"}) +
                             CallShow("sequence_track_get_name", {"0"}) + CallShow("sequence_track_get_name", {"1"}) +
                             CallShow("sequence_get_length", {"s:walk"}) + CallShow("asset_get_type", {"s:walk"}) +
                             CallWith("layer_get_id", {"s:Sequence"}) + "    call.i layer_get_depth, 1\n" +
                             "    call.i show_debug_message, 1\n    popz.v\n" +
                             CallDrop("sequence_destroy", {"s:walk"});
    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
        "sequences": [{"name": "walk", "length": 60, "tracks": [
            {"type": "GraphicTrack", "name": "A", "keyframes": [{"frame": 0, "keys": [{"channel": 0, "fields": [0]}]}]},
            {"type": "GroupTrack", "name": "B"}]}],
        "rooms": [{"name": "r", "sequences": [0], "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // Tracks in reverse file order; a sequence from the game data cannot be destroyed.
    ExpectLinesInOrder(result.err, {"[ 1,0 ]", "A", "B", "60", "11", "0"});
    EXPECT_NE(result.err.find("sequence_destroy() - can't delete a sequence created in the IDE"), std::string::npos)
        << result.err;
}

} // namespace
