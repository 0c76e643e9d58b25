// Whole-instance copies, the instance record of saved games, room copies of live instances, the
// shared instance prototype and the room table's release at shutdown.
#include "Instance_Fixture.h"

#include "data/Buffer_Class.h"
#include "room/Room_Views.h"
#include "support/Script_Objects.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Value_Text.h"

#include <cstdlib>
#include <cstring>

namespace {

// Wraps the instance in an object value filled in by hand and gives what the value printer makes
// of it: variables in the order they were made, or "{  }" for an instance without any.
std::string InstanceText(CInstance* inst)
{
    RValue v;
    v.pObj = AsObject(inst);
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return ValueText(&v);
}

// A missing variable reads as -999, a number no test stores, so a lost variable shows as a failed
// comparison and not as a null read.
double NumberVariable(CInstance* inst, const char* name)
{
    RValue* cell = AsObject(inst)->FindVarByName(name);
    return cell ? RValue_ToReal(cell) : -999.0;
}

std::string TextVariable(CInstance* inst, const char* name)
{
    RValue* cell = AsObject(inst)->FindVarByName(name);
    const char* text = cell ? RValue_GetString(cell) : nullptr;
    return text ? text : "<none>";
}

// Makes the variable if it is not there. The old value is not released first, unlike in SetText,
// so callers use it on new variables or on ones that hold a number.
void SetNumber(CInstance* inst, const char* name, double value)
{
    RValue_SetReal(AsObject(inst)->GetOrCreateVarByName(name), value);
}

// The old value is released before the new text goes in, because a test overwrites "hero" with
// "other" in the same cell.
void SetText(CInstance* inst, const char* name, const char* text)
{
    RValue* cell = AsObject(inst)->GetOrCreateVarByName(name);
    RValue_Free(cell);
    RValue_SetString(cell, text);
}

// Number of instances the object type lists as its own.
int32_t Listed(int32_t objectIndex)
{
    return GetObjectTypeFromIndex(objectIndex)->m_instances.count;
}

// An instance in mid-flight: moved, turned, with alarms, variables, a path and a layer.
void GiveState(CInstance* inst)
{
    // ExpectSameState repeats some of these values as literals (hp, tag, the path and timeline
    // numbers, the layer), so a change here needs the same change there.
    inst->i_x = 12.5f;
    inst->i_y = -3.0f;
    inst->i_xprevious = 11.0f;
    inst->i_imageindex = 2.0f;
    inst->i_imagescalex = 2.0f;
    inst->i_imageangle = 45.0f;
    inst->i_imageblend = 0x123456;
    inst->i_depth = -7.0f;
    // Speed goes through its setter so that the horizontal part is worked out too; ExpectSameState
    // compares both.
    inst->SetSpeed(4.0f);
    inst->i_gravity = 0.5f;
    inst->SetAlarm(3, 9);
    // 11 is the last of the twelve alarms, so a copy that stops one short is noticed.
    inst->SetAlarm(11, 1);
    SetNumber(inst, "hp", 5.0);
    SetText(inst, "tag", "hero");
    // PathState() yields a block to write to, while the m_pPathState field may be null on an
    // instance that has no path.
    PathTimelineState* s = inst->PathState();
    s->pathIndex = 2;
    s->pathPosition = 0.25f;
    s->pathSpeed = 3.0f;
    s->pathXOffset = 30.0f;
    s->timelineIndex = 4;
    s->timelinePosition = 6.0f;
    inst->m_layerId = 7;
}

// Holds for a source that went through GiveState. The id, the instance flags and the path offsets
// are left to the callers, because CopyFrom and Deserialise treat them differently.
void ExpectSameState(CInstance* copy, CInstance* source)
{
    EXPECT_EQ(copy->i_objindex, source->i_objindex);
    EXPECT_EQ(copy->m_pObject, source->m_pObject);
    EXPECT_EQ(copy->i_x, source->i_x);
    EXPECT_EQ(copy->i_y, source->i_y);
    EXPECT_EQ(copy->i_xprevious, source->i_xprevious);
    EXPECT_EQ(copy->i_imageindex, source->i_imageindex);
    EXPECT_EQ(copy->i_imagescalex, source->i_imagescalex);
    EXPECT_EQ(copy->i_imageangle, source->i_imageangle);
    EXPECT_EQ(copy->i_imageblend, source->i_imageblend);
    EXPECT_EQ(copy->i_depth, source->i_depth);
    EXPECT_EQ(copy->i_speed, source->i_speed);
    EXPECT_EQ(copy->i_hspeed, source->i_hspeed);
    EXPECT_EQ(copy->i_gravity, source->i_gravity);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(copy->GetAlarm(i), source->GetAlarm(i)) << i;
    EXPECT_EQ(NumberVariable(copy, "hp"), 5.0);
    EXPECT_EQ(TextVariable(copy, "tag"), "hero");
    // A fatal check, since the lines after it read through the pointer.
    ASSERT_NE(copy->m_pPathState, nullptr);
    EXPECT_EQ(copy->m_pPathState->pathIndex, 2);
    EXPECT_EQ(copy->m_pPathState->pathPosition, 0.25f);
    EXPECT_EQ(copy->m_pPathState->pathSpeed, 3.0f);
    EXPECT_EQ(copy->m_pPathState->timelineIndex, 4);
    EXPECT_EQ(copy->m_pPathState->timelinePosition, 6.0f);
    EXPECT_EQ(copy->m_layerId, 7);
}

// Loads one room and two object types, "a" as index 0 and "b" as index 1, and owns the instances
// that tests make outside the room.
class InstanceCopyTest : public InstanceTest {
protected:
    // Takes the room's instances as a JSON array, which is pasted into the game description. The
    // code entry "made" is there for instances that name it as their creation code.
    void LoadRoom(const char* instancesJson)
    {
        tools::GameDataBuilder game;
        game.AddAssembly(".code made\n    pushi.e 1\n    popz.i\n");
        tools::LoadGameDescription(game, std::string(R"({"objects": [{"name": "a"}, {"name": "b"}],
            "rooms": [{"name": "r", "instances": )") + instancesJson + R"(}], "header": {"room_order": [0]}})");
        ASSERT_EQ(Load(game), "");
        m_room = StartRoom(0);
    }

