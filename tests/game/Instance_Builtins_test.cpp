// The instance built-ins that find, create, change, activate and deactivate instances, on games
// that the builder writes and the frame loop runs.
#include "core/Runner_State.h"
#include "Instance_Fixture.h"

#include "data/Function_DS_Routines.h"
#include "data/Support_Data_Structures.h"
#include "game/Instance_Activation.h"
#include "game/Run_Loop.h"
#include "game/Rollback_State.h"
#include "shell/Runner.h"

#include <cmath>
#include <initializer_list>
#include <set>

namespace {

RValue Number(double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

// Drives the built-ins directly between frames. What a built-in defers to the end of a stage
// therefore stays pending until a test calls Run_ProcessPending or runs a whole frame, and several
// tests check the state on both sides of that step.
class InstanceBuiltinTest : public InstanceTest {
protected:
    // Builds a game from the JSON and the assembly, loads it and starts its first room. A failed
    // ASSERT leaves only this method, not the calling test. Each name in logged gets a generated
    // code entry, appended to extra, that records the event it runs for.
    void LoadGame(const std::string& json, const std::vector<std::string>& logged = {}, const std::string& extra = "")
    {
        tools::GameDataBuilder game;
        std::string code = extra;
        for (const std::string& name : logged)
            code += LogCode(name);
        // The assembly goes in before the description, because the events in the JSON refer to its
        // code entries by name. A game without code still gets one entry.
        game.AddAssembly(code.empty() ? ".code nothing\n" : code);
        tools::LoadGameDescription(game, json);
        ASSERT_EQ(Load(game), "");
        g_FrameNumber = 0;
        Run_StartGame();
        // Drops what was recorded while the room started, so a test counts only the events that it
        // causes itself.
        SeenEvents().clear();
    }

    // Some tests call this and SetUp in the middle of their body to get a fresh runner for each
    // case, so the pair has to work repeatedly within one test.
    void TearDown() override
    {
        // A test can end with rollback still switched on, for example when an exception leaves it
        // early. The flag is global and would make later tests refuse changes to managed objects.
        g_RollbackActive = 0;
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        InstanceTest::TearDown();
    }

    // Calls the registered built-in of that name as compiled code would.
    static RValue Call(const char* name, CInstance* self, std::vector<RValue> args)
    {
        // EXPECT_TRUE reports an unknown name but does not stop the call, so the -1 and the check
        // below keep a failed lookup from indexing the function table.
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        RValue result;
        // Set before the call so that a routine which writes no result is seen as undefined. Real
        // turns that into NaN, and a comparison with any expected number then fails.
        RValue_SetUndefined(&result);
        if (id >= 0)
            g_BuiltinFunctions[id].m_routine(result, self, self, int(args.size()), args.data());
        return result;
    }

    static double Real(const char* name, CInstance* self, std::initializer_list<double> args)
    {
        std::vector<RValue> values;
        for (double d : args)
            values.push_back(Number(d));
        RValue result = Call(name, self, values);
        // No result reads as NaN, which equals nothing.
        return RValue_Kind(&result) == VALUE_UNDEFINED ? std::nan("") : RValue_ToReal(&result);
    }

    // Reports an unknown id but still returns the null pointer, so callers that use the result at
    // once must pass ids that exist in the loaded game.
    static CInstance* Inst(int32_t id)
    {
        CInstance* inst = GetInstanceFromID(id);
        EXPECT_NE(inst, nullptr) << id;
        return inst;
    }

    // A size x size mask with its origin at the top left.
    static void GiveSquare(CInstance* inst, int size)
    {
        // Each call makes a new sprite. The box's far edges are inclusive, so size 10 stores 9,
        // and an instance at x 50 covers 50 to 60. The frame count must not stay zero, as a sprite
        // without frames gives its instance no mask.
        const int32_t sprite = Sprite_AddEmpty();
        CSprite* data = Sprite_Data(sprite);
        data->width = data->height = size;
        data->bbox[2] = data->bbox[3] = float(size - 1);
        data->frameCount = 1;
        inst->SetSpriteIndex(sprite);
    }

    // Collects ids by the flag and not by the list. Until the stage ends, an instance just
    // deactivated is still in the active list with the flag set, and one just activated is still
    // in the deactivated list with the flag cleared, so both lists must be walked.
    static std::set<int32_t> Deactivated()
    {
        std::set<int32_t> ids;
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth)
            if (inst->m_instFlags & INST_DEACTIVATED)
                ids.insert(inst->i_id);
        for (CInstance* inst = g_pCurrentRoom->m_deactivated.head; inst; inst = inst->m_pNextDepth)
            if (inst->m_instFlags & INST_DEACTIVATED)
                ids.insert(inst->i_id);
        return ids;
    }

    static double Global(const char* name)
    {
        return RValue_ToReal(FindOwnCell(g_pGlobalObject, Variable_Lookup(name)));
    }
};

// Object 1 is a child of object 0; object 2 has no instances. 100001 and 100002 stand equally far
// from the origin, and so do 100003 and 100005 from (0, 25).
const char* kFamily = R"({
    "objects": [{"name": "a"}, {"name": "b", "parent": 0}, {"name": "c"}],
    "rooms": [{"name": "r", "instances": [
        {"x": 10, "y": 0, "object": 0, "id": 100001}, {"x": -10, "y": 0, "object": 0, "id": 100002},
        {"x": 30, "y": 0, "object": 1, "id": 100003}, {"x": 0, "y": 50, "object": 0, "id": 100004},
        {"x": -30, "y": 0, "object": 0, "id": 100005}]}],
    "header": {"room_order": [0], "last_instance_id": 100005}
})";

} // namespace

