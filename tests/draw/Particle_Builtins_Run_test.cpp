// The real runner plays a game whose emitter streams particles every step; it counts them, makes
// a type that steps itself and catches the error its system's update raises, asks for a system on
// a layer the room does not have, then reports the resource counts.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

// Runs a game written as assembly text in a separate process and judges it by its exit code and
// printed text. The create event sets up a system whose emitter streams 3 particles a step, and
// the step event only counts until its eleventh run, where it does all the remaining work and ends
// the game.
TEST(ParticleBuiltinsRun, AStreamFillsTheSystemAndASelfSpawningTypeRaises)
{
    // At the eleventh step event ten updates have run, so the count is 10 * 3 = 30, with none yet
    // dead at a life of 10. Arguments are pushed last to first. The value 0x104 given to the try
    // hook is the catch block's byte offset in the step code, so adding or resizing an instruction
    // before that block means working it out again.
    const std::string code = R"(
.code init
    pushi.e 0
    pop.v.i global.frames
.globalinit init

.code create
    call.i part_system_create, 0
    pop.v.v global.ps
    call.i part_type_create, 0
    pop.v.v global.pt
    pushi.e 10
    conv.i.v
    pushi.e 10
    conv.i.v
    push.v global.pt
    call.i part_type_life, 3
    popz.v
    push.v global.ps
    call.i part_emitter_create, 1
    pop.v.v global.em
    pushi.e 3
    conv.i.v
    push.v global.pt
    push.v global.em
    push.v global.ps
    call.i part_emitter_stream, 4
    popz.v

)" R"(.code step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    push.v global.frames
    pushi.e 11
    set.i.v ==
    bf out
    push.v global.ps
    call.i part_particles_count, 1
    call.i show_debug_message, 1
    popz.v
    call.i part_system_create, 0
    pop.v.v global.ps2
    call.i part_type_create, 0
    pop.v.v global.t2
    push.v global.t2
    pushi.e 1
    conv.i.v
    push.v global.t2
    call.i part_type_step, 3
    popz.v
    pushi.e 1
    conv.i.v
    push.v global.t2
    pushi.e 0
    conv.i.v
    pushi.e 0
    conv.i.v
    push.v global.ps2
    call.i part_particles_create, 5
    popz.v
    push.i 0x104 ; the catch block
    conv.i.v
    pushi.e -1
    conv.i.v
    call.i @@try_hook@@, 2
    popz.v
    push.v global.ps2
    call.i part_system_update, 1
    popz.v
    call.i @@try_unhook@@, 0
    popz.v
    b done
    pop.v.v global.caught
    push.s "message"
    conv.s.v
    push.v global.caught
    call.i variable_struct_get, 2
    call.i show_debug_message, 1
    popz.v
    call.i @@finish_catch@@, 0
    popz.v
done:
    pushi.e 1
    conv.i.v
    push.s "missing"
    conv.s.v
    call.i part_system_create_layer, 2
    call.i show_debug_message, 1
    popz.v
    push.s "ResourceCounts"
    conv.s.v
    call.i debug_event, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
out:
)";
    // The room holds a single instance because global.frames counts step events; a second instance
    // would reach 11 after fewer updates.
    const std::string json = R"({
        "header": {"room_order": [0], "game_speed": 1000},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                             {"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    const std::string all = result.out + result.err;
    // Exit code 0 also shows that the raised error was caught and the script went on to game_end.
    EXPECT_EQ(result.exitCode, 0) << all;
    // The -1 is the answer for the layer named "missing", which the room does not have.
    ExpectLinesInOrder(result.err, {"30", "-1"});
    EXPECT_NE(all.find("Error: a particle cannot spawn another of the same type"), std::string::npos) << all;
    // These are ps and ps2; the failed request for a layer system adds none.
    EXPECT_NE(all.find("Particle Systems: 2"), std::string::npos) << all;
    EXPECT_NE(all.find("Particle Types: 2"), std::string::npos) << all;
    EXPECT_NE(all.find("Particle Emitters: 1"), std::string::npos) << all;
}