    void TearDown() override
    {
        // Loose instances go before the base class frees the object types, because a copy made
        // with the list flag stands in the instance list of its type. No room holds them, so they
        // are released here.
        for (CInstance* inst : m_loose)
            inst->Free(false);
        InstanceTest::TearDown();
    }

    // An instance outside every room, released by the test.
    CInstance* Loose(int32_t objectIndex)
    {
        m_loose.push_back(NewInstanceObject(0.0f, 0.0f, 0, objectIndex, false));
        return m_loose.back();
    }

    // The runtime room, which StartRoom also makes the current one. A test that deletes it has to
    // put another room in g_pCurrentRoom first.
    CRoom* m_room = nullptr;
    std::vector<CInstance*> m_loose;
};

} // namespace

TEST_F(InstanceCopyTest, CopyTakesTheWholeStateWithVariablesOfItsOwn)
{
    LoadRoom(R"([{"x": 1, "y": 2, "object": 0, "id": 100001}])");
    CInstance* source = GetInstanceFromID(100001);
    ASSERT_NE(source, nullptr);
    GiveState(source);
    // Made as object 1 while the source is object 0, so the checks show that the object type comes
    // from the source too.
    CInstance* copy = Loose(1);
    copy->CopyFrom(source, true);
    ExpectSameState(copy, source);
    // The copy has the source's id until its caller gives it one; the offsets are the path's own.
    EXPECT_EQ(copy->i_id, 100001);
    EXPECT_EQ(copy->m_pPathState->pathXOffset, 0.0f);
    EXPECT_EQ(copy->m_instFlags, source->m_instFlags);
    // Two are the source and its copy. Object 1 lists none although the copy was made with that
    // index: joining goes by the type taken from the source.
    EXPECT_EQ(Listed(0), 2);
    EXPECT_EQ(Listed(1), 0);
    // Variables are cells of the copy's own: changing one leaves the source as it was.
    SetNumber(copy, "hp", 1.0);
    // Text is tried as well as a number, since a string shared between two cells could pass the
    // number check alone.
    SetText(copy, "tag", "other");
    EXPECT_EQ(NumberVariable(source, "hp"), 5.0);
    EXPECT_EQ(TextVariable(source, "tag"), "hero");

    // Without the list flag the copy joins no list; a copy of a path past its end is clamped.
    source->m_pPathState->pathPosition = 1.5f;
    // This one is already object 0, so the count staying at 2 is due to the false flag and not to
    // its type.
    CInstance* unlisted = Loose(0);
    unlisted->CopyFrom(source, false);
    EXPECT_EQ(Listed(0), 2);
    EXPECT_EQ(unlisted->m_pPathState->pathPosition, 1.0f);
}