TEST_F(InstanceBuiltinTest, NearestAndFurthestMeasureFromPositionsAndGiveTiesToTheEarlierInstance)
{
    LoadGame(kFamily);
    struct Case
    {
        const char* name;
        double x, y, target, expected;
    };
    // From (0, 0) the distances are 10, 10, 30, 50 and 30 in id order, so 100001 wins the nearest
    // tie and 100004 is furthest. From (0, 25) the squared distances of 100003 and 100005 are both
    // 900 + 625 = 1525, against 625 for 100004, and the earlier of the two is returned.
    const Case cases[] = {
        {"instance_nearest", 0, 0, 0, 100001},  // tie with 100002
        {"instance_nearest", -9, 0, 0, 100002},
        {"instance_nearest", 31, 0, 0, 100003}, // a child's instance counts for its parent
        {"instance_nearest", 31, 0, 1, 100003},
        {"instance_nearest", 0, 0, -3, 100001},
        {"instance_nearest", 0, 0, 2, -4},      // no instance
        {"instance_nearest", 0, 0, 100001, -4}, // an id is no target here
        {"instance_nearest", 0, 0, -1, -4},
        {"instance_furthest", 0, 0, 0, 100004},
        {"instance_furthest", 0, 25, 0, 100003}, // tie with 100005
        {"instance_furthest", 0, 0, 1, 100003},
        {"instance_furthest", 0, 0, 2, -4},
    };
    CInstance* self = Inst(100001);
    for (const Case& c : cases)
        EXPECT_EQ(Real(c.name, self, {c.x, c.y, c.target}), c.expected) << c.name << " " << c.x << "," << c.y;

    // A deactivated instance is not a candidate.
    Real("instance_deactivate_object", self, {100004});
    // No stage has ended since the deactivation, so the search must already skip the flagged
    // instance. That leaves 100003 and 100005 tied at distance 30.
    EXPECT_EQ(Real("instance_furthest", self, {0, 0, 0}), 100003);
}

TEST_F(InstanceBuiltinTest, InstanceFindCountsQualifyingInstancesInIteratorOrder)
{
    LoadGame(kFamily);
    CInstance* self = Inst(100001);
    // Each row is target, index and expected id. Indexes start at 0 and count instances of child
    // objects too, which is why index 2 of object 0 is 100003. Unlike instance_nearest, this
    // built-in accepts -1 for the caller and an instance id as targets. An index outside the range
    // gives -4.
    const double cases[][3] = {
        {0, 0, 100001}, {0, 1, 100002}, {0, 2, 100003}, {0, 4, 100005}, {0, 5, -4}, {0, -1, -4},
        {1, 0, 100003}, {1, 1, -4},     {2, 0, -4},     {-3, 0, 100001}, {-1, 0, 100001}, {100004, 0, 100004},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real("instance_find", self, {c[0], c[1]}), c[2]) << c[0] << " #" << c[1];

    Real("instance_deactivate_object", self, {100002});
    Real("instance_destroy", self, {100003});
    // With 100002 deactivated and 100003 destroyed, object 0 is left with 100001, 100004 and
    // 100005, so index 1 moves on to 100004. Object 1 had only 100003 and now finds nothing. Both
    // changes count at once, before any pending work is processed.
    EXPECT_EQ(Real("instance_find", self, {0, 1}), 100004);
    EXPECT_EQ(Real("instance_find", self, {1, 0}), -4);
}

