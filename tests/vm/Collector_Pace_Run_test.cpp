// Games whose collections must keep up with what the frames make, played by the real runner as
// players have it and under the collector's step cap (Collector_Games.h): a busy machine gives the
// collector less time, and may make frames longer, never memory larger nor dispose methods later
// in frames.
#include "Collector_Games.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Each frame makes 200 structs, each with a weak reference to it and a struct holding that
// reference, and keeps one reference in eight in global.keep until the next replaces it; drops a
// struct whose dispose method counts its runs in global.runs[its frame] and makes a struct and a
// weak reference to it; and creates 20 instances, each holding a struct, a weak reference and an
// array from its Create event, which destroy themselves in their Step. About 700 objects a frame.
// From frame 300, global.most keeps the most objects seen alive in generations 0 and 1. The last
// frame prints the frames, the methods that ran, those that ran twice or more, the most frames a
// method ran after its object's drop, the objects dropped more than 120 frames before the end
// whose method has not run, and most.
const char* kPaceGameAssembly = R"(
.code dispose
    push.v self.made
    conv.v.i
    push.v global.runs[]
    pushi.e 1
    add.i.v
    push.v self.made
    conv.v.i
    pop.v.v global.runs[]
    push.v global.frames
    push.v self.made
    sub.v.v
    pop.v.v local.lag
    pushl.v local.lag
    push.v global.maxlag
    set.v.v >
    bf lagged
    pushl.v local.lag
    pop.v.v global.maxlag
lagged:
    push.v global.frames
    push.s "x"
    conv.s.v
    call.i @@NewObject@@, 2
    dup.v 0
    call.i weak_ref_create, 1
    popz.v
    popz.v
    exit.i
.script on_dispose dispose
.code init
    call.i @@NewTQLArray@@, 0
    pop.v.v global.runs
    pushi.e 0
    pop.v.i global.frames
    pushi.e 0
    pop.v.i global.maxlag
    pushi.e 0
    pop.v.i global.keep
    pushi.e 0
    pop.v.i global.most
.globalinit init
.code child_create
    push.v global.frames
    push.s "x"
    conv.s.v
    call.i @@NewObject@@, 2
    pop.v.v self.s
    push.v self.s
    call.i weak_ref_create, 1
    pop.v.v self.w
    push.v global.frames
    call.i @@NewTQLArray@@, 1
    pop.v.v self.a
    exit.i
.code child_step
    call.i instance_destroy, 0
    popz.v
    exit.i
.code step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    pushi.e 0
    push.v global.frames
    conv.v.i
    pop.v.i global.runs[]
    pushi.e 0
    pop.v.i local.i
more:
    push.v global.frames
    push.s "x"
    conv.s.v
    call.i @@NewObject@@, 2
    pop.v.v local.s
    pushl.v local.s
    call.i weak_ref_create, 1
    pop.v.v local.w
    pushl.v local.w
    push.s "r"
    conv.s.v
    call.i @@NewObject@@, 2
    pop.v.v local.h
    pushl.v local.i
    pushi.e 8
    mod.i.v
    pushi.e 0
    set.i.v ==
    bf unkept
    pushl.v local.w
    pop.v.v global.keep
unkept:
    pushl.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    pushl.v local.i
    push.i 200
    set.i.v <
    bt more
    push.i 100000
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    push.s "@@Dispose@@"
    conv.s.v
    push.v global.frames
    push.s "made"
    conv.s.v
    call.i @@NewObject@@, 4
    popz.v
    pushi.e 0
    pop.v.i local.k
spawn:
    pushi.e 1
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 0
    conv.i.v
    call.i instance_create_depth, 4
    popz.v
    pushl.v local.k
    pushi.e 1
    add.i.v
    pop.v.v local.k
    pushl.v local.k
    pushi.e 20
    set.i.v <
    bt spawn
    push.v global.frames
    push.i 300
    set.i.v <
    bt watched
    call.i gc_get_stats, 0
    pushi.e -9
    push.v popped.num_objects_in_generation
    pop.v.v global.gens
    pushi.e 0
    push.v global.gens[]
    pushi.e 1
    push.v global.gens[]
    add.v.v
    pop.v.v local.young
    pushl.v local.young
    push.v global.most
    set.v.v >
    bf watched
    pushl.v local.young
    pop.v.v global.most
