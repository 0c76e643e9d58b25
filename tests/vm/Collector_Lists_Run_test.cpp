// Games played by the real runner under the collector's step cap, with the collector looked at
// between frames (Collector_Games.h): the young generation's slot range stays what some frames make
// over a long run, and no list of the collector outgrows the objects there are while a collection
// waits with automatic collection switched off.
#include "Collector_Games.h"

#include "support/Registered_Builtin.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lines "<tag> a b c ..." of what the copy wrote, as numbers.
std::vector<std::vector<double>> TaggedLines(const std::string& err, const std::string& tag)
{
    std::vector<std::vector<double>> rows;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(tag + " ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(tag.size() + 1));
        std::vector<double> row;
        for (double v = 0; fields >> v;)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// Each frame drops 2,000 structs and three structs with a dispose method, and replaces 50 of the
// 20,000 structs a global array holds (one entry in seven further on each time), for FRAMES frames.
// (After CollectorGameInitKeeping(20000).)
const char* kWideningAssembly = R"(
.code dispose
    push.v global.disposed
    pushi.e 1
    add.i.v
    pop.v.v global.disposed
    exit.i
.script on_dispose dispose
.code step
    push.v global.frames
    pushi.e 0
    set.i.v ==
    bf counting
    pushi.e 0
    pop.v.i global.disposed
    pushi.e 0
    pop.v.i global.next
counting:
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    pushi.e 0
    pop.v.i local.i
garbage:
    push.v global.frames
    push.s "x"
    conv.s.v
    call.i @@NewObject@@, 2
    popz.v
    pushl.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    pushl.v local.i
    push.i 2000
    set.i.v <
    bt garbage
    pushi.e 0
    pop.v.i local.i
disposables:
    push.i 100000
    conv.i.v
    call.i @@NullObject@@, 0
    call.i method, 2
    push.s "@@Dispose@@"
    conv.s.v
    call.i @@NewObject@@, 2
    popz.v
    pushl.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    pushl.v local.i
    pushi.e 3
    set.i.v <
    bt disposables
    pushi.e 0
    pop.v.i local.i
replace:
    push.v global.frames
    push.s "v"
    conv.s.v
    call.i @@NewObject@@, 2
    push.v global.next
    conv.v.i
    pop.v.v global.kept[]
    push.v global.next
    pushi.e 7
    add.i.v
    push.i 20000
    mod.i.v
    pop.v.v global.next
    pushl.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    pushl.v local.i
    pushi.e 50
    set.i.v <
    bt replace
    push.v global.frames
    push.i FRAMES
    set.i.v ==
    bf done
    push.v global.disposed
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
done:
    exit.i
)";
// The objects a frame makes: the dropped structs, the disposables with their methods, the new
// entries of the array.
constexpr int kWideningObjectsPerFrame = 2000 + 3 * 2 + 50;

const char* kOneMakerDescription = R"({"header": {"room_order": [0], "game_speed": 1000},
    "objects": [{"name": "maker", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "r", "width": 64, "height": 64, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]})";

int32_t MedianOf(std::vector<int32_t> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

constexpr int kWindow = 1000;

// Each run of kWindow frames, the median of the young range and the slot table's size.
const bool kYoungRangeProbe = RegisterCollectorProbe("young range medians", [] {
    static std::vector<int32_t> window;
    window.push_back(CollectorYoungRange());
    if (window.size() == kWindow) {
        std::fprintf(stderr, "window %d %d\n", MedianOf(window), ObjectSlotTable_Capacity());
        window.clear();
    }
});

constexpr int kWatched = 600;

// Until an older collection is marking with a free slot inside its range, asks for one; then
// switches automatic collection off as gc_enable(false) does, and for kWatched frames keeps the
// most entries each of the collector's lists held, and the fewest objects there were.
const bool kListLengthsProbe = RegisterCollectorProbe("list lengths", [] {
    static int frame = 0, switchedAt = 0;
    static int64_t most[9] = {};
    static int32_t fewestObjects = 0x7FFFFFFF;
    ++frame;
    if (switchedAt == 0) {
        const bool marking = GC_CollectionInProgress() && !GC_Sweeping() && !GC_Packing();
        bool freeSlotInside = false;
        for (int32_t i = g_GCRangeStart; marking && !freeSlotInside && i < g_GCRangeEnd; ++i)
            freeSlotInside = ObjectSlotTable_Get(i) == nullptr;
        if (marking && freeSlotInside && GC_CollectionGeneration() >= 2) {
            RValue off;
            RValue_SetReal(&off, 0.0);
            RValue answer = CallRegistered("gc_enable", &off, 1);
            RValue_Free(&answer);
            switchedAt = frame;
        } else if (!GC_CollectionInProgress()) {
            g_GCNextGeneration = 3;  // the next step starts an older collection, over the whole heap
        }
        return;
    }
    if (frame > switchedAt + kWatched)
        return;
    const GCListLengths l = GC_ListLengths();
    const int64_t lengths[] = {l.queue,           l.madeInRange, l.markedLast, l.disposed, l.rememberedTargets,
                               l.rememberedBatch, l.immediate,   l.dead,       l.rememberedAside};
    static_assert(std::size(lengths) == std::size(most));
    for (size_t k = 0; k < std::size(lengths); ++k)
        most[k] = std::max(most[k], lengths[k]);
    fewestObjects = std::min(fewestObjects, ObjectSlotTable_Count());
    if (frame == switchedAt + kWatched) {
        std::fprintf(stderr, "switched %d %d\nlists", switchedAt, GC_CollectionInProgress() ? 1 : 0);
        for (int64_t m : most)
            std::fprintf(stderr, " %lld", static_cast<long long>(m));
        std::fprintf(stderr, "\nobjects %d\n", fewestObjects);
    }
});

} // namespace

