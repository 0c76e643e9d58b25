// The real runner puts an instance made by instance_create_layer on the layer it names, where it
// is drawn; a missing layer is reported by id on the diagnostics and by name as an error.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Labelled(const std::string& label, const std::string& valueCode)
{
    return CallDrop("show_debug_message", {"s:" + label}) + valueCode + "    call.i show_debug_message, 1\n    popz.v\n";
}

// Whether the instance whose id is in one global reads the layer id held in the other.
std::string ShowOnLayer(const std::string& label, const std::string& instance, const std::string& layer)
{
    return Labelled(label, CallWith("variable_instance_get", {"g:" + instance, "s:layer"}) + "    push.v global." +
                               layer + "\n    set.v.v ==\n    conv.b.v\n");
}

} // namespace

TEST(InstanceCreateLayerRun, TheInstanceStandsOnTheNamedLayerAndMissingLayersAreReported)
{
    // Room creation: a probe on a layer made by layer_create (depth 100) and one on the room's
    // "Front" (depth -50); each probe's Draw prints its depth. In step 2 the made layer is hidden,
    // in step 3 a missing id gives -4 and a missing name ends the game with its error.
    const std::string code =
        ".code create\n" + CallKeep("layer_create", {"100", "s:made"}, "made") +
        CallKeep("layer_get_id", {"s:Front"}, "front") +
        CallKeep("instance_create_layer", {"0", "0", "g:made", "0"}, "a") +
        CallKeep("instance_create_layer", {"0", "0", "s:Front", "0"}, "b") +
        ShowOnLayer("a on made", "a", "made") + ShowOnLayer("b on Front", "b", "front") +
        ".code draw\n" + Labelled("drawn at", "    push.v self.depth\n") +
        ".code init\n    pushi.e 0\n    pop.v.i global.frames\n.globalinit init\n"
        ".code step\n    push.v global.frames\n    pushi.e 1\n    add.i.v\n    pop.v.v global.frames\n"
        "    push.v global.frames\n    pushi.e 2\n    set.i.v ==\n    bf later\n" +
        CallDrop("layer_set_visible", {"g:made", "0"}) + "later:\n" +
        "    push.v global.frames\n    pushi.e 3\n    set.i.v ==\n    bf out\n" +
        Labelled("missing id", CallWith("instance_create_layer", {"0", "0", "12345", "0"}) + "    call.i real, 1\n") +
        CallDrop("instance_create_layer", {"0", "0", "s:Nowhere", "0"}) + "out:\n";

    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.AddAssembly(code);
    tools::ObjectDef probe, clock;
    probe.name = "probe";
    probe.events = {{8, 0, "draw"}};
    clock.name = "clock";
    clock.events = {{3, 0, "step"}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{probe, clock}));
    tools::RoomDef room;
    room.name = "r";
    room.creationCode = "create";
    room.instances = {{0, 0, 1, 100001}};
    tools::RoomLayerDef front, things;
    front.name = "Front";
    front.id = 1;
    front.type = 2;
    front.depth = -50;
    things.name = "Things";
    things.id = 2;
    things.type = 2;
    things.instances = {100001};
    room.layers = {front, things};
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    TempDir dir;
    const ProcessResult result = RunBuiltGame(game, dir.Path().string());
    // The deeper layer draws first; once hidden, its instance is not drawn.
    ExpectLinesInOrder(result.err, {"a on made", "1", "b on Front", "1", "drawn at", "100", "drawn at", "-50",
                                    "drawn at", "-50", "missing id", "-4"});
    EXPECT_EQ(result.err.find("drawn at\n100\n", result.err.find("drawn at\n-50\n")), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("Specified layer does not exist\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("instance_create_layer :: specified layer \"Nowhere\" does not exist"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.err;
}
