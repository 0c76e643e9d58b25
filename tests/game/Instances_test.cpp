/*
 * Checks instances, objects and rooms against game data that is built in memory, loaded and,
 * except in the damaged-data test, started in a room. Test bytecode calls a native logger, so
 * dispatched events end up in SeenEvents() as type, subtype, event object and instance id. The
 * tests then drive the Command_ functions and compare that log, the type lists and the pending
 * room. The log only grows, so a test clears it between phases. Errors arrive as ZqTQLException
 * and are matched by a part of their text.
 */
#include "Instance_Fixture.h"

#include "Game_Data_Test_Util.h"

#include <functional>

namespace {

// An object's index is its place in the list given to AddObjects, and parent is such an index,
// with -1 for none. Each event is a type, a subtype and the name of the code it runs.
tools::ObjectDef Object(const std::string& name, int parent, std::vector<tools::ObjectEventDef> events = {})
{
    tools::ObjectDef o;
    o.name = name;
    o.parent = parent;
    o.events = std::move(events);
    return o;
}

// Tests that create their instances by command use a room without entries.
tools::RoomDef Room(const std::string& name, std::vector<tools::RoomInstanceDef> instances = {})
{
    tools::RoomDef r;
    r.name = name;
    r.instances = std::move(instances);
    return r;
}

} // namespace