TEST_F(InstanceCopyTest, InstancesShareOnePrototypeAndPrintTheirVariables)
{
    // The two instances have different object types, which shows that the prototype is shared
    // across types and not held per type.
    LoadRoom(R"([{"x": 1, "y": 2, "object": 0, "id": 100001}, {"x": 3, "y": 4, "object": 1, "id": 100002}])");
    CInstance* a = GetInstanceFromID(100001);
    CInstance* b = GetInstanceFromID(100002);
    ASSERT_NE(a->m_prototype, nullptr);
    EXPECT_EQ(a->m_prototype, b->m_prototype);
    EXPECT_STREQ(a->m_prototype->m_class, "[[Instance]]");
    SetNumber(a, "hp", 5.0);
    SetText(a, "tag", "hero");
    // Only the instance's own variables are printed, text in quotes; built-ins such as x do not
    // appear.
    EXPECT_EQ(InstanceText(a), "{ hp : 5, tag : \"hero\" }");
    EXPECT_EQ(InstanceText(b), "{  }");
}

// The shared prototypes keep "toString" under a variable id; the next game in the process gives that
// id to a name of its own, which must read as the unset variable it is, on an instance and a struct.
TEST_F(InstanceCopyTest, ASecondGameFindsNoneOfTheFirstGamesPrototypeMembers)
{
    LoadRoom(R"([{"x": 1, "y": 2, "object": 0, "id": 100001}])");
    // Called for its effect: the struct prototype has to exist in the first game too, or the
    // struct check at the end would have nothing to find.
    Struct_GetObjectPrototype();
    const int32_t toString = Variable_Lookup("toString");
    ASSERT_GE(toString, FIRST_USER_VARIABLE_ID);
    // Ends the first game and begins the second inside one test, with the same steps the fixture
    // takes between tests. The framework's own TearDown later ends the second game.
    InstanceTest::TearDown();
    InstanceTest::SetUp();

    // The second game's names take the ids in order, so its last one gets the first game's "toString".
    std::string code = ".code main\n";
    // How many names must come before the clashing one. With an id 3 above the first user id, v0,
    // v1 and v2 are set and v3 gets the id.
    const int32_t last = toString - FIRST_USER_VARIABLE_ID;
    for (int32_t k = 0; k < last; ++k)
        code += " pushi.e 0\n pop.v.i self.v" + std::to_string(k) + "\n";
    // The last name is only read, never set, so the run must stop with an error instead of finding
    // the old member.
    code += " push.v self.v" + std::to_string(last) + "\n popz.v\n.script case_main main\n";
    tools::GameDataBuilder game;
    game.AddAssembly(code);
    tools::LoadGameDescription(game, R"({"objects": [{"name": "a"}], "rooms": [{"name": "r"}]})");
    ASSERT_EQ(Load(game), "");
    const std::string name = "v" + std::to_string(last);
    // Proves that the ids really clash; without this the checks below could pass while testing
    // nothing.
    ASSERT_EQ(Variable_Lookup(name.c_str()), toString);
    ASSERT_TRUE(Script_Prepare());
    m_room = StartRoom(0);
    CInstance* self = Command_CreateInstance(0, 0.0f, 0.0f, 0.0f, nullptr, nullptr);
    ASSERT_NE(self, nullptr);
    RValue result;
    // Set before the run so that the release after it is valid even when the code throws without
    // giving a result.
    RValue_SetUndefined(&result);
    std::string error = "<none>";
    try {
        // Script ids start at 100000 and Script_Data takes the plain index, hence the subtraction.
        Code_Execute(self, self, Script_Data(Script_Find("case_main") - 100000)->m_pCode, &result);
    } catch (const ZqTQLException& e) {
        error = e.what();
    }
    RValue_Free(&result);
    EXPECT_EQ(error, "Push :: Execution Error - Variable Get -1." + name + "(" + std::to_string(toString) +
                         ", -2147483648)");
    // Builds the expected list, for example "v0 : 0, v1 : 0" when last is 2. The last name is
    // absent, so the failed read must not have created it.
    std::string text;
    for (int32_t k = 0; k < last; ++k)
        text += (k ? ", v" : "v") + std::to_string(k) + " : 0";
    EXPECT_EQ(InstanceText(self), "{ " + text + " }");

    RValue object;
    RValue_NewStruct(&object);
    Struct_InitPrototype(&object);
    RValue read;
    // A struct reaches its prototype by another route than an instance, so the same id is looked
    // up there as well: not found, and the value is unset.
    EXPECT_FALSE(ReadObjectVariable(object.pObj, toString, ARRAY_INDEX_NONE, &read, false, false));
    EXPECT_EQ(RValue_Kind(&read), VALUE_UNSET);
}

