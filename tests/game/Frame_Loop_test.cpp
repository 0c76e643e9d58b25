// The frame's update stages, room requests, room changes and game start, driven through the engine
// without pacing.
#include "core/Runner_State.h"
#include "Instance_Fixture.h"

#include "game/Run_Loop.h"
#include "game/Time_Source.h"
#include "gfx/Graphics_Display.h"
#include "shell/IO_Input.h"
#include "shell/Runner.h"

namespace {

// A test loads a game with LoadGame, starts it with Run_StartGame, then drives it by frames or
// commands and compares what Seen returns. The runner's state is global, so whatever a test
// changes there has to be put back, here or in the test.
class FrameLoopTest : public InstanceTest {
protected:
    // Loads a game described in JSON; every code entry named in `logged` reports its event.
    void LoadGame(const std::string& json, const std::vector<std::string>& logged, const std::string& extra = "")
    {
        tools::GameDataBuilder game;
        // The extra code goes in front of the logging entries, so its first entry is the game's
        // first code entry. The tests that run "ender" or "probe" through CCode(0, 0) depend on
        // this.
        std::string code = extra;
        for (const std::string& name : logged)
            code += LogCode(name);
        // The description refers to code entries by name, so the assembly that defines them is
        // added before it is loaded.
        game.AddAssembly(code);
        tools::LoadGameDescription(game, json);
        ASSERT_EQ(Load(game), "");
        // The counter is global and would carry on from the test before; the tests compare it with
        // absolute numbers.
        g_FrameNumber = 0;
    }

    // Does what one pass of the main loop does, without waiting: a room asked for during a frame
    // is entered after that frame. The result of the request is ignored, so a game that ends does
    // not stop the count.
    static void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Run_Frame();
            Run_HandleRoomRequest();
        }
    }

    // Reading empties the log, so each call returns what has happened since the last one. Tests
    // also call it just to drop the events of the start. Object and instance are left out of the
    // pairs; a test that needs them reads SeenEvents itself.
    static std::vector<std::pair<int32_t, int32_t>> Seen()
    {
        std::vector<std::pair<int32_t, int32_t>> kinds;
        for (const SeenEvent& e : SeenEvents())
            kinds.emplace_back(e.type, e.subtype);
        SeenEvents().clear();
        return kinds;
    }

    void TearDown() override
    {
        // Instances still waiting to be carried to another room are released while the runner's
        // data exists, before the base class takes it down.
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        InstanceTest::TearDown();
    }
};

using Kinds = std::vector<std::pair<int32_t, int32_t>>;

// Each pair is an event's type and subtype as the log reports them. Room creation code belongs to
// no object event and shows up as -2, -1.
constexpr std::pair<int32_t, int32_t> kCreate{0, 0}, kGameStart{7, 2}, kRoomCode{-2, -1}, kRoomStart{7, 4},
    kBeginStep{3, 1}, kAlarm0{2, 0}, kStep{3, 0}, kEndStep{3, 2}, kRoomEnd{7, 5}, kGameEnd{7, 3};

// One object handles each stage, so the log shows the order of the stages and not the order of
// instances. Its "create" entry is not in the list of logging names below; kCreateWithAlarm
// supplies it.
const char* kEveryEvent = R"({
    "objects": [{"name": "ctl", "events": [
        {"type": 0, "subtype": 0, "code": "create"}, {"type": 7, "subtype": 2, "code": "log_gs"},
        {"type": 7, "subtype": 4, "code": "log_rs"}, {"type": 3, "subtype": 1, "code": "log_bs"},
        {"type": 2, "subtype": 0, "code": "log_al"}, {"type": 3, "subtype": 0, "code": "log_st"},
        {"type": 3, "subtype": 2, "code": "log_es"}, {"type": 7, "subtype": 5, "code": "log_re"},
        {"type": 7, "subtype": 3, "code": "log_ge"}]}],
    "rooms": [{"name": "r", "creation_code": "log_rc", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
    "header": {"room_order": [0]}
})";