watched:
    push.v global.frames
    push.i FRAMES
    set.i.v ==
    bf done
    pushi.e 0
    pop.v.i local.ran
    pushi.e 0
    pop.v.i local.twice
    pushi.e 0
    pop.v.i local.late
    pushi.e 1
    pop.v.i local.f
tally:
    pushl.v local.f
    push.v global.frames
    set.v.v <=
    bf tallied
    pushl.v local.f
    conv.v.i
    push.v global.runs[]
    pushi.e 1
    set.i.v >=
    bt hasrun
    pushl.v local.f
    push.i FRAMES
    pushi.e 120
    sub.i.i
    set.i.v <
    bf next
    pushl.v local.late
    pushi.e 1
    add.i.v
    pop.v.v local.late
    b next
hasrun:
    pushl.v local.ran
    pushi.e 1
    add.i.v
    pop.v.v local.ran
    pushl.v local.f
    conv.v.i
    push.v global.runs[]
    pushi.e 2
    set.i.v >=
    bf next
    pushl.v local.twice
    pushi.e 1
    add.i.v
    pop.v.v local.twice
next:
    pushl.v local.f
    pushi.e 1
    add.i.v
    pop.v.v local.f
    b tally
tallied:
    push.v global.frames
    call.i show_debug_message, 1
    popz.v
    pushl.v local.ran
    call.i show_debug_message, 1
    popz.v
    pushl.v local.twice
    call.i show_debug_message, 1
    popz.v
    push.v global.maxlag
    call.i show_debug_message, 1
    popz.v
    pushl.v local.late
    call.i show_debug_message, 1
    popz.v
    push.v global.most
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
done:
    exit.i
)";

constexpr int kPaceObjectsPerFrame = 700;

// The objects: the maker, and the instances it creates each frame.
const char* kPaceGameDescription = R"({"header": {"room_order": [0], "game_speed": 1000},
    "objects": [{"name": "maker", "events": [{"type": 3, "subtype": 0, "code": "step"}]},
                {"name": "child", "events": [{"type": 0, "subtype": 0, "code": "child_create"},
                                             {"type": 3, "subtype": 0, "code": "child_step"}]}],
    "rooms": [{"name": "r", "width": 64, "height": 64, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]})";

std::vector<uint8_t> PaceGame(int frames)
{
    return CollectorGameData(CollectorGameWithFrames(kPaceGameAssembly, frames), kPaceGameDescription);
}

class CollectorPace : public ::testing::TestWithParam<CollectorSetting> {};

} // namespace

// The game above for 10,000 frames: every dispose method runs within 120 frames of its object's
// drop, once, and the young generations hold what some frames made, not what the run has made.
// How many frames the sanitizer build takes here is not worth the time its run would cost.
TEST_P(CollectorPace, WeakReferencesInstancesAndADisposableEveryFrameKeepTheYoungGenerationsSmall)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "10,000 frames of 700 objects: played by the release build";
#endif
    constexpr int kFrames = 10000;
    const ProcessResult result = PlayCollectorGame(PaceGame(kFrames), GetParam());
    ASSERT_TRUE(CollectorGameEnded(result));
    const std::vector<double> n = CollectorGameNumbers(result.err, 6);
    ASSERT_EQ(n.size(), 6u) << result.err;
    const std::string report = "frames " + std::to_string(n[0]) + ", ran " + std::to_string(n[1]) + ", twice " +
                               std::to_string(n[2]) + ", most frames late " + std::to_string(n[3]) + ", not run " +
                               std::to_string(n[4]) + ", most young " + std::to_string(n[5]);
    std::cout << report << std::endl;
    EXPECT_EQ(n[0], kFrames);
    EXPECT_EQ(n[2], 0.0) << "no method ran twice: " << report;
    EXPECT_LE(n[3], 120.0) << "every method ran within 120 frames of its object's drop: " << report;
    EXPECT_EQ(n[4], 0.0) << "the method of every object dropped 120 frames before the end ran: " << report;
    EXPECT_LT(n[5], 60.0 * kPaceObjectsPerFrame) << "the young generations hold what 60 frames make at most: " << report;
}

INSTANTIATE_TEST_SUITE_P(Settings, CollectorPace, ::testing::Values(CollectorSetting::AsPlayed, CollectorSetting::StepCap),
                         [](const ::testing::TestParamInfo<CollectorSetting>& info) {
                             return std::string(CollectorSettingName(info.param));
                         });