TEST_F(InstanceCopyTest, RecordReadsBackTheWholeInstance)
{
    LoadRoom(R"([{"x": 1, "y": 2, "object": 0, "id": 100001}])");
    CInstance* source = GetInstanceFromID(100001);
    GiveState(source);
    // An array variable put together by hand: the cell is released, then given a new array of two
    // elements of which only the second is set.
    RValue* list = AsObject(source)->GetOrCreateVarByName("list");
    RValue_Free(list);
    list->pArray = CreateArrayRef();
    list->kind = VALUE_ARRAY;
    list->pArray->Resize(2);
    RValue_SetReal(&list->pArray->m_elements[1], 9.0);

    // The starting size of 64 bytes is less than even a record without variables takes (184
    // bytes), so writing has to grow the buffer.
    IBuffer buffer(64, eBuffer_Grow, 1);
    source->Serialise(&buffer);
    // Writing leaves the cursor at the end; the reader has to start from the first byte.
    buffer.Seek(0, 0);
    CInstance* read = Loose(1);
    // Set before reading, to show that the record does not overwrite this bit, while the
    // persistent bit is compared with the source.
    read->m_instFlags |= INST_ON_LAYER;
    read->Deserialise(&buffer, true);
    ExpectSameState(read, source);
    EXPECT_EQ(read->i_id, 100001);
    // The record keeps the path offset, whereas CopyFrom leaves it at 0.
    EXPECT_EQ(read->m_pPathState->pathXOffset, 30.0f);
    EXPECT_NE(read->m_instFlags & INST_ON_LAYER, 0u) << "the layer bit stays the instance's own";
    EXPECT_EQ(read->m_instFlags & INST_PERSISTENT, source->m_instFlags & INST_PERSISTENT);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read->i_bbox[i], source->i_bbox[i]) << i;
    RValue* readList = AsObject(read)->FindVarByName("list");
    ASSERT_EQ(RValue_Kind(readList), VALUE_ARRAY);
    ASSERT_EQ(readList->pArray->m_length, 2);
    EXPECT_EQ(readList->pArray->m_elements[1].val, 9.0);
    EXPECT_EQ(Listed(0), 2);
    EXPECT_EQ(buffer.m_Cursor, buffer.m_UsedSize) << "the reader takes exactly what the writer wrote";

    // A path position is written as it stands and clamped to 0..1 when read.
    source->m_pPathState->pathPosition = 1.5f;
    // One value lies above the range and one below, so both ends of the clamp are tried: 1.5
    // becomes 1 and -0.5 becomes 0.
    source->m_pPathState->pathPositionPrevious = -0.5f;
    IBuffer again(64, eBuffer_Grow, 1);
    source->Serialise(&again);
    again.Seek(0, 0);
    CInstance* clamped = Loose(0);
    clamped->Deserialise(&again, false);
    EXPECT_EQ(clamped->m_pPathState->pathPosition, 1.0f);
    EXPECT_EQ(clamped->m_pPathState->pathPositionPrevious, 0.0f);
}