// These names must match the code names in the description above. Their order here does not
// matter, as the description decides which event runs which entry.
const std::vector<std::string> kEveryLog = {"log_gs", "log_rs", "log_bs", "log_al", "log_st",
                                            "log_es", "log_re", "log_ge", "log_rc"};

// Create reports itself and sets alarm 0 to 1, so that it fires in the first frame.
const char* kCreateWithAlarm = R"(
.code create
    call.i test_log, 0
    popz.v
    pushi.e 1
    pushi.e 0
    pop.v.i self.alarm[]
)";

} // namespace

TEST_F(FrameLoopTest, EventsRunInStageOrderFromGameStartOverSeveralFrames)
{
    LoadGame(kEveryEvent, kEveryLog, kCreateWithAlarm);
    Run_StartGame();
    EXPECT_EQ(Seen(), (Kinds{kCreate, kGameStart, kRoomCode, kRoomStart}));
    RunFrames(2);
    // The alarm set to 1 in Create runs out in the first frame, between Begin Step and Step. It is
    // then spent, so the second frame has three events instead of four.
    EXPECT_EQ(Seen(), (Kinds{kBeginStep, kAlarm0, kStep, kEndStep, kBeginStep, kStep, kEndStep}));
    EXPECT_EQ(g_FrameNumber, 2);
}

TEST_F(FrameLoopTest, FreezeWhileInactiveRunsNoEventsWhileTheWindowHasLostTheFocus)
{
    LoadGame(kEveryEvent, kEveryLog, kCreateWithAlarm);
    Run_StartGame();
    // Drops the events of the start, so that the comparisons below see frames alone.
    Seen();
    g_FreezeWhileInactive = true;
    g_WindowHasFocus = 0;
    RunFrames(2);
    EXPECT_EQ(Seen(), Kinds{});
    // Frozen frames are not counted, and the alarm does not run down in them: it still fires in
    // the first frame after the focus returns, as if the two frames had never been.
    EXPECT_EQ(g_FrameNumber, 0);
    g_WindowHasFocus = 1;
    RunFrames(1);
    EXPECT_EQ(Seen(), (Kinds{kBeginStep, kAlarm0, kStep, kEndStep}));
    // A global switch: left on, it could stop the frames of later tests.
    g_FreezeWhileInactive = false;
}

TEST_F(FrameLoopTest, GameRestartEndsTheRoomAndGameThenStartsAgain)
{
    LoadGame(kEveryEvent, kEveryLog, kCreateWithAlarm);
    Run_StartGame();
    Seen();
    IO_SetKeyboardString("typed before");
    Command_GameRestart();
    // False means that the main loop goes on. The restart happens inside this call, so both the
    // end of the old game and the start of the new one are in the log when it returns.
    EXPECT_FALSE(Run_HandleRoomRequest());
    // The first two events close the old run; the other four are the same sequence as a first
    // start.
    EXPECT_EQ(Seen(), (Kinds{kRoomEnd, kGameEnd, kCreate, kGameStart, kRoomCode, kRoomStart}));
    EXPECT_EQ(g_PendingRoom, ROOM_REQUEST_NONE);
    EXPECT_EQ(IO_GetKeyboardString(), ""); // the new game starts with no input held
}

TEST_F(FrameLoopTest, RoomRestartRunsRoomEndThenTheRoomsCreationAgainWithoutGameStart)
{
    LoadGame(kEveryEvent, kEveryLog, kCreateWithAlarm);
    Run_StartGame();
    Seen();
    Command_RoomRestart();
    EXPECT_FALSE(Run_HandleRoomRequest());
    // Game Start and Game End are both missing: restarting a room leaves the running game as it
    // is.
    EXPECT_EQ(Seen(), (Kinds{kRoomEnd, kCreate, kRoomCode, kRoomStart}));
}

