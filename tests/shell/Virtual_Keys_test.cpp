// The virtual-key table through its built-ins and the frame's input step: touches (the left
// button, which touch record 0 mirrors) inside a key press, hold and release its key; every slot
// reacts; the table goes into saved games and comes back, and damaged blocks are refused.
#include "data/Buffer_Class.h"
#include "data/Saved_Values.h"
#include "game/Frame_Hooks.h"
#include "room/Room_Draw.h"
#include "shell/IO_Input.h"
#include "shell/Runner.h"
#include "shell/Virtual_Keys.h"
#include "support/Registered_Builtin.h"
#include "vm/Function_Table.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kA = 65, kB = 66;

class VirtualKeys : public testing::Test
{
protected:
    void SetUp() override
    {
        Function_Clear();
        Function_RegisterAll();
        IO_Init();
        IO_ResetFirstStep();
        // Window and GUI coordinates agree, whatever GUI layer an earlier test left.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(std::begin(identity), std::end(identity), g_GUIInverseMatrix);
        Untouched();
    }

    void TearDown() override
    {
        Untouched();
        ClearInput();
        Function_Clear();
    }

    static RValue Call(const char* name, std::vector<double> numbers)
    {
        std::vector<RValue> args(numbers.size() + 1);
        for (size_t i = 0; i < numbers.size(); ++i)
            RValue_SetReal(&args[i], numbers[i]);
        return CallRegistered(name, args.data(), static_cast<int>(numbers.size()));
    }

    static double Add(int x, int y, int width, int height, int key)
    {
        return Call("virtual_key_add", {double(x), double(y), double(width), double(height), double(key)}).val;
    }

    // One input step with the touch down at (x, y), as the main loop copies the records in.
    static void Touched(int x, int y)
    {
        g_PendingTouchRecords[0] = TouchRecord{0x80000003u, x, y, 0, 0};
        CopyPendingTouchRecords();
        IO_StartFrame();
    }

    static void Untouched()
    {
        g_PendingTouchRecords[0] = TouchRecord{};
        CopyPendingTouchRecords();
        IO_StartFrame();
    }

    // "pressed held released" of a key as 0 and 1.
    static std::string State(int key)
    {
        return std::to_string(IO_KeyPressed(key)) + std::to_string(IO_KeyDown(key)) + std::to_string(IO_KeyReleased(key));
    }
};

TEST_F(VirtualKeys, HandlesFillTheTableAndBadHandlesAreErrors)
{
    for (int i = 1; i <= VIRTUAL_KEY_SLOTS; ++i)
        ASSERT_EQ(Add(1000, 1000, 1, 1, kA), i);
    EXPECT_EQ(Add(0, 0, 1, 1, kA), -1) << "the 129th";
    EXPECT_EQ(Call("Orvo_AddVirtualKey", {0, 0, 1, 1, kA}).val, -1);
    Call("virtual_key_delete", {7});
    EXPECT_EQ(Add(0, 0, 1, 1, kA), 7) << "the freed slot is the first free one";
    for (const char* name : {"virtual_key_show", "virtual_key_hide", "virtual_key_delete", "Orvo_ShowVirtualKey"})
        for (double handle : {0.0, 129.0}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(handle));
            try {
                Call(name, {handle});
                ADD_FAILURE() << "no error";
            } catch (const ZqTQLException& error) {
                EXPECT_NE(std::string(error.what()).find("Illegal virtual key handle"), std::string::npos) << error.what();
            }
            ClearRuntimeErrorReentry();
        }
}

TEST_F(VirtualKeys, ATouchPressesHoldsAndReleasesTheKeysItCrosses)
{
    ASSERT_EQ(Add(0, 0, 50, 50, kA), 1);
    ASSERT_EQ(Add(50, 0, 50, 50, kB), 2);
    struct Step
    {
        const char* what;
        bool down;
        int x, y;
        const char* a;
        const char* b;
    };
    const Step steps[] = {
        {"first frame in A", true, 20, 20, "100", "000"},
        {"still in A", true, 25, 20, "010", "000"},
        {"slid into B", true, 70, 20, "001", "100"},
        {"right edge of B is outside", true, 100, 20, "000", "001"},
        {"back into B", true, 99, 49, "000", "100"},
        {"let go", false, 0, 0, "000", "001"},
        {"nothing", false, 0, 0, "000", "000"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.down)
            Touched(step.x, step.y);
        else
            Untouched();
        EXPECT_EQ(State(kA), step.a);
        EXPECT_EQ(State(kB), step.b);
    }
}