TEST_F(InstanceBuiltinTest, ActivationChangesTheEventPassesAtOnceAndTheListsWhenTheStageEnds)
{
    // The switch's Step deactivates the watched object when it has a live instance and
    // activates it otherwise, and records instance_number right after.
    LoadGame(R"({
        "objects": [{"name": "switch", "events": [{"type": 3, "subtype": 0, "code": "toggle"}]},
                    {"name": "watched", "events": [{"type": 3, "subtype": 1, "code": "log_bs"},
                        {"type": 3, "subtype": 0, "code": "log_st"}, {"type": 3, "subtype": 2, "code": "log_es"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001},
                                              {"x": 0, "y": 0, "object": 1, "id": 100002}]}],
        "header": {"room_order": [0]}
    })", {"log_bs", "log_st", "log_es"}, R"(
.code toggle
    pushi.e 1
    conv.i.v
    call.i instance_number, 1
    pushi.e 0
    set.i.v >
    bf activate
    pushi.e 1
    conv.i.v
    call.i instance_deactivate_object, 1
    popz.v
    b record
activate:
    pushi.e 1
    conv.i.v
    call.i instance_activate_object, 1
    popz.v
record:
    pushi.e 1
    conv.i.v
    call.i instance_number, 1
    pop.v.v global.number
)");
    using Kinds = std::vector<std::pair<int32_t, int32_t>>;
    // Runs one frame and returns the type and subtype of each event recorded in it, in order.
    // Clearing the record keeps the events of one frame out of the next frame's result.
    auto frame = [] {
        Run_Frame();
        Run_HandleRoomRequest();
        Kinds kinds;
        for (const SeenEvent& e : SeenEvents())
            kinds.emplace_back(e.type, e.subtype);
        SeenEvents().clear();
        return kinds;
    };
    // Deactivated in Step: it misses its own Step and End Step of that frame.
    EXPECT_EQ(frame(), (Kinds{{3, 1}}));
    // The script read the count straight after deactivating, in the same Step, so the count drops
    // before the instance changes lists.
    EXPECT_EQ(Global("number"), 0.0);
    // By the end of the frame the instance has moved to the deactivated list. The lookup by id
    // still finds it there.
    EXPECT_EQ(g_pCurrentRoom->m_deactivated.head, Inst(100002));
    // Activated in Step: it rejoins the passes after the stage, so End Step runs.
    EXPECT_EQ(frame(), (Kinds{{3, 2}}));
    EXPECT_EQ(Global("number"), 1.0); // counted while it waits in the change list
    EXPECT_EQ(g_pCurrentRoom->m_deactivated.count, 0);
    // The instance is back in the ordinary passes, so it gets Begin Step first, and then the
    // switch's Step turns it off again exactly as in the first frame.
    EXPECT_EQ(frame(), (Kinds{{3, 1}}));
}

