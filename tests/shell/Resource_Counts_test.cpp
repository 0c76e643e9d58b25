// debug_event("ResourceCounts"): every resource kind's line in order, the instance line only while
// a room runs, and the live and slot counts of the handle tables in the result struct.
#include "game/Instance_Fixture.h"

#include "data/DS_Native.h"
#include "data/Support_Data_Structures.h"
#include "game/Motion_Grid.h"
#include "game/Path_Main.h"
#include "game/Run_Loop.h"
#include "game/Time_Source.h"
#include "shell/Function_Misc_Routines.h"
#include "shell/Runner.h"
#include "support/Script_Objects.h"
#include "vm/Console_Capture.h"
#include "vm/Method_Call.h"
#include "vm/Object_Property.h"

#include <functional>

namespace {

// One room with three instances of one object, and no other assets. That is why Expected can fix
// Rooms at 1 and kinds such as Sprites and Fonts at 0, and why the instance count is 3 once the
// game has started.
const char* kGame = R"({
    "objects": [{"name": "thing"}],
    "rooms": [{"name": "r", "width": 64, "height": 64, "instances": [
        {"x": 1, "y": 1, "object": 0, "id": 100001}, {"x": 2, "y": 2, "object": 0, "id": 100002},
        {"x": 3, "y": 3, "object": 0, "id": 100003}]}],
    "header": {"room_order": [0], "last_instance_id": 100003}
})";

// Does nothing, because the time source only needs a method value to hold; the test checks that
// the source is counted, not that it fires.
void Callback(RValue&, CInstance*, CInstance*, int, RValue*) {}

class ResourceCountsTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        tools::GameDataBuilder game;
        tools::LoadGameDescription(game, kGame);
        ASSERT_EQ(Load(game), "");
        // The test compares exact totals, so lists, grids, paths and time sources are emptied
        // after the load and before anything is counted.
        DS_FreeAll();
        Grid_FreeAll();
        PathResetTable();
        DestroyTimeSourceTree(0);
        DestroyTimeSourceTree(1);
    }
    void TearDown() override
    {
        DS_FreeAll();
        Grid_FreeAll();
        PathFreeAll();
        DestroyTimeSourceTree(1);
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        InstanceTest::TearDown();
    }

    // The printed text, with the struct the counts were stored into.
    static std::string Counts(ZqObjectBase* result)
    {
        CaptureConsole console;
        tagIConsole* saved = g_pDebugConsole;
        g_pDebugConsole = &console;
        Debug_ResourceCounts(result);
        // The capture object is local to this function, so the global pointer must be put back
        // before the return or it would dangle.
        g_pDebugConsole = saved;
        return console.text;
    }

    static double Member(ZqObjectBase* obj, const char* name)
    {
        RValue v;
        // Starting from undefined makes the kind check below fail if the lookup stores nothing,
        // instead of reading an unset value.
        RValue_SetUndefined(&v);
        GetProperty(obj, &v, name);
        EXPECT_EQ(RValue_Kind(&v), VALUE_INT32) << name;
        return RValue_ToReal(&v);
    }
};

// A negative instance count leaves the Instances line out altogether, while 0 would still print
// "Instances: 0".
std::string Expected(int lists, int grids, int instances, int paths, int timeSources)
{
    auto line = [](const char* label, int n) { return std::string(label) + ": " + std::to_string(n) + "\n"; };
    std::string text = "Resource Counts\n" + line("DS Lists", lists) + line("DS Maps", 0) + line("DS Queues", 0) +
                       line("DS Grids", 0) + line("DS Priority", 0) + line("DS Stacks", 0) + line("MP Grids", grids);
    if (instances >= 0)
        text += line("Instances", instances);
    return text + line("Sprites", 0) + line("Surfaces", 0) + line("Paths", paths) + line("Buffers", 0) +
           line("Fonts", 0) + line("Rooms", 1) + line("Timelines", 0) + line("Audio Emitters", 0) +
           line("Particle Systems", 0) + line("Particle Types", 0) + line("Particle Emitters", 0) +
           line("Time Sources", timeSources);
}

TEST_F(ResourceCountsTest, EachKindInOrderAndTheTablesInTheResult)
{
    ZqObjectBase* result = NewPlainStruct();
    EXPECT_EQ(Counts(result), Expected(0, 0, -1, 0, 0)) << "no room runs: no instance line";

    DsListCreate();
    const int32_t dropped = DsListCreate();
    DsListCreate();
    // Destroying the second of three lists leaves two live ones but three slots, so the count and
    // the slot total differ: 2 against 3.
    DsList_DestroySlot(dropped);
    Grid_Create(0, 0, 4, 4, 8, 8);
    PathAdd();
    RValue method;
    CreateNativeFunction(&method, Callback, "callback", 0);
    // The id must be at least 2 because 0 and 1 name the two trees emptied in SetUp. Those two are
    // not counted themselves: the total is 0 before this call and 1 after it.
    ASSERT_GE(CreateTimeSource(1, 1.0, TIME_SOURCE_FRAMES, &method, nullptr, 1, 1), 2);
    g_FrameNumber = 0;
    Run_StartGame();

    // The same struct is passed again, so the zeros stored by the first call have to be
    // overwritten.
    EXPECT_EQ(Counts(result), Expected(2, 1, 3, 1, 1));
    EXPECT_EQ(Member(result, "listCount"), 2.0);
    EXPECT_EQ(Member(result, "listMaxIndex"), 3.0) << "the slot of the destroyed list still counts";
    EXPECT_EQ(Member(result, "mpGridCount"), 1.0);
    EXPECT_EQ(Member(result, "mpGridMaxIndex"), 1.0);
    for (const char* name : {"mapCount", "queueCount", "gridCount", "priorityCount", "stackCount", "bufferCount"})
        EXPECT_EQ(Member(result, name), 0.0) << name;
}

} // namespace