TEST_F(FrameLoopTest, ARoomRequestInBeginStepStopsTheUpdateAndTheDrawOfThatFrame)
{
    LoadGame(R"({
        "objects": [{"name": "leaver", "events": [
            {"type": 3, "subtype": 1, "code": "leave"}, {"type": 3, "subtype": 0, "code": "log_st"},
            {"type": 3, "subtype": 2, "code": "log_es"}, {"type": 7, "subtype": 4, "code": "log_rs"}]}],
        "rooms": [{"name": "a", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}, {"name": "b"}],
        "header": {"room_order": [0, 1]}
    })", {"log_st", "log_es", "log_rs"}, R"(
.code leave
    call.i test_log, 0
    popz.v
    pushi.e 1
    conv.i.v
    call.i room_goto, 1
    popz.v
)");
    Run_StartGame();
    Seen();
    CTimeSource& realTime = TimeSource_RealTimeRoot();
    // The time-source root is shared by the whole program, so time left from earlier is cleared
    // before a known amount goes in. The 5000 serves as a marker: it disappears once the
    // time-source stage has run.
    realTime.m_pendingTime = 0;
    realTime.AddTime(5000);
    Run_Frame();
    // Begin Step logs itself and then asks for room 1. Step and End Step would be logged too if
    // the update went on.
    EXPECT_EQ(Seen(), (Kinds{kBeginStep}));
    EXPECT_EQ(g_PendingRoom, 1);
    // A frame cut short by a room request is not counted.
    EXPECT_EQ(g_FrameNumber, 0);
    // The time-source stage did not run: the real time waits in its root for the next frame.
    EXPECT_EQ(realTime.m_pendingTime, 5000);
    EXPECT_FALSE(Run_HandleRoomRequest());
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    EXPECT_EQ(g_PendingRoom, ROOM_REQUEST_NONE);
    // Nothing in room "b" asks for another room, so this frame runs through and uses up the
    // waiting time in both roots.
    Run_Frame();
    EXPECT_EQ(realTime.m_pendingTime, 0);
    EXPECT_EQ(TimeSource_GameTimeRoot().m_pendingTime, 0);
}

TEST_F(FrameLoopTest, PersistentInstanceIsCarriedWithItsStateAndPersistentRoomKeepsItsOwn)
{
    LoadGame(R"({
        "objects": [{"name": "keeper", "persistent": true, "events": [
                        {"type": 0, "subtype": 0, "code": "log_cr"}, {"type": 7, "subtype": 4, "code": "log_rs"}]},
                    {"name": "local", "events": [
                        {"type": 0, "subtype": 0, "code": "log_cr"}, {"type": 7, "subtype": 4, "code": "log_rs"}]}],
        "rooms": [{"name": "home", "persistent": true, "instances": [
                       {"x": 5, "y": 6, "object": 0, "id": 100001}, {"x": 1, "y": 1, "object": 1, "id": 100002}]},
                  {"name": "away"}],
        "header": {"room_order": [0, 1]}
    })", {"log_cr", "log_rs"});
    Run_StartGame();
    // Both instances are created before either gets Room Start. Neither object has a Game Start
    // event, so none is logged.
    EXPECT_EQ(Seen(), (Kinds{kCreate, kCreate, kRoomStart, kRoomStart}));
    CInstance* keeper = GetInstanceFromID(100001);
    ASSERT_NE(keeper, nullptr);
    // The room places it at x = 5, so 42 can only survive if the instance is kept and not made
    // again from the room's data.
    keeper->i_x = 42.0f;

    Command_RoomGoto(1);
    Run_HandleRoomRequest();
    EXPECT_EQ(Seen(), (Kinds{kRoomStart}));
    // The same pointer: the instance itself moves to the new room, so references to it stay valid.
    EXPECT_EQ(GetInstanceFromID(100001), keeper);
    EXPECT_EQ(GetInstanceFromID(100002), nullptr); // parked in its persistent room
    EXPECT_EQ(g_pCurrentRoom->m_active.head, keeper);
    EXPECT_EQ(keeper->i_x, 42.0f);

    Command_RoomGoto(0);
    Run_HandleRoomRequest();
    // No second Create for either; both get Room Start.
    EXPECT_EQ(Seen(), (Kinds{kRoomStart, kRoomStart}));
    // The room has one list again, with the carried instance and the parked one side by side.
    EXPECT_EQ(g_pCurrentRoom->m_active.count, 2);
    EXPECT_NE(GetInstanceFromID(100002), nullptr);
}