TEST_F(InstanceTest, ChildRunsItsParentsCreateWithTheParentAsEventObject)
{
    tools::GameDataBuilder game;
    game.AddAssembly(LogCode("log"));
    // 0 grandparent G (Create, Destroy), 1 parent P (Create), 2 child C (Step only).
    AddObjects(game, {Object("G", -1, {{0, 0, "log"}, {1, 0, "log"}}), Object("P", 0, {{0, 0, "log"}}),
                      Object("C", 1, {{3, 0, "log"}})});
    AddRooms(game, {Room("r")});
    ASSERT_EQ(Load(game), "");
    StartRoom(0);

    // C has no Create of its own, so the search climbs to P and stops there: G's Create does not
    // run as well. The log names object 1 as event object while the instance stays the one of C.
    CInstance* c = Command_CreateInstance(2, 10, 20, 0, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(SeenEvents(), (std::vector<SeenEvent>{{EVENT_CREATE, 0, 1, c->i_id}}));
    EXPECT_NE(c->m_instFlags & INST_CREATED, 0u);
    SeenEvents().clear();
    // Neither C nor P handles Destroy, so this time the climb goes two levels up and the event
    // object is 0.
    Command_DestroyInstance(c);
    EXPECT_EQ(SeenEvents(), (std::vector<SeenEvent>{{EVENT_DESTROY, 0, 0, c->i_id}}));
    // Outside a dispatch there is no event object, and the previous value must come back when the
    // last handler returns.
    EXPECT_EQ(g_CurrentEventObject, -1);

    EXPECT_TRUE(ObjectIsAncestor(GetObjectTypeFromIndex(2), 0));
    // Ancestry is strict: an object is not its own ancestor.
    EXPECT_FALSE(ObjectIsAncestor(GetObjectTypeFromIndex(2), 2));
    EXPECT_EQ(FindObjectByName("P"), 1);
    EXPECT_EQ(FindObjectByName("p"), -1);
    EXPECT_STREQ(ObjectGetName(7), "<undefined>");
    // The internal object follows the loaded ones.
    EXPECT_EQ(g_InternalObjectIndex, 3);
    EXPECT_STREQ(ObjectGetName(3), "__ZqInternalObject__3");
}

TEST_F(InstanceTest, NestedDispatchFailsAtDepth33AndLeavesTheCounterAtZero)
{
    tools::GameDataBuilder game;
    // The code calls a native function that performs user event 0, type EVENT_OTHER with subtype
    // 10, which runs this same code again, so the nesting ends only at the limit.
    game.AddAssembly(".code recurse\n    call.i test_perform_user0, 0\n    popz.v\n");
    AddObjects(game, {Object("A", -1, {{EVENT_OTHER, 10, "recurse"}})});
    AddRooms(game, {Room("r")});
    ASSERT_EQ(Load(game), "");
    StartRoom(0);
    CInstance* a = Command_CreateInstance(0, 0, 0, 0, nullptr, nullptr);
    ASSERT_NE(a, nullptr);

    // The counter is a static that outlives a test, so it starts from 0 here.
    s_performCalls = 0;
    std::string message;
    try {
        PerformEventObject(a, a, 0, EVENT_OTHER, 10);
    } catch (const ZqTQLException& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
              std::string::npos)
        << message;
    // The test's own dispatch is level 1. Calls 1 to 31 open levels 2 to 32, and call 32 is
    // counted before its dispatch is refused.
    EXPECT_EQ(s_performCalls, 32); // 32 levels ran; the 33rd dispatch failed
    // The exception passes through 32 open levels, and each must undo its own step. A counter left
    // above 0 would make later dispatches reach the limit early.
    EXPECT_EQ(g_PerformEventDepth, 0);
    EXPECT_EQ(g_CurrentEventObject, -1);
}

TEST_F(InstanceTest, CreateChangeAndDestroyRunTheirEventsInOrder)
{
    tools::GameDataBuilder game;
    game.AddAssembly(LogCode("log"));
    // The order of this list has no bearing on the order in which events run: a change runs types
    // 1 and 12 on the old object, then 14 and 0 on the new one.
    const std::vector<tools::ObjectEventDef> all = {{14, 0, "log"}, {0, 0, "log"}, {1, 0, "log"}, {12, 0, "log"}};
    AddObjects(game, {Object("A", -1, all), Object("B", -1, all)});
    AddRooms(game, {Room("r")});
    ASSERT_EQ(Load(game), "");
    StartRoom(0);

    CInstance* a = Command_CreateInstance(0, 0, 0, 0, nullptr, nullptr);
    // A change keeps the instance and its id, so one copy serves all comparisons below.
    const int32_t id = a->i_id;
    EXPECT_EQ(SeenEvents(), (std::vector<SeenEvent>{{14, 0, 0, id}, {0, 0, 0, id}}));

    SeenEvents().clear();
    Command_ChangeInstance(a, 0, true); // its own object: nothing at all
    EXPECT_TRUE(SeenEvents().empty());
    Command_ChangeInstance(a, 1, true);
    EXPECT_EQ(SeenEvents(), (std::vector<SeenEvent>{{1, 0, 0, id}, {12, 0, 0, id}, {14, 0, 1, id}, {0, 0, 1, id}}));
    EXPECT_NE(a->m_instFlags & INST_OBJECT_CHANGE, 0u);
    ASSERT_EQ(g_ObjectChangeList.size(), 1u);
    // Until applied, the instance sits in its old type's lists and counts once.
    EXPECT_EQ(GetObjectTypeFromIndex(0)->m_instances.count, 1);
    // Counting already goes by the new object, though the type lists still hold the instance under
    // the old one. Code that walks the lists before the change is applied has to allow for that.
    EXPECT_EQ(Command_InstanceNumber(1), 1);
    EXPECT_EQ(Command_InstanceNumber(0), 0);
    // This is the step that moves the instance between the type lists.
    a->ApplyObjectChange();
    EXPECT_EQ(GetObjectTypeFromIndex(0)->m_instances.count, 0);
    EXPECT_EQ(GetObjectTypeFromIndex(1)->m_instances.count, 1);

    SeenEvents().clear();
    Command_DestroyInstance(a);
    Command_DestroyInstance(a); // once only
    EXPECT_EQ(SeenEvents(), (std::vector<SeenEvent>{{1, 0, 1, id}, {12, 0, 1, id}}));
    EXPECT_NE(a->m_instFlags & INST_DEAD, 0u);
    // The number -3 stands for all instances, and a dead one no longer counts even though it has
    // not been swept yet.
    EXPECT_EQ(Command_InstanceNumber(-3), 0);

    // Destruction begun: a change runs only Pre-Create and Create.
    SeenEvents().clear();
    // Clearing the flag lets the change go ahead. Types 1 and 12 still do not run again, so the
    // fact that they have run is remembered apart from INST_DEAD.
    a->m_instFlags &= ~INST_DEAD;
    Command_ChangeInstance(a, 0, true);
    EXPECT_EQ(SeenEvents(), (std::vector<SeenEvent>{{14, 0, 0, id}, {0, 0, 0, id}}));

    // With INST_DEAD cleared above, the instance is not due for removal here and can be used for
    // the failing change below.
    g_pCurrentRoom->RemoveDeadInstances();
    std::string error;
    try {
        Command_ChangeInstance(a, 9, true);
    } catch (const ZqTQLException& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Asking to change into non-existing object: 9"), std::string::npos) << error;
    // The variable still holds the first message, but the two texts differ, so it cannot pass for
    // the second if nothing is raised.
    try {
        Command_CreateInstance(9, 0, 0, 0, nullptr, nullptr);
    } catch (const ZqTQLException& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Creating instance for non-existing object: 9"), std::string::npos) << error;
}

TEST_F(InstanceTest, WithOverAnObjectVisitsItsDescendantsAndNewIdsFollowTheData)
{
    tools::GameDataBuilder game;
    // New ids continue from the number stored in the data: after 100010 the first created instance
    // gets 100011.
    game.Header().lastInstanceId = 100010;
    // Loops over the instances of object 0: pushenv makes each one self in turn, the body logs it,
    // and popenv goes back to body while any are left.
    game.AddAssembly(R"(
.code visit
    pushi.e 0
    pushenv end
body:
    call.i test_log, 0
    popz.v
end:
    popenv body
)");
    // None of these objects has a Create event, so the log is still empty when the first loop
    // runs.
    AddObjects(game, {Object("P", -1, {{EVENT_OTHER, 10, "visit"}}), Object("C", 0), Object("Other", -1)});
    AddRooms(game, {Room("r")});
    ASSERT_EQ(Load(game), "");
    StartRoom(0);

    CInstance* p = Command_CreateInstance(0, 0, 0, 0, nullptr, nullptr);
    CInstance* c1 = Command_CreateInstance(1, 0, 0, 0, nullptr, nullptr);
    CInstance* other = Command_CreateInstance(2, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(p->i_id, 100011);
    EXPECT_EQ(c1->i_id, 100012);

    // Two instances: in gathering order.
    PerformEventObject(other, other, 0, EVENT_OTHER, 10);
    ASSERT_EQ(SeenEvents().size(), 2u);
    EXPECT_EQ(SeenEvents()[0].id, p->i_id);
    EXPECT_EQ(SeenEvents()[1].id, c1->i_id);

    // Three: the block runs from the last gathered to the first.
    CInstance* c2 = Command_CreateInstance(1, 0, 0, 0, nullptr, nullptr);
    SeenEvents().clear();
    PerformEventObject(other, other, 0, EVENT_OTHER, 10);
    ASSERT_EQ(SeenEvents().size(), 3u);
    EXPECT_EQ(SeenEvents()[0].id, c2->i_id);
    EXPECT_EQ(SeenEvents()[1].id, c1->i_id);
    EXPECT_EQ(SeenEvents()[2].id, p->i_id);

    // Counting by object includes descendants: p, c1 and c2 make 3 for the parent and 2 for the
    // child. An instance id counts as 1.
    EXPECT_EQ(Command_InstanceNumber(0), 3);
    EXPECT_EQ(Command_InstanceNumber(1), 2);
    EXPECT_EQ(Command_InstanceNumber(c1->i_id), 1);
    // The nearest search answers for objects; given an instance id it finds nothing.
    EXPECT_EQ(Command_InstanceNearest(0, 0, c1->i_id), nullptr);
    // From (0, 0) c2 is 5 away and the other two are 1 away, which sets up the tie.
    c2->SetPosition(5, 0);
    c1->SetPosition(1, 0);
    p->SetPosition(1, 0);
    EXPECT_EQ(Command_InstanceNearest(0, 0, 0), p); // tie: the earlier in list order
    EXPECT_EQ(Command_InstanceFurthest(0, 0, 0), c2);
}

TEST_F(InstanceTest, RoomCopyMakesEntriesInOrderSkippingNegativeObjectsAndCarriedIds)
{
    tools::GameDataBuilder game;
    AddObjects(game, {Object("A", -1), Object("B", -1)});
    // The four entries cover a normal one, one with a negative object, another normal one, and one
    // whose id is about to be listed as carried.
    tools::RoomInstanceDef e1{.x = 10, .y = 20, .object = 1, .id = 100003};
    tools::RoomInstanceDef e2{.x = 0, .y = 0, .object = -1, .id = 100004};
    tools::RoomInstanceDef e3{.x = 30, .y = 40, .object = 0, .id = 100005};
    tools::RoomInstanceDef e4{.x = 0, .y = 0, .object = 0, .id = 100006};
    AddRooms(game, {Room("first"), Room("second", {e1, e2, e3, e4})});
    // Play order is the reverse of index order, so room 1 is first and room 0 last. Next and
    // previous follow this list and give -1 past either end.
    game.Header().roomOrder = {1, 0};
    ASSERT_EQ(Load(game), "");
    EXPECT_EQ(Room_Number(), 2);
    EXPECT_STREQ(Room_Name(1), "second");
    EXPECT_STREQ(Room_Name(5), "<undefined>");
    EXPECT_EQ(Room_FindByName("Second"), -1);
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Next(1), 0);
    EXPECT_EQ(Room_Next(0), -1);
    EXPECT_EQ(Room_Previous(1), -1);

    // Must be set before the room starts, since the entries are turned into instances during that
    // start. No instance with this id exists here, so the failed lookup below shows that the entry
    // was skipped.
    g_CarriedInstances = {100006};
    CRoom* room = StartRoom(1);
    EXPECT_EQ(room->m_createdIds, (std::vector<int32_t>{100003, 100005}));
    ASSERT_EQ(room->m_active.count, 2);
    CInstance* first = GetInstanceFromID(100003);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->i_objindex, 1);
    EXPECT_FLOAT_EQ(first->i_x, 10.0f);
    EXPECT_EQ(GetInstanceFromID(100006), nullptr);
    // Object 0 has two usable entries, but the one with id 100006 was passed over, so one remains.
    EXPECT_EQ(GetObjectTypeFromIndex(0)->m_inclusiveInstances.count, 1);
    // Creation events wait for room start: none has run.
    EXPECT_EQ(first->m_instFlags & INST_CREATED, 0u);
}

TEST_F(InstanceTest, DamagedObjectAndRoomChunksFailTheLoad)
{
    // One case: build describes the game, damage alters bytes of the finished image, and message
    // is part of the error expected from the load.
    struct Case
    {
        const char* what;
        std::function<void(tools::GameDataBuilder&)> build;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The objects name each other as parent. The builder writes this as asked, so the case needs
    // no damage afterwards.
    auto twoObjects = [](tools::GameDataBuilder& g) {
        AddObjects(g, {Object("A", 1), Object("B", 0)});
    };
    auto oneObject = [](tools::GameDataBuilder& g) { AddObjects(g, {Object("A", -1)}); };
    auto oneRoom = [](tools::GameDataBuilder& g) {
        AddRooms(g, {Room("r", {tools::RoomInstanceDef{.object = 0, .id = 100001}})});
    };
    const Case cases[] = {
        {"parent cycle", twoObjects, [](std::vector<uint8_t>&) {}, "is its own ancestor"},
        {"object count", oneObject,
         [](std::vector<uint8_t>& image) {
             const size_t objt = ChunkPayload(image, "OBJT");
             // The list's first word is its count. At 4 bytes an entry this count needs 4 GiB,
             // which wraps to 0 in 32 bits, so a size check done in 32-bit arithmetic would let it
             // through.
             WriteU32LE(&image[objt], 0x40000000u);
         },
         "object list"},
        {"event type list count", oneObject,
         [](std::vector<uint8_t>& image) {
             const size_t objt = ChunkPayload(image, "OBJT");
             // After the count come the records' offsets, measured from the start of the image.
             // The first object's event type count sits 84 bytes into its record.
             const uint32_t record = ReadU32LE(&image[objt + 4]);
             WriteU32LE(&image[record + 84], 0x10000000u);
         },
         "object event type list"},
        {"room instance count", oneRoom,
         [](std::vector<uint8_t>& image) {
             const size_t room = ChunkPayload(image, "ROOM");
             const uint32_t entry = ReadU32LE(&image[room + 4]);
             const uint32_t list = ReadU32LE(&image[entry + 48]);
             // The largest positive 32-bit signed value, so a test for a negative count would not
             // catch it.
             WriteU32LE(&image[list], 0x7fffffffu);
         },
         "room instance list"},
        {"room entry offset", oneRoom,
         [](std::vector<uint8_t>& image) {
             const size_t room = ChunkPayload(image, "ROOM");
             // The entry begins inside the image but has just 8 bytes left, less than the record
             // needs: its instance list offset alone lies at byte 48.
             WriteU32LE(&image[room + 4], uint32_t(image.size() - 8));
         },
         "room entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tools::GameDataBuilder game;
        c.build(game);
        // Built and loaded by hand instead of through Load, because the damage has to happen
        // between the two steps.
        m_image = game.Build();
        c.damage(m_image);
        Function_Clear();
        InitBuiltinVariables();
        std::string error;
        try {
            LoadChunkHeaders(m_image.data(), m_image.size());
            ProcessChunks(m_image.data(), m_image.size());
        } catch (const ZqTQLException& e) {
            error = e.what();
        }
        // If nothing is raised the text stays empty and the search fails, so a load that accepts
        // the damage fails the case.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A load that stopped midway may have filled some of the tables, so they are emptied
        // before the next case.
        Room_Init();
        FreeObjectTypes();
        Code_FreeRoomTable();
        Script_Free();
    }
}

TEST_F(InstanceTest, RoomRequestsRaiseBeforeChangingAnything)
{
    tools::GameDataBuilder game;
    AddRooms(game, {Room("a"), Room("b")});
    game.Header().roomOrder = {0, 1};
    ASSERT_EQ(Load(game), "");
    // Room 1 is last in the order, so going to the next room must fail while going to the previous
    // one works.
    StartRoom(1);

    std::string error;
    try {
        Command_RoomGoto(7);
    } catch (const ZqTQLException& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Unexisting room number: 7"), std::string::npos) << error;
    // The value -1 means no room change is pending, so the error came before the request was
    // stored.
    EXPECT_EQ(g_PendingRoom, -1);
    try {
        Command_RoomGotoNext();
    } catch (const ZqTQLException& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Moving to next room after the last room."), std::string::npos) << error;
    EXPECT_EQ(g_PendingRoom, -1);

    Command_RoomGotoPrevious();
    EXPECT_EQ(g_PendingRoom, 0);

    g_SuppressErrors = true;
    // The step before left a valid request of 0, so it is reset to make the new value stand out.
    // With errors suppressed the same call returns normally and stores -400, not the bad room
    // number.
    g_PendingRoom = -1;
    Command_RoomGoto(7);
    EXPECT_EQ(g_PendingRoom, -400);
    g_SuppressErrors = false;

    Command_EndGame();
    EXPECT_EQ(g_PendingRoom, -100);
    // Room 0 exists, so the request is refused only because the end of the game is already
    // pending.
    Command_RoomGoto(0); // the game is ending: diagnostics only
    EXPECT_EQ(g_PendingRoom, -100);
}
