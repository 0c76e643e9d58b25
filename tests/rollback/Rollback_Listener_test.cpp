// The session listener's events and the player built-ins in process.
#include "Rollback_Glue_Fixture.h"

#include "core/Frame_Timer.h"
#include "core/Timing.h"
#include "rollback/Rollback_Players.h"
#include "rollback/Rollback_Ref_Check.h"
#include "support/Recording_Console.h"
#include "vm/Function_Table.h"
#include "vm/RefDynamicArrayOfRValue.h"

namespace {

// The three values are written through the synchronizing member whatever the code is. For code
// 1001 they are the player, the count and the total; the time sync test passes its number of
// frames as the first.
RollbackEvent Event(int32_t code, int32_t first, int32_t second, int32_t third)
{
    RollbackEvent event;
    event.code = code;
    event.u.synchronizing = {first, second, third};
    return event;
}

double Member(ZqObjectBase* obj, const char* name)
{
    // A null object also gives -999, so an event without its parameter struct fails the comparison
    // instead of crashing the test.
    const RValue* cell = obj ? obj->FindVarByName(name) : nullptr;
    return cell ? RValue_ToReal(cell) : -999.0;
}

// Calls a built-in by its script name and returns the error it raises, or an empty string if it
// raises none.
std::string Raised(const char* builtin, int argc, RValue* args)
{
    RValue result;
    RValue_SetUndefined(&result);
    try {
        Function_Implemented(builtin)(result, nullptr, nullptr, argc, args);
    } catch (const ZqTQLException& e) {
        // The result went in undefined, so the built-in has to have set it before it raised the
        // error.
        EXPECT_EQ(RValue_Kind(&result), VALUE_OBJECT) << "the result stays an object reference";
        return e.what();
    }
    return "";
}

} // namespace

TEST_F(RollbackGlueTest, SynchronisingReportsProgressOnlyAtItsFirstStepButAlwaysRaisesTheEvent)
{
    for (auto [count, message] : {std::pair{1, true}, std::pair{2, false}}) {
        // A new console in each round starts with empty text, so the second round does not see the
        // first one's message.
        RecordingConsole console;
        RollbackEvent event = Event(1001, 3, count, 4);
        Rollback::Listener()->OnEvent(&event);
        EXPECT_EQ(console.text.empty(), !message) << console.text;
        if (message) {
            // Step 1 of 4 is 25%.
            EXPECT_EQ(console.text, "Synchronizing with player 3, progress: 25%\n");
        }
        // These checks run in both rounds, since scripts get the event even when nothing is
        // printed.
        EXPECT_EQ(g_RollbackGame.eventId, 1001);
        EXPECT_EQ(Member(g_RollbackGame.eventParam, "count"), count);
        EXPECT_EQ(Member(g_RollbackGame.eventParam, "total"), 4.0);
        EXPECT_EQ(Member(g_RollbackGame.eventParam, "player_id"), 3.0);
    }
}

TEST_F(RollbackGlueTest, ATimeSyncWaitsTheFramesAtTheFrameRate)
{
    // At 60 frames a second, 3 frames last 3/60 s, which is the 50000 microseconds expected below.
    g_FrameTimer.SetFPS(60.0);
    RollbackEvent event = Event(1005, 3, 0, 0);
    const int64_t before = Timing_Time();
    Rollback::Listener()->OnEvent(&event);
    // The listener reads the clock itself at some moment between these two readings, so the
    // deadline can only be checked against a range.
    const int64_t after = Timing_Time();
    EXPECT_GE(int64_t(g_RollbackGame.timeSyncDeadline), before + 50000);
    EXPECT_LE(int64_t(g_RollbackGame.timeSyncDeadline), after + 50000);
    EXPECT_EQ(g_RollbackGame.eventId, 0) << "no event is raised";
}

TEST_F(RollbackGlueTest, PlayerBuiltinsWaitForTheGameAndCheckThePlayerNumber)
{
    RValue arg;
    RValue_SetReal(&arg, 0);
    // Player 0 would be a valid number, so it is the game not running that causes both refusals.
    EXPECT_EQ(Raised("rollback_get_input", 1, &arg),
              "Do not read player input before the game has started. Call to rollback_get_input().");
    EXPECT_EQ(Raised("rollback_get_info", 1, &arg),
              "Do not read player info before the game has started. Call to rollback_get_info().");
    // Setting these fields by hand stands in for starting a game of two players, with numbers 0
    // and 1.
    g_RollbackGame.running = true;
    g_RollbackGame.playerCount = 2;
    CreatePlayerRecord(0, false);
    RValue_SetReal(&arg, 2);
    EXPECT_EQ(Raised("rollback_get_info", 1, &arg), "Info player_id 2 is out of range.");
    ZqObjectBase* info = BuildPlayerInfo(0);
    const RValue* name = info->FindVarByName("player_name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(RValue_GetString(name), "player 0");
    // The info struct leaves the player's number out, although the caller asked by that number.
    EXPECT_EQ(info->FindVarByName("player_id"), nullptr);
}

TEST_F(RollbackGlueTest, APersistentInstanceHoldingAnotherRoomsInstanceIsWarnedAboutOnce)
{
    CInstance* carried = Make(0);
    carried->m_instFlags |= INST_PERSISTENT;
    CInstance* stranger = Make(1);
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    array->Resize(1);
    RValue& element = array->m_elements[0];
    // The low 32 bits carry the instance id. The cast to uint32_t keeps a sign bit from spreading
    // into the upper word.
    element.v64 = int64_t((uint64_t(0x7ff80000u) << 32) | uint32_t(stranger->i_id));
    element.flags = 0;
    element.kind = VALUE_REF;
    RValue* targets = AsObject(carried)->GetOrCreateVarByName("targets");
    targets->pArray = array;
    targets->flags = 0;
    targets->kind = VALUE_ARRAY;
    // A second variable gets the same array, to check that reaching it twice still gives one
    // warning.
    RValue_Assign(AsObject(carried)->GetOrCreateVarByName("targets_too"), targets);

    RecordingConsole console;
    CheckPersistentReferences();
    // The text stops before the variable's name, because the warning may name either of the two
    // variables.
    const std::string warning = "Warning! Object referenced in variable '";
    ASSERT_NE(console.text.find(warning), std::string::npos) << console.text;
    // Searching again from one character past the first match finds nothing if the warning was
    // printed once.
    EXPECT_EQ(console.text.find(warning, console.text.find(warning) + 1), std::string::npos) << "the array once";
    EXPECT_NE(console.text.find("' does not exist in the current room."), std::string::npos) << console.text;
}