TEST_F(InstanceBuiltinTest, RegionDeactivationTakesTouchingBoxesAsInsideAndSparesTheCallerWhenAsked)
{
    // 10 x 10 boxes at x 0, 50 (its left edge on the region's right edge) and 100; a point
    // instance (no sprite) at (40, 40).
    const char* game = R"({
        "objects": [{"name": "o"}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 50, "y": 0, "object": 0, "id": 100002},
            {"x": 100, "y": 0, "object": 0, "id": 100003}, {"x": 40, "y": 40, "object": 0, "id": 100004}]}],
        "header": {"room_order": [0]}
    })";
    struct Case
    {
        bool inside, notMe;
        std::set<int32_t> deactivated;
    };
    // For the region 0 to 50 on both axes, 100001 lies inside, 100002 touches the edge at x 50 and
    // counts as inside, 100003 starts at x 100 and is outside, and the point instance at (40, 40)
    // is inside. The second row is therefore the exact complement of the first.
    const Case cases[] = {
        {true, false, {100001, 100002, 100004}},
        {false, false, {100003}},
        {true, true, {100002, 100004}}, // the caller is 100001
    };
    for (const Case& c : cases) {
        LoadGame(game);
        // 100004 is left without a sprite on purpose, so that it has no box and its position alone
        // must decide.
        for (int32_t id : {100001, 100002, 100003})
            GiveSquare(Inst(id), 10);
        Real("instance_deactivate_region", Inst(100001), {0, 0, 50, 50, double(c.inside), double(c.notMe)});
        EXPECT_EQ(Deactivated(), c.deactivated) << c.inside << c.notMe;
        // The count follows the flag immediately: three of the four deactivated leaves 1, although
        // no stage has ended and the lists have not been rebuilt.
        EXPECT_EQ(Real("instance_number", Inst(100001), {0}), 4.0 - double(c.deactivated.size()));
        // Each case loads the game anew, so the runner is taken down and set up again in between.
        // The SetUp after the last case is matched by the TearDown that the test framework calls
        // itself.
        TearDown();
        SetUp();
    }
}

TEST_F(InstanceBuiltinTest, RegionActivationJudgesInstancesWithoutSpriteByPosition)
{
    // Boxes as above; point instances at (60, 10) (outside, though a box there would touch) and
    // (50, 50) (on the corner).
    const char* game = R"({
        "objects": [{"name": "o"}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 50, "y": 0, "object": 0, "id": 100002},
            {"x": 100, "y": 0, "object": 0, "id": 100003}, {"x": 60, "y": 10, "object": 0, "id": 100004},
            {"x": 50, "y": 50, "object": 0, "id": 100005}]}],
        "header": {"room_order": [0]}
    })";
    for (bool inside : {true, false}) {
        LoadGame(game);
        for (int32_t id : {100001, 100002, 100003})
            GiveSquare(Inst(id), 10);
        // The 0 means that the caller is not spared, so all five instances go, including 100001.
        Real("instance_deactivate_all", Inst(100001), {0});
        Run_ProcessPending(); // a later stage: they now sit in the deactivated list
        ASSERT_EQ(g_pCurrentRoom->m_deactivated.count, 5);
        // Runs without a calling instance, since by now each instance in the room is deactivated.
        Real("instance_activate_region", nullptr, {0, 0, 50, 50, double(inside)});
        // Activating inside brings back the box at 0, the touching box at 50 and the point on the
        // corner. The point at x 60 stays off because it has no box that could reach back to 50.
        // Activating outside brings back precisely the other two.
        const std::set<int32_t> stillDeactivated =
            inside ? std::set<int32_t>{100003, 100004} : std::set<int32_t>{100001, 100002, 100005};
        EXPECT_EQ(Deactivated(), stillDeactivated) << inside;
        TearDown();
        SetUp();
    }
}

TEST_F(InstanceBuiltinTest, ActivateByTargetAndActivateAllBringBackOnlyWhatTheyName)
{
    LoadGame(kFamily);
    CInstance* self = Inst(100001);
    // The argument 1 spares the caller, so 100001 stays active and can go on acting as self below.
    Real("instance_deactivate_all", self, {1}); // not me
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{100002, 100003, 100004, 100005}));
    Run_ProcessPending();

    Real("instance_activate_object", self, {1}); // the child object only
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{100002, 100004, 100005}));
    Real("instance_activate_object", self, {100004});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{100002, 100005}));
    // Activated in this stage: counted though still in the deactivated list.
    EXPECT_EQ(Real("instance_number", self, {0}), 3);
    // At this point only 100002 and 100005 still carry the flag. The lists themselves change in
    // the Run_ProcessPending call that follows, which is why the counts are checked only after it.
    Real("instance_activate_all", self, {});
    EXPECT_TRUE(Deactivated().empty());
    Run_ProcessPending();
    EXPECT_EQ(g_pCurrentRoom->m_active.count, 5);
    EXPECT_EQ(g_pCurrentRoom->m_deactivated.count, 0);

    // An instance made after the active list was last built is seen by the next pass.
    Real("instance_deactivate_region", self, {-1000, -1000, 1, 1, 1, 0}); // builds it, changes nothing
    EXPECT_TRUE(Deactivated().empty());
    RValue made = Call("instance_create_depth", self, {Number(0), Number(0), Number(0), Number(2)});
    Real("instance_deactivate_all", self, {1});
    // A reference holds the instance id in the low 32 bits of v64, and the casts cut it out. The
    // flag shows that instance_deactivate_all reached the new instance even though the active list
    // had been built before it existed.
    EXPECT_TRUE(Inst(int32_t(uint32_t(uint64_t(made.v64))))->m_instFlags & INST_DEACTIVATED);
}