TEST_F(InstanceCopyTest, RecordWithoutPathOrVariablesAndDamagedRecords)
{
    LoadRoom(R"([{"x": 1, "y": 2, "object": 0, "id": 100001}])");
    CInstance* plain = GetInstanceFromID(100001);
    // Only marks the instance, so that the record carries the deactivated flag; ProcessActivation
    // is not run here.
    plain->Deactivate();
    IBuffer buffer(64, eBuffer_Grow, 1);
    plain->Serialise(&buffer);
    // 46 words: the fixed fields, a single 0 for the path block, the layer and a variable count 0.
    ASSERT_EQ(buffer.m_UsedSize, 46 * 4);
    RValue word;
    // Counted in words from 0, the path block's 0 is word 43, the layer word 44 (byte 176) and the
    // variable count word 45 (byte 180).
    buffer.Peek(44 * 4, eBuffer_S32, &word);
    EXPECT_EQ(word.v32, plain->m_layerId) << "layer: the dynamic layer of its depth";
    EXPECT_NE(plain->m_layerId, -1);
    buffer.Peek(45 * 4, eBuffer_S32, &word);
    EXPECT_EQ(word.v32, 0) << "variable count";

    buffer.Seek(0, 0);
    CInstance* read = Loose(1);
    // Asks for the lists with true, yet the count stays at 1, which is the source: the deactivated
    // flag in the record outweighs the argument.
    EXPECT_TRUE(read->Deserialise(&buffer, true));
    EXPECT_EQ(read->m_pPathState, nullptr);
    EXPECT_NE(read->m_instFlags & INST_DEACTIVATED, 0u);
    EXPECT_EQ(Listed(0), 1) << "a deactivated record joins no list";

    // A record cut short, and one whose variable count runs past the end: what is there is read,
    // and the read says the record was not whole.
    for (int32_t cut : {10, 46 * 4 - 4}) {
        IBuffer shortened(cut, eBuffer_Fixed, 1);
        std::memcpy(shortened.m_pData, buffer.m_pData, size_t(cut));
        // The bytes are copied past the buffer's own writing calls, so the used size, where the
        // reader must stop, is set by hand.
        shortened.m_UsedSize = cut;
        CInstance* damaged = Loose(0);
        EXPECT_FALSE(damaged->Deserialise(&shortened, false)) << cut;
        EXPECT_EQ(damaged->i_id, 100001) << cut;
    }
    IBuffer huge(46 * 4 + 4, eBuffer_Fixed, 1);
    std::memcpy(huge.m_pData, buffer.m_pData, 46 * 4);
    RValue count;
    // Claims 2147483647 variables while one word follows, so the reader has to stop at the end of
    // the data and not trust the count.
    RValue_SetReal(&count, 0x7FFFFFFF);
    huge.Poke(45 * 4, eBuffer_S32, &count);
    RValue_SetReal(&count, 100000);
    huge.Poke(46 * 4, eBuffer_S32, &count); // one variable id with no value after it
    huge.m_UsedSize = 46 * 4 + 4;
    CInstance* damaged = Loose(0);
    EXPECT_FALSE(damaged->Deserialise(&huge, false));
    // The variable table may not exist at all; that counts as zero, and an id without a value must
    // not leave a variable behind.
    EXPECT_EQ(damaged->m_properties ? damaged->m_properties->m_count : 0, 0);
}