TEST_F(FrameLoopTest, CarriedInstanceGivesItsStateToTheRoomsOwnInstanceOfTheSameId)
{
    // "home" is persistent and parks its own instance 100003 while "away" makes a persistent
    // instance of the same id; coming home, the parked instance takes the carried state.
    LoadGame(R"({
        "objects": [{"name": "keeper", "persistent": true, "events": [
                        {"type": 0, "subtype": 0, "code": "keep_create"}, {"type": 7, "subtype": 4, "code": "log_rs"},
                        {"type": 3, "subtype": 0, "code": "log_st"}]},
                    {"name": "local", "events": [
                        {"type": 0, "subtype": 0, "code": "log_cr"}, {"type": 7, "subtype": 4, "code": "log_rs"}]}],
        "rooms": [{"name": "home", "persistent": true, "instances": [{"x": 1, "y": 1, "object": 1, "id": 100003}]},
                  {"name": "away", "instances": [{"x": 5, "y": 6, "object": 0, "id": 100003}]}],
        "header": {"room_order": [0, 1]}
    })", {"log_cr", "log_rs", "log_st"}, R"(
.code keep_create
    call.i test_log, 0
    popz.v
    pushi.e 7
    pop.v.i self.hoard
)");
    Run_StartGame();
    CInstance* local = GetInstanceFromID(100003);
    ASSERT_NE(local, nullptr);
    Command_RoomGoto(1);
    Run_HandleRoomRequest();
    // The id now leads to the instance that "away" created, while the one from "home" is parked
    // and no longer found by its id.
    CInstance* keeper = GetInstanceFromID(100003);
    ASSERT_NE(keeper, local);
    keeper->i_x = 42.0f;
    Seen();

    Command_RoomGoto(0);
    Run_HandleRoomRequest();
    // Object "local" has no Step event, so a logged Step proves that the instance now runs the
    // events of "keeper".
    RunFrames(1);
    // One instance of that id, running the keeper's events with the keeper's state; no Create.
    EXPECT_EQ(SeenEvents(), (std::vector<SeenEvent>{{7, 4, 0, 100003}, {3, 0, 0, 100003}}));
    // The comparison above reads the log directly to check object and id as well, which does not
    // empty it as Seen would.
    SeenEvents().clear();
    // The parked instance survives and takes over object, position and variables from the carried
    // one. A pointer kept to the carried instance must not be used after this; "local" stays
    // valid.
    EXPECT_EQ(GetInstanceFromID(100003), local);
    EXPECT_EQ(g_pCurrentRoom->m_active.count, 1);
    EXPECT_EQ(local->i_objindex, 0);
    EXPECT_EQ(local->i_x, 42.0f);
    // "hoard" is set in the keeper's Create alone, and no second Create ran, so the 7 must have
    // been handed over.
    EXPECT_EQ(RValue_ToReal(FindOwnCell(local, Variable_Lookup("hoard"))), 7.0);
    // The change of object must also move the instance between the objects' lists: one entry under
    // object 0 and none left under object 1.
    EXPECT_EQ(GetObjectTypeFromIndex(0)->m_instances.count, 1);
    EXPECT_EQ(GetObjectTypeFromIndex(1)->m_instances.count, 0);

    // Now persistent itself, it is carried on into a fresh copy of "away" without a second Create.
    Command_RoomGoto(1);
    Run_HandleRoomRequest();
    // Object 0 gives it persistence. "away" is not persistent and places an instance with the same
    // id each time it is entered, yet just one remains and no Create is logged.
    EXPECT_EQ(Seen(), (Kinds{kRoomStart}));
    EXPECT_EQ(GetInstanceFromID(100003), local);
    EXPECT_EQ(g_pCurrentRoom->m_active.count, 1);
}