TEST_F(InstanceBuiltinTest, PositionAndPlaceQueriesAndTheirListForms)
{
    // Two overlapping squares of object a at x 0 and 5, one of object b at x 100.
    LoadGame(R"({
        "objects": [{"name": "a"}, {"name": "b"}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 5, "y": 0, "object": 0, "id": 100002},
            {"x": 100, "y": 0, "object": 1, "id": 100003}]}],
        "header": {"room_order": [0]}
    })");
    for (int32_t id : {100001, 100002, 100003})
        GiveSquare(Inst(id), 10);
    CInstance* b = Inst(100003);
    struct Case
    {
        const char* name;
        double x, y, target, expected;
    };
    // The squares of object 0 cover x 0 to 10 and 5 to 15. The caller is b at x 100, and
    // instance_place tests b's own box as if it stood at the given position: at x 3 it covers 3 to
    // 13 and meets both, so the first in list order is returned. At 9.6 the overlap 9.6 to 10
    // misses the centre at 9.5, while at 9.4 it includes it.
    const Case cases[] = {
        {"instance_position", 6, 5, 0, 100001}, // both contain it: list order
        {"instance_position", 12, 5, 0, 100002},
        {"instance_position", 10, 5, 100001, -4}, // the right edge is outside
        {"instance_position", 50, 50, -3, -4},
        {"instance_place", 3, 0, 0, 100001},
        {"instance_place", 200, 0, 0, -4},
        {"instance_place", 100, 0, -3, -4},      // self is never its own hit
        {"instance_place", 10, 0, 100001, -4},   // boxes touching along an edge
        {"instance_place", 9.6, 0, 100001, -4},  // the overlap covers no pixel centre
        {"instance_place", 9.4, 0, 100001, 100001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Real(c.name, b, {c.x, c.y, c.target}), c.expected) << c.name << " " << c.x << "," << c.y;
    EXPECT_EQ(b->i_x, 100.0f); // the place test puts self back
    // The box has to return along with the position, or later tests against b would use the place
    // it was tried at.
    EXPECT_EQ(b->i_bbox[0], 100.0f);

    // Copies the list out and empties it, so that each expectation sees the ids of a single query.
    auto ids = [](CDS_List* list) {
        std::vector<double> out;
        for (int32_t i = 0; i < list->Size(); ++i)
            out.push_back(RValue_ToReal(list->GetPtr(i)));
        list->Clear();
        return out;
    };
    const int32_t handle = int32_t(Real("ds_list_create", nullptr, {}));
    CDS_List* list = DsList_Get(handle);
    ASSERT_NE(list, nullptr);
    // Sorting measures to the instance's position, not to the middle of its box. From (7, 5),
    // 100002 at (5, 0) is about 5.4 away and 100001 at (0, 0) about 8.6, although the middle of
    // 100001's box is closer.
    EXPECT_EQ(Real("instance_position_list", b, {7, 5, 0, double(handle), 1}), 2);
    EXPECT_EQ(ids(list), (std::vector<double>{100002, 100001})); // nearest first
    EXPECT_EQ(Real("instance_position_list", b, {7, 5, 0, double(handle), 0}), 2);
    EXPECT_EQ(ids(list), (std::vector<double>{100001, 100002}));
    EXPECT_EQ(Real("instance_position_list", b, {7, 5, 0, double(handle)}), 2); // registered with 4
    EXPECT_EQ(ids(list), (std::vector<double>{100001, 100002}));
    // At x 8 the caller's box covers 8 to 18 and meets both squares. The target -3 would take in
    // the caller as well, but the count of 2 shows that it is left out. Measured from x 8, 100002
    // is 3 away and 100001 is 8.
    EXPECT_EQ(Real("instance_place_list", b, {8, 0, -3, double(handle), 1}), 2);
    EXPECT_EQ(ids(list), (std::vector<double>{100002, 100001}));

    // Lets the error report return instead of throwing, so the value handed back for a list that
    // does not exist can be examined.
    g_SuppressErrors = true;
    RValue missing = Call("instance_place_list", b, {Number(8), Number(0), Number(-3), Number(99), Number(1)});
    EXPECT_EQ(RValue_Kind(&missing), VALUE_UNDEFINED);
}