// Under the step cap the young collections' steps do only what they owe: the young range's median
// over each run of 1,000 frames after frame 3,000 stays within 1.5 times that of frames 2,001 to
// 3,000, or within what 30 frames make where that is more, and the slot table grows no further.
TEST(CollectorListsRun, TheYoungRangeOfAGameThatDropsAndReplacesStaysWhatSomeFramesMake)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "10,000 frames of 2,000 objects: played by the release build";
#endif
    constexpr int kFrames = 10000;
    const ProcessResult result = PlayCollectorGame(CollectorGameData(CollectorGameWithFrames(kWideningAssembly, kFrames) + CollectorGameInitKeeping(20000),
                                                                     kOneMakerDescription),
                                                   CollectorSetting::StepCap, "young range medians");
    ASSERT_TRUE(CollectorGameEnded(result));
    const std::vector<std::vector<double>> windows = TaggedLines(result.err, "window");
    ASSERT_GE(windows.size(), 9u) << result.err.substr(0, 4000);
    for (const std::vector<double>& w : windows)
        std::cout << "young range median " << w[0] << ", slot table " << w[1] << std::endl;
    const double reference = windows[2][0];
    const double bound = std::max(reference * 1.5, 30.0 * kWideningObjectsPerFrame);
    for (size_t k = 3; k < windows.size(); ++k) {
        EXPECT_LE(windows[k][0], bound) << "young range over frames " << k * kWindow + 1 << " to " << (k + 1) * kWindow
                                        << ", against " << reference << " at frame 3,000";
        EXPECT_LE(windows[k][1], windows[2][1]) << "the slot table grew after frame 3,000";
    }
}

// 20,000 script calls a frame, each storing a local (its locals take a slot and give it back), in a
// game that keeps 400,000 structs: once an older collection is marking with a free slot inside its
// range, gc_enable(false) leaves it waiting, and for the next 600 frames none of the collector's
// lists holds more entries than there are objects.
TEST(CollectorListsRun, ListsStayWithinTheObjectsWhileAMarkingWaitsWithCollectionOff)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build, many times slower, plays a quarter of it: the list grew by a call whatever
    // the heap, past the objects there were within the first 80 frames.
    constexpr int kKeptStructs = 100000, kCallsPerFrame = 5000;
#else
    constexpr int kKeptStructs = 400000, kCallsPerFrame = 20000;
#endif
    const std::string assembly = R"(
.code store
    pushi.e 1
    pop.v.i local.x
    exit.i
.script store_local store
.code step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    pushi.e 0
    pop.v.i local.i
calls:
    call.i store_local, 0
    popz.v
    pushl.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    pushl.v local.i
    push.i CALLS
    set.i.v <
    bt calls
    push.v global.frames
    push.i 2000
    set.i.v ==
    bf done
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
done:
    exit.i
)";
    const ProcessResult result =
        PlayCollectorGame(CollectorGameData(CollectorGameWith(assembly, "CALLS", kCallsPerFrame) +
                                                CollectorGameInitKeeping(kKeptStructs),
                                            kOneMakerDescription),
                          CollectorSetting::StepCap, "list lengths");
    ASSERT_TRUE(CollectorGameEnded(result));
    const auto switched = TaggedLines(result.err, "switched");
    const auto lists = TaggedLines(result.err, "lists");
    const auto objects = TaggedLines(result.err, "objects");
    ASSERT_EQ(switched.size(), 1u) << "an older collection was caught marking and collection switched off";
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(objects.size(), 1u);
    std::cout << "switched off at frame " << switched[0][0] << "; most entries:";
    for (double v : lists[0])
        std::cout << " " << v;
    std::cout << "; fewest objects " << objects[0][0] << std::endl;
    EXPECT_EQ(switched[0][1], 1.0) << "the collection still waits";
    const char* names[] = {"mark queue", "new objects in range", "marked last", "disposed", "remembered targets",
                           "remembered batch", "freed at once", "dead for the thread", "remembered aside"};
    for (size_t k = 0; k < lists[0].size(); ++k)
        EXPECT_LE(lists[0][k], objects[0][0]) << names[k] << " holds more entries than there are objects";
}