TEST_F(FrameLoopTest, GameEndKeepsTheFirstCodeAndEndsTheLoop)
{
    LoadGame(R"({"rooms": [{"name": "r"}], "header": {"room_order": [0]}})", {}, R"(
.code ender
    pushi.e 3
    conv.i.v
    call.i game_end, 1
    popz.v
    call.i game_end, 0
    popz.v
)");
    Run_StartGame();
    g_GameExitCode = 0;
    // Set by hand, since no main loop runs here; otherwise there would be nothing to see cleared.
    g_MainLoopRunning = 1;
    CCode code(0, 0);
    Run_ExecuteCode(AsInstance(g_pGlobalObject), &code);
    // The code ends the game twice, first with 3 and then without a code. The second call must not
    // put its default over the 3.
    EXPECT_EQ(g_GameExitCode, 3);
    EXPECT_EQ(g_PendingRoom, ROOM_REQUEST_END);
    // True tells the main loop to stop, in contrast to the room changes above.
    EXPECT_TRUE(Run_HandleRoomRequest());
    EXPECT_EQ(g_MainLoopRunning, 0);
    g_GameExitCode = 0;
}

TEST_F(FrameLoopTest, RoomNextAndPreviousRefuseTheEndsOfTheOrder)
{
    LoadGame(R"({"rooms": [{"name": "a"}, {"name": "b"}], "header": {"room_order": [0, 1]}})", {}, R"(
.code probe
    pushi.e 1
    conv.i.v
    call.i room_next, 1
    pop.v.v global.next_of_last
    pushi.e 0
    conv.i.v
    call.i room_previous, 1
    pop.v.v global.previous_of_first
    pushi.e 0
    conv.i.v
    call.i room_next, 1
    pop.v.v global.next_of_first
    pushi.e 9
    conv.i.v
    call.i room_next, 1
    pop.v.v global.next_of_missing
)");
    Run_StartGame();
    CCode code(0, 0);
    Run_ExecuteCode(AsInstance(g_pGlobalObject), &code);
    // The first pair spells out its type because the type of the list is deduced from it; the
    // braces that follow are converted to it. Room 9 does not exist and gives -1, just like the
    // ends of the order.
    for (auto [name, expected] : {std::pair{"next_of_last", -1.0}, {"previous_of_first", -1.0},
                                  {"next_of_first", 1.0}, {"next_of_missing", -1.0}}) {
        EXPECT_EQ(RValue_ToReal(FindOwnCell(g_pGlobalObject, Variable_Lookup(name))), expected) << name;
    }
}

namespace {

// Calls the getter directly, with no instance and index 0, so it suits variables that belong to
// the game and not to an instance.
double ReadVariable(const char* name)
{
    RValue out;
    RValue_SetUndefined(&out);
    const int id = FindBuiltinVariable(name);
    EXPECT_GE(id, 0) << name;
    EXPECT_TRUE(g_BuiltinVariables[id].getter(nullptr, 0, &out)) << name;
    return RValue_ToReal(&out);
}

// Returns what the setter reports; false means that the value was refused. The name must be a
// built-in variable that can be written, as it is not checked here.
bool WriteVariable(const char* name, double value)
{
    RValue in;
    RValue_SetReal(&in, value);
    return g_BuiltinVariables[FindBuiltinVariable(name)].setter(nullptr, 0, &in);
}

} // namespace