TEST_F(InstanceBuiltinTest, CreateDepthRunsPreCreateVariablesAndCreateAndReturnsAReference)
{
    // Create copies the struct's variable, so it must be in place before Create runs.
    LoadGame(R"({
        "objects": [{"name": "made", "events": [{"type": 14, "subtype": 0, "code": "log_pc"},
                                                {"type": 0, "subtype": 0, "code": "create"}]}],
        "rooms": [{"name": "r"}],
        "header": {"room_order": [0]}
    })", {"log_pc"}, R"(
.code create
    call.i test_log, 0
    popz.v
    push.v self.hp
    pop.v.v global.seen_hp
)");
    // The tests below take a reference apart: the low 32 bits are the instance id, and the high 32
    // bits are a fixed marker.
    auto lowWord = [](const RValue& v) { return int32_t(uint32_t(uint64_t(v.v64))); };
    auto highWord = [](const RValue& v) { return uint32_t(uint64_t(v.v64) >> 32); };

    RValue variables;
    RValue_NewStruct(&variables);
    RValue hp = Number(12);
    ASSERT_TRUE(WriteObjectVariable(variables.pObj, Variable_Lookup("hp"), ARRAY_INDEX_NONE, &hp));
    RValue made = Call("instance_create_depth", nullptr, {Number(4), Number(5), Number(-7), Number(0), variables});
    // The Create code copied hp into the global, so 12 proves that the struct's variables were
    // written before that event ran.
    EXPECT_EQ(Global("seen_hp"), 12.0);
    EXPECT_EQ(RValue_Kind(&made), VALUE_REF);
    EXPECT_EQ(highWord(made), 0x7ff80000u);
    CInstance* inst = GetInstanceFromID(lowWord(made));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->i_depth, -7.0f);
    EXPECT_EQ(inst->i_x, 4.0f);
    EXPECT_TRUE(inst->m_instFlags & INST_CREATED);
    // The order matters as well as the number: type 14 comes first, then Create, whose own code
    // calls test_log in addition to copying the variable.
    ASSERT_EQ(SeenEvents().size(), 2u);
    EXPECT_EQ(SeenEvents()[0].type, 14);
    EXPECT_EQ(SeenEvents()[1].type, 0);
    EXPECT_EQ(Real("instance_exists", nullptr, {double(lowWord(made))}), 1);
    SeenEvents().clear();

    // A 5th argument that is no struct is reported; when the report returns the instance is made.
    EXPECT_THROW(Call("instance_create_depth", nullptr, {Number(0), Number(0), Number(0), Number(0), Number(3)}),
                 ZqTQLException);
    // The count is still the one instance made above, so the call that threw left nothing behind
    // in the room.
    EXPECT_EQ(g_pCurrentRoom->m_active.count, 1);
    g_SuppressErrors = true;
    made = Call("instance_create_depth", nullptr, {Number(0), Number(0), Number(0), Number(0), Number(3)});
    EXPECT_NE(GetInstanceFromID(lowWord(made)), nullptr);

    struct Failure
    {
        const char* name;
        RValue layer;
        int32_t none;
    };
    RValue layerName;
    RValue_SetUndefined(&layerName);
    RValue_SetString(&layerName, "Instances");
    // The last column is the id expected in the low word. A missing object gives -1 from
    // instance_create_depth, while an unknown layer gives -4 from instance_create_layer, whether
    // it was named by number or by string.
    const Failure failures[] = {
        {"instance_create_depth", Number(0), -1}, // with object 9, which does not exist
        {"instance_create_layer", Number(12), -4},
        {"instance_create_layer", layerName, -4},
    };
    for (const Failure& f : failures) {
        // The layer calls use object 0, which exists, so that only the layer can be at fault.
        // Error reports are still suppressed from above, so the calls return a value, and even a
        // failure comes back as a reference.
        const double object = std::string(f.name) == "instance_create_depth" ? 9 : 0;
        RValue result = Call(f.name, nullptr, {Number(0), Number(0), f.layer, Number(object)});
        EXPECT_EQ(RValue_Kind(&result), VALUE_REF) << f.name;
        EXPECT_EQ(lowWord(result), f.none) << f.name;
    }
    RValue_Free(&layerName);
}

