// A built game asks the layer, element, camera and view built-ins about its rooms; what it prints
// is compared with a text written from their rules.
#include "support/RunProcess.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"
#include "SpritesChunk.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prints a label, then the value.
std::string Labelled(const std::string& label, const std::string& name, const std::vector<std::string>& args)
{
    // Only assembly text is built here; nothing is called until the finished game runs. The label
    // is a message of its own, so in the output it stands on the line before the value. In an
    // argument, "s:" marks a string and "g:" a global that an earlier CallKeep filled; a bare
    // number is passed as a number.
    return CallDrop("show_debug_message", {"s:" + label}) + CallShow(name, args);
}

// The game's debug output is captured from the runner's error stream and compared character for
// character with a stored text, so adding, renaming or reordering a labelled call here means
// changing that text too.
TEST(LayerBuiltinsRun, RoomsLayersCamerasAndViewsAnswerAsTheirRulesSay)
{
    // The string holds two code entries: "create" runs as the first room's creation code and
    // "room5" as the last one's. Order matters, since globals such as a, bg, sp, tile and cam must
    // be kept before a later call reads them. The only game_end stands in "room5", so the run
    // reaches its end by way of room_goto.
    const std::string code =
        ".code create\n" +
        // Data layers have ids up to 7: run-time layers count on from there.
        CallKeep("layer_create", {"100"}, "a") + Labelled("create", "layer_get_name", {"g:a"}) +
        Labelled("create again", "layer_create", {"100"}) +
        Labelled("at depth 100", "layer_get_id_at_depth", {"100"}) +
        Labelled("at empty depth", "layer_get_id_at_depth", {"12345"}) +
        CallDrop("layer_force_draw_depth", {"1", "20000"}) + Labelled("forced high", "layer_get_forced_depth", {}) +
        CallDrop("layer_force_draw_depth", {"1", "-20000"}) + Labelled("forced low", "layer_get_forced_depth", {}) +
        Labelled("forced", "layer_is_draw_depth_forced", {}) + CallDrop("layer_force_draw_depth", {"0", "0"}) +
        // The placed instance is of a child of object 0; on another layer an instance id gives -1.
        Labelled("has child", "layer_has_instance", {"s:Instances", "0"}) +
        Labelled("has elsewhere", "layer_has_instance", {"g:a", "100001"}) +
        Labelled("bg visible default", "layer_background_get_visible", {"9999"}) +
        Labelled("bg xscale default", "layer_background_get_xscale", {"9999"}) +
        Labelled("bg alpha default", "layer_background_get_alpha", {"9999"}) +
        Labelled("bg sprite default", "layer_background_get_sprite", {"9999"}) +
        CallKeep("layer_background_get_id", {"s:Backdrop"}, "bg") +
        CallDrop("layer_background_index", {"g:bg", "7.9"}) + Labelled("index 7.9", "layer_background_get_index", {"g:bg"}) +
        CallDrop("layer_background_index", {"g:bg", "-1.5"}) + Labelled("index -1.5", "layer_background_get_index", {"g:bg"}) +
        CallKeep("layer_sprite_create", {"s:Assets", "1", "2", "0"}, "sp") +
        Labelled("sprite blend", "layer_sprite_get_blend", {"g:sp"}) +
        CallKeep("layer_tile_create", {"s:Assets", "0", "0", "0", "1", "2", "3", "4"}, "tile") +
        CallDrop("layer_tile_blend", {"g:tile", "16777215"}) + Labelled("tile blend 16777215", "layer_tile_get_blend", {"g:tile"}) +
        CallDrop("layer_tile_blend", {"g:tile", "4294967295"}) + Labelled("tile blend 4294967295", "layer_tile_get_blend", {"g:tile"}) +
        Labelled("tile exists by id", "layer_tile_exists", {"g:sp"}) +
        Labelled("tile exists on layer", "layer_tile_exists", {"s:Assets", "g:sp"}) +
        Labelled("tile region", "layer_tile_get_region", {"g:tile"}) +
        // The look-at from (320, 240, -16000) to (320, 240, 0), y up, left-handed, row vectors.
        CallKeep("camera_create_view", {"0", "0", "640", "480"}, "cam") +
        Labelled("view matrix", "camera_get_view_mat", {"g:cam"}) +
        // A new camera's identity projection, y negated as the renderer gets it.
        CallKeep("camera_create", {}, "plain") + Labelled("projection", "camera_get_proj_mat", {"g:plain"}) +
        Labelled("xport of view 9", "view_get_xport", {"9"}) +
        CallDrop("view_set_visible", {"1", "0.6"}) + Labelled("visible 0.6", "view_get_visible", {"1"}) +
        CallDrop("view_set_visible", {"1", "0.4"}) + Labelled("visible 0.4", "view_get_visible", {"1"}) +
        // A layer made while room 5 is the target is part of room 5 when it starts.
        CallDrop("layer_set_target_room", {"5"}) + CallDrop("layer_create", {"50", "s:Made"}) +
        CallDrop("layer_reset_target_room", {}) + Labelled("made here", "layer_get_id", {"s:made"}) +
        CallDrop("room_goto", {"5"}) +
        ".code room5\n" + Labelled("made in room 5", "layer_get_depth", {"s:MADE"}) +
        "    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n";

    tools::GameDataBuilder game;
    // One index for each entry of the rooms vector below: the first room plus the five made in the
    // loop.
    game.Header().roomOrder = {0, 1, 2, 3, 4, 5};
    game.AddAssembly(code);
    tools::SpriteSpec five;
    five.name = "five";
    five.width = five.height = 4;
    // Frames run from 0 to 4, so the script's image indices 7.9 and -1.5 lie past either end of
    // this sprite.
    five.frames = {-1, -1, -1, -1, -1};
    game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{five}));
    tools::ObjectDef parent, child;
    parent.name = "parent";
    child.name = "child";
    // The parent is given by its position in the vector below, where parent is 0 and child is 1.
    child.parent = 0;
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{parent, child}));

    tools::RoomDef first;
    first.name = "first";
    first.creationCode = "create";
    // The third value picks object 1, the child, and the last is the instance id. That id must
    // match the one listed on the Instances layer and the one the script asks for.
    first.instances = {{0, 0, 1, 100001}};
    tools::RoomViewDef view;
    view.portX = 17;
    // Only views 0 and 1 are described here. The script switches the visibility of view 1 and asks
    // for the port of view 9, which has no entry.
    first.views = {view, tools::RoomViewDef{}};
    tools::RoomLayerDef backdrop, instances, assets;
    backdrop.name = "Backdrop";
    backdrop.id = 1;
    backdrop.type = 1;
    backdrop.depth = 200;
    backdrop.background.sprite = 0;
    instances.name = "Instances";
    instances.id = 2;
    instances.type = 2;
    instances.instances = {100001};
    assets.name = "Assets";
    // Ids need not be consecutive. This is the highest in the game's data, so changing it would
    // shift the run-time layer ids that the expected text contains.
    assets.id = 7;
    assets.type = 3;
    assets.depth = -10;
    first.layers = {backdrop, instances, assets};
    std::vector<tools::RoomDef> rooms{first};
    for (int k = 1; k <= 5; ++k) {
        tools::RoomDef other;
        other.name = "other" + std::to_string(k);
        // Rooms 1 to 4 have no creation code and serve to bring the last room to index 5, the
        // number used by layer_set_target_room and room_goto.
        other.creationCode = k == 5 ? "room5" : "";
        tools::RoomLayerDef empty;
        empty.name = "Empty";
        empty.id = 1;
        // No layer called "Made" is in the data, so the depth printed in room 5 has to come from
        // the layer created while the first room was running.
        other.layers = {empty};
        rooms.push_back(other);
    }
    game.AddChunk(std::make_unique<tools::RoomsChunk>(rooms));
    const std::vector<uint8_t> bytes = game.Build();
    TempDir dir;
    // Building the string from a pair of iterators keeps the zero bytes of the binary data, where
    // a C string would end at the first one.
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();

    const ProcessResult result = RunRunner({"-game", path});
    // A wrong exit code does not stop the test, so the text comparison below still runs and shows
    // how far the game got.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string expected = ReadWholeFile(TestsSourceDir().string() + "/fixtures/layers/builtins_golden.txt");
    // What the game printed: from its first label to the end of the game.
    const size_t from = result.err.find("create\n"), to = result.err.find("###game_end###");
    // These two checks must stop the test: substr throws when its start is npos, and a missing end
    // marker would make the slice run on to the end of the stream.
    ASSERT_NE(from, std::string::npos) << result.err;
    ASSERT_NE(to, std::string::npos) << result.err;
    // The second argument of substr is a length, not an end position: with from 40 and to 900, it
    // takes 860 characters and leaves the end marker out.
    EXPECT_EQ(result.err.substr(from, to - from), expected);
}

} // namespace
