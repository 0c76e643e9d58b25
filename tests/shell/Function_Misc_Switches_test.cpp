// The switches of the miscellaneous family: the overlay's frame-rate bit, release mode, and the
// alarm built-ins called where self is no instance.
#include "../vm/Builtin_Call.h"

#include "data/Function_DS_Routines.h"
#include "data/Support_Data_Structures.h"
#include "shell/CommandLine.h"
#include "data/Function_Data_Structures.h"
#include "shell/Function_Misc.h"
#include "shell/Orvo_Functions.h"

namespace {

// Checks built-ins whose effect is a change of global state: the overlay flags, the data structure
// checks flag and the routines registered for the grid accessors. SetUp registers the three
// families before anything is looked up by name and saves the overlay flags; TearDown puts those
// back and turns the checks on again, so no test passes its settings on.
class MiscSwitches : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_Misc_Init();
        Function_Data_Structures_Init();
        Orvo_Functions_Init();
        m_savedFlags = g_DebugOverlayFlags;
    }

    void TearDown() override
    {
        g_DebugOverlayFlags = m_savedFlags;
        g_DSChecksEnabled = 1;
        BuiltinTest::TearDown();
    }

    int m_savedFlags = 0;
};

TEST_F(MiscSwitches, ShowDebugOverlaySwitchesOnlyTheFrameRateBit)
{
    // 0x11 has bit 0x02 clear and two other bits set. Reaching 0x13 twice shows that the bit is
    // set, not toggled, and that its neighbours survive.
    g_DebugOverlayFlags = 0x11;
    Act("show_debug_overlay", {Number(1)});
    EXPECT_EQ(g_DebugOverlayFlags, 0x13);
    Act("show_debug_overlay", {Number(1)});
    EXPECT_EQ(g_DebugOverlayFlags, 0x13);
    Act("show_debug_overlay", {Number(0.5)}); // not above 0.5: off
    EXPECT_EQ(g_DebugOverlayFlags, 0x11);
}

TEST_F(MiscSwitches, ReleaseModeSwapsTheGridAccessorsAndTheChecksFlag)
{
    ASSERT_EQ(RoutineOf("ds_grid_set"), F_DsGridSet);
    struct Case {
        double flag;
        bool checked;
    };
    // Here 0.5 already counts as on, while the overlay switch above treats 0.5 as off.
    for (const Case& c : {Case{1, false}, Case{0, true}, Case{0.5, false}, Case{0.49, true}}) {
        Act("tql_release_mode", {Number(c.flag)});
        EXPECT_EQ(g_DSChecksEnabled, c.checked ? 1 : 0) << c.flag;
        EXPECT_EQ(RoutineOf("ds_grid_set"), c.checked ? F_DsGridSet : F_DsGridSetUnchecked) << c.flag;
        EXPECT_EQ(RoutineOf("ds_grid_get"), c.checked ? F_DsGridGet : F_DsGridGetUnchecked) << c.flag;
    }
}

TEST_F(MiscSwitches, AlarmsOfASelfThatIsNoInstanceReadMinusOneAndIgnoreWrites)
{
    // The write is dropped, so the read gives -1 and not 5.
    Act("alarm_set", {Number(0), Number(5)});
    EXPECT_EQ(Num("alarm_get", {Number(0)}), -1.0);
}

} // namespace