// A tap whose down and up reach the same input step is a touch of one frame: its key reads pressed,
// then released. The main loop copies the touch records before the frame, whose pacing wait pumps
// messages again before the input step: a tap must count in either place. A tap before the first
// input step (a click that focuses the window while the first room loads) is dropped whole.
TEST_F(VirtualKeys, ATapWithinOneFrameReadsAsATouchOfOneFrame)
{
    ASSERT_EQ(Add(0, 0, 50, 50, kA), 1);
    enum class Before { Nothing, Clear, FirstStep };
    struct Step
    {
        const char* what;
        std::vector<bool> messages; // left button downs and ups before the frame
        int x, y;
        Before before; // ClearInput before the frame, or the frame's input step is the first
        const char* a;
    };
    const Step steps[] = {
        {"down and up together in A", {true, false}, 20, 20, Before::Nothing, "100"},
        {"the frame after", {}, 20, 20, Before::Nothing, "001"},
        {"the frame after that", {}, 20, 20, Before::Nothing, "000"},
        {"a press alone", {true}, 20, 20, Before::Nothing, "100"},
        {"held", {}, 20, 20, Before::Nothing, "010"},
        {"let go and tapped again", {false, true, false}, 20, 20, Before::Nothing, "001"},
        {"the second tap's touch", {}, 20, 20, Before::Nothing, "100"},
        {"the second tap's end", {}, 20, 20, Before::Nothing, "001"},
        {"a double tap within one frame", {true, false, true, false}, 20, 20, Before::Nothing, "100"},
        {"its first end", {}, 20, 20, Before::Nothing, "001"},
        {"its second touch", {}, 20, 20, Before::Nothing, "100"},
        {"its second end", {}, 20, 20, Before::Nothing, "001"},
        {"nothing left", {}, 20, 20, Before::Nothing, "000"},
        {"a tap outside", {true, false}, 70, 20, Before::Nothing, "000"},
        {"the frame after the tap outside", {}, 70, 20, Before::Nothing, "000"},
        {"a tap cleared before its step", {true, false}, 20, 20, Before::Clear, "000"},
        {"no touch left after the clear", {}, 20, 20, Before::Nothing, "000"},
        {"a tap before the first input step", {true, false}, 20, 20, Before::FirstStep, "000"},
        {"no touch left after the first step", {}, 20, 20, Before::Nothing, "000"},
    };
    for (const bool afterTheCopy : {false, true})
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(afterTheCopy ? "between the copy and the step: " : "before the copy: ") + step.what);
            if (step.before == Before::FirstStep)
                IO_ResetFirstStep();
            if (afterTheCopy)
                CopyPendingTouchRecords();
            // The window system moves the pointer to a button message's place before the message.
            IO_OnMouseMove(step.x, step.y);
            for (bool down : step.messages)
                down ? IO_OnMouseDown(1, step.x, step.y) : IO_OnMouseUp(1, step.x, step.y);
            if (step.before == Before::Clear)
                ClearInput();
            if (!afterTheCopy)
                CopyPendingTouchRecords();
            IO_StartFrame();
            EXPECT_EQ(State(kA), step.a);
        }
}

TEST_F(VirtualKeys, EverySlotReactsAndARekeyedSlotUnderATouchStaysHeld)
{
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Add(1000 + i, 1000, 1, 1, kB), i + 1);
    ASSERT_EQ(Add(0, 0, 50, 50, kA), 41) << "slot 40";
    Touched(10, 10);
    EXPECT_EQ(State(kA), "100");
    Touched(10, 10);
    EXPECT_EQ(State(kA), "010");
    // Deleted and added again between two frames under the same touch: the slot's hit bit stays.
    Call("virtual_key_delete", {41});
    ASSERT_EQ(Add(0, 0, 50, 50, kA), 41);
    Touched(10, 10);
    EXPECT_EQ(State(kA), "010");
    // The room ends: every key goes.
    g_FrameWindowHooks.clearVirtualKeys();
    Touched(10, 10);
    EXPECT_EQ(State(kA), "000");
}

TEST_F(VirtualKeys, SavedGamesKeepTheKeysAndRefuseDamagedBlocks)
{
    ASSERT_EQ(Add(5, 6, 7, 8, kA), 1);
    ASSERT_EQ(Add(10, 20, 30, 40, kB), 2);
    ASSERT_EQ(Add(0, 0, 1, 1, kB), 3);
    Call("virtual_key_show", {2});
    Call("virtual_key_delete", {1});
    Buffer_Standard saved(64, eBuffer_Grow, 1);
    IO_SaveState(&saved);
    EXPECT_EQ(saved.m_UsedSize, 8 + VIRTUAL_KEY_SLOTS * (2 * 2 + 10 * 4));

    VirtualKey_ClearAll();
    ASSERT_EQ(Add(99, 99, 1, 1, kA), 1);
    saved.m_Cursor = 0;
    ASSERT_TRUE(IO_LoadState(&saved));
    const VirtualKey* second = VirtualKey_Get(1);
    EXPECT_EQ(second->flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_VISIBLE);
    EXPECT_EQ(second->index, 1);
    EXPECT_EQ((std::vector<int>{second->left, second->top, second->right, second->bottom, second->width,
                                second->height, second->key}),
              (std::vector<int>{10, 20, 40, 60, 30, 40, kB}));
    EXPECT_EQ(VirtualKey_Get(0)->flags, 0) << "deleted when saved";
    EXPECT_EQ(VirtualKey_Get(2)->flags, VIRTUAL_KEY_IN_USE);
    EXPECT_EQ(Add(0, 0, 1, 1, kA), 1) << "handles as they were";

    // Blocks the table cannot take leave it as it is.
    auto refused = [](const char* what, int32_t version, int32_t count, int slotsWritten) {
        SCOPED_TRACE(what);
        Buffer_Standard block(64, eBuffer_Grow, 1);
        SavedPutS32(&block, version);
        SavedPutS32(&block, count);
        for (int i = 0; i < slotsWritten; ++i)
            for (int word = 0; word < 11; ++word)
                SavedPutS32(&block, 1); // 44 bytes a slot, as two 16-bit values and ten words take
        block.m_Cursor = 0;
        EXPECT_FALSE(IO_LoadState(&block));
        EXPECT_EQ(VirtualKey_Get(1)->left, 10);
        EXPECT_EQ(VirtualKey_Get(0)->left, 0);
    };
    refused("200 slots", 852, 200, 200);
    refused("another version", 851, 1, 1);
    refused("cut short", 852, 3, 2);
}

} // namespace
