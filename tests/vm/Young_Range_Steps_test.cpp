// A game that drops structs every frame and keeps replacing entries of an old holder, collected
// in steps bounded by a count (young collections then go on over frames) and without the freeing
// thread, so that the run is much the same on a machine of any speed: the young generation's slot range
// stays what the game keeps and makes per frame, not what it has made since it began.
#include "GcFixture.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kKept = 2000;
constexpr int kDroppedPerFrame = 400;
constexpr int kReplacedPerFrame = 2;
constexpr int kWindow = 1000;
constexpr int kFrames = 10000;
constexpr int kMadePerFrame = kDroppedPerFrame + 2 * kReplacedPerFrame;
constexpr int kFramesOfSlack = 30;

int32_t YoungRange()
{
    const GCGeneration& young = g_GCGenerations[0];
    return young.m_maxIndex < young.m_minIndex ? 0 : young.m_maxIndex + 1 - young.m_minIndex;
}

int32_t Median(std::vector<int32_t> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

TEST_F(GcTest, YoungRangeStaysBoundedOverALongRunOfCollectionsThatSpanFrames)
{
    GC_BeginGameDataLoad();
    ZqObjectBase* holder = NewStruct();
    SetGlobal("holder", holder);
    GC_EndGameDataLoad();
    for (int i = 0; i < kKept; ++i)
        Store(holder, Field(i), NewStruct());
    g_GCThreadedFreeing = g_GCThreadedFreeingSetting = false;
    g_GCStepCap = 300;
    int next = 0;
    std::vector<int32_t> window;
    std::vector<int32_t> medians;  // of each run of kWindow frames
    int32_t capacityAtReference = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        for (int i = 0; i < kDroppedPerFrame; ++i)
            NewStruct();
        for (int i = 0; i < kReplacedPerFrame; ++i) {
            ZqObjectBase* entry = NewStruct();
            Store(entry, "v", NewStruct());
            Store(holder, Field(next), entry);
            next = (next * 7 + 13) % kKept;
        }
        GC_Step(-1);
        window.push_back(YoungRange());
        if (frame % kWindow == 0) {
            medians.push_back(Median(window));
            window.clear();
        }
        if (frame == 3 * kWindow)
            capacityAtReference = ObjectSlotTable_Capacity();
    }
    // Frames 2,001 to 3,000, against every later run of frames. The steps' deadlines still count
    // beside the cap: on a busy machine more collections span frames, and the range holds what
    // some more frames made, but no more as the run goes on.
    const int32_t reference = medians[2];
    const int32_t bound = std::max(reference * 3 / 2, kMadePerFrame * kFramesOfSlack);
    for (size_t k = 3; k < medians.size(); ++k)
        EXPECT_LE(medians[k], bound) << "young range over frames " << k * kWindow + 1 << " to " << (k + 1) * kWindow
                                     << ", against " << reference << " at frame 3,000";
    EXPECT_LE(ObjectSlotTable_Capacity(), capacityAtReference) << "the slot table grew after frame 3,000";
}