TEST_F(FrameLoopTest, RoomAndGameVariablesReadTheRunningGame)
{
    LoadGame(R"({"objects": [{"name": "o", "events": [{"type": 7, "subtype": 6, "code": "log_nl"}]}],
                 "rooms": [{"name": "a", "width": 320, "height": 200, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]},
                           {"name": "b"}],
                 "header": {"room_order": [1, 0]}})", {"log_nl"});
    EXPECT_EQ(ReadVariable("room_width"), -1.0); // no room yet
    Run_StartGame();
    // The order is [1, 0], the reverse of the indexes, so a variable that returned a place in the
    // order instead of a room index would fail here.
    EXPECT_EQ(ReadVariable("room"), 1.0);
    EXPECT_EQ(ReadVariable("room_first"), 1.0);
    EXPECT_EQ(ReadVariable("room_last"), 0.0);
    // Writing "room" only makes a request; the room changes when the request is handled on the
    // next line.
    WriteVariable("room", 0);
    Run_HandleRoomRequest();
    EXPECT_EQ(ReadVariable("room_width"), 320.0);
    EXPECT_EQ(ReadVariable("room_height"), 200.0);

    g_SuppressErrors = true;
    const double speed = ReadVariable("room_speed");
    // 0.4 is too low for a room speed: the setter returns false and the old speed stays.
    EXPECT_FALSE(WriteVariable("room_speed", 0.4));
    EXPECT_EQ(ReadVariable("room_speed"), speed);

    Seen();
    WriteVariable("lives", 2);
    // The event comes from the drop from 2 to 0; setting 2 logs nothing. It needs the instance in
    // room "a", which is why the room is changed first.
    WriteVariable("lives", 0);
    EXPECT_EQ(Seen(), (Kinds{{7, 6}}));
}

TEST_F(FrameLoopTest, InstanceDestroyRunsDestroyOrOnlyCleanUpAndCountsSeeTheDead)
{
    LoadGame(R"({"objects": [{"name": "o", "events": [{"type": 1, "subtype": 0, "code": "log_de"},
                                                       {"type": 12, "subtype": 0, "code": "log_cu"}]}],
                 "rooms": [{"name": "a", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001},
                                                       {"x": 0, "y": 0, "object": 0, "id": 100002}]}],
                 "header": {"room_order": [0]}})", {"log_de", "log_cu"}, R"(
.code probe
    pushi.e 0
    conv.i.v
    call.i instance_number, 1
    pop.v.v global.before
    push.i 100001
    conv.i.v
    call.i instance_destroy, 1
    popz.v
    pushi.e 0
    conv.b.v
    push.i 100002
    conv.i.v
    call.i instance_destroy, 2
    popz.v
    push.i 100002
    conv.i.v
    call.i instance_exists, 1
    pop.v.v global.exists_after
    pushi.e 0
    conv.i.v
    call.i instance_number, 1
    pop.v.v global.after
    pushi.e 5
    conv.i.v
    call.i instance_id_get, 1
    pop.v.v global.beyond
)");
    Run_StartGame();
    Seen();
    CCode code(0, 0);
    Run_ExecuteCode(AsInstance(g_pGlobalObject), &code);
    // 100001 is destroyed in the normal way and runs Destroy, then Clean Up. For 100002 the code
    // passes 0 as the second argument, which leaves out Destroy but not Clean Up.
    EXPECT_EQ(Seen(), (Kinds{{1, 0}, {12, 0}, {12, 0}}));
    auto global = [](const char* name) { return RValue_ToReal(FindOwnCell(g_pGlobalObject, Variable_Lookup(name))); };
    EXPECT_EQ(global("before"), 2.0);
    EXPECT_EQ(global("exists_after"), 0.0);
    // Both instances stop counting at once, while the code that destroyed them is still running.
    // "before" is 2, so the count falls from 2 to 0 within one piece of code.
    EXPECT_EQ(global("after"), 0.0);
    // Index 5 is past the last instance and gives -4, the value for no instance.
    EXPECT_EQ(global("beyond"), -4.0);
}