TEST_F(InstanceCopyTest, RoomCopyTakesLiveAndDeactivatedInstances)
{
    LoadRoom(R"([{"x": 1, "y": 0, "object": 0, "id": 100001}, {"x": 2, "y": 0, "object": 1, "id": 100002},
                 {"x": 3, "y": 0, "object": 0, "id": 100003}, {"x": 4, "y": 0, "object": 1, "id": 100004}])");
    // The others keep their default depth, so this one has to end up last although it was placed
    // first.
    GetInstanceFromID(100001)->i_depth = 5.0f;
    SetNumber(GetInstanceFromID(100002), "hp", 3.0);
    GetInstanceFromID(100003)->Deactivate();
    GetInstanceFromID(100004)->Deactivate();
    // Deactivate marks the instances; this call moves them to the room's deactivated list, which
    // the copy is taken from.
    m_room->ProcessActivation();
    ASSERT_EQ(m_room->m_deactivated.count, 2);

    auto* copy = new CRoom();
    copy->CopyFrom(m_room, false, false);
    ASSERT_EQ(copy->m_active.count, 2);
    ASSERT_EQ(copy->m_deactivated.count, 2);
    // Active copies stand in depth order; deactivated ones keep their order and their list bit.
    EXPECT_EQ(copy->m_active.head->i_id, 100002);
    EXPECT_EQ(copy->m_active.tail->i_id, 100001);
    EXPECT_EQ(NumberVariable(copy->m_active.head, "hp"), 3.0);
    EXPECT_EQ(copy->m_deactivated.head->i_id, 100003);
    for (CInstance* d = copy->m_deactivated.head; d; d = d->m_pNextDepth)
        EXPECT_NE(d->m_instFlags & INST_IN_DEACTIVATED_LIST, 0u);
    for (CInstance* a = copy->m_active.head; a; a = a->m_pNextDepth)
        EXPECT_EQ(a->m_instFlags & INST_IN_COLLISION_TREE, 0u) << "not in the tree until its room enters it";
    // The two are 100001 and its copy. 100003 has the same type but left the list when it was
    // deactivated.
    EXPECT_EQ(Listed(0), 2) << "the active copy of 100001 joins the lists, deactivated ones do not";

    // While both rooms hold an id the first entered is found; when it goes the copy takes over.
    CInstance* original = GetInstanceFromID(100002);
    EXPECT_NE(original, copy->m_active.head);
    // The copy becomes current before the old room is deleted, so g_pCurrentRoom does not point at
    // a freed room.
    g_pCurrentRoom = copy;
    delete m_room;
    m_room = nullptr;
    // Deactivated ids are looked up too: the copies must take over in the id map whichever list
    // they stand in.
    for (int32_t id : {100001, 100002, 100003, 100004})
        EXPECT_NE(GetInstanceFromID(id), nullptr) << id;
    EXPECT_EQ(GetInstanceFromID(100002), copy->m_active.head);
}

TEST_F(InstanceCopyTest, ShutdownReleasesTheRoomCodeAndAGameStartsFromTheDefaults)
{
    LoadRoom(R"([{"x": 1, "y": 0, "object": 0, "id": 100001, "creation_code": "made"}])");
    // Both are checked before the shutdown, so that the null afterwards means released and not
    // never loaded.
    EXPECT_NE(GetInstanceFromID(100001)->m_pCreationCode, nullptr);
    EXPECT_NE(Code_Get(0), nullptr);
    // Each value differs from the default expected below, so a field that shutdown forgets to
    // reset is caught.
    g_GUIWidth = 320;
    g_GUIMaximise = true;
    g_GUIOffsetX = 4.0f;
    g_GUIScaleY = 2.0f;
    g_ViewScaleX = 3.0f;
    g_DrawingGUI = true;
    // TearDown calls this again after the test, so it has to bear being called twice in a row.
    Room_Shutdown();
    EXPECT_EQ(Code_Get(0), nullptr);
    EXPECT_EQ(g_GUIWidth, -1);
    EXPECT_FALSE(g_GUIMaximise);
    EXPECT_EQ(g_GUIOffsetX, GUI_OFFSET_UNSET);
    EXPECT_EQ(g_GUIScaleY, 1.0f);
    EXPECT_EQ(g_ViewScaleX, 1.0f);
    EXPECT_FALSE(g_DrawingGUI);
}