TEST_F(InstanceBuiltinTest, ChangeAndDestroyRefuseManagedObjectsWhileRollbackRestrictsThem)
{
    LoadGame(R"({
        "objects": [{"name": "m", "managed": true, "events": [{"type": 1, "subtype": 0, "code": "log_de"}]},
                    {"name": "plain"}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
        "header": {"room_order": [0]}
    })", {"log_de"});
    CInstance* inst = Inst(100001);
    g_RollbackActive = 1;
    EXPECT_THROW(Call("instance_change", inst, {Number(1), Number(0)}), ZqTQLException);
    EXPECT_THROW(Call("instance_destroy", inst, {}), ZqTQLException);
    // The refusal must come before any change: the object index is still the old one and the
    // instance is not marked dead.
    EXPECT_EQ(inst->i_objindex, 0);
    EXPECT_FALSE(inst->m_instFlags & INST_DEAD);

    g_RollbackActive = 0;
    Call("instance_change", inst, {Number(1), Number(1)});
    EXPECT_EQ(inst->i_objindex, 1);
    // Exactly one event also shows that the two refused calls ran no Destroy. The new object has
    // no events of its own to add.
    EXPECT_EQ(SeenEvents().size(), 1u); // Destroy of the old object ran
}

TEST_F(InstanceBuiltinTest, PositionDestroyAndChangeActOnlyOnMasksContainingThePoint)
{
    LoadGame(R"({
        "objects": [{"name": "o", "events": [{"type": 1, "subtype": 0, "code": "log_de"}]}, {"name": "p"}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 20, "y": 0, "object": 0, "id": 100002},
            {"x": 5, "y": 5, "object": 0, "id": 100003}]}],
        "header": {"room_order": [0]}
    })", {"log_de"});
    GiveSquare(Inst(100001), 10);
    GiveSquare(Inst(100002), 10);
    // 100003 has no sprite and no mask, so no point is inside it, not even its position.
    Real("position_change", nullptr, {25, 5, 1, 0});
    EXPECT_EQ(Inst(100002)->i_objindex, 1);
    // The point (5, 5) is inside the box of 100001 and is also the exact position of 100003, so
    // only the missing mask keeps 100003 alive.
    Real("position_destroy", nullptr, {5, 5});
    EXPECT_TRUE(Inst(100001)->m_instFlags & INST_DEAD);
    EXPECT_FALSE(Inst(100003)->m_instFlags & INST_DEAD);
    EXPECT_EQ(SeenEvents().size(), 1u);
}

TEST_F(InstanceBuiltinTest, AMethodBoundToAnInstanceAnswersItsId)
{
    LoadGame(R"({
        "objects": [{"name": "thing"}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100007}]}],
        "header": {"room_order": [0]}
    })", {}, ".code act\n    exit.i\n.script act act\n");
    CInstance* self = Inst(100007);
    ASSERT_NE(self, nullptr);
    // Filled in by hand so that the built-in receives the instance as an object and not as an id.
    // It merely points to an instance of the room, so only the method value is freed at the end.
    RValue instance;
    instance.kind = VALUE_OBJECT;
    instance.flags = 0;
    instance.pObj = self;
    RValue method = Call("method", self, {instance, Number(100000)});
    ASSERT_EQ(RValue_Kind(&method), VALUE_OBJECT);
    RValue bound = Call("method_get_self", self, {method});
    // The binding went in as an object but is answered as a plain number, the instance's id.
    EXPECT_EQ(RValue_Kind(&bound), VALUE_REAL);
    EXPECT_EQ(RValue_ToReal(&bound), 100007.0);
    RValue_Free(&method);
}
