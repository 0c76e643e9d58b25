// Saved rollback states in process: what the instance section keeps of shared, cyclic and
// bound values, what it refuses, and how loading a state brings the room's managed instances back
// to the saved frame.
#include "Rollback_Glue_Fixture.h"

#include "rollback/Rollback_State_Report.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Base.h"
#include "vm/CScriptRef.h"
#include "vm/Function_Language_Routines.h"
#include "support/Recording_Console.h"
#include "vm/RefDynamicArrayOfRValue.h"

namespace {

// Frees the old content first, while kind still describes it, then stores the pointer as it is,
// without taking a reference here.
void SetObjectValue(RValue* cell, ZqObjectBase* obj)
{
    RValue_Free(cell);
    cell->pObj = obj;
    cell->flags = 0;
    cell->kind = VALUE_OBJECT;
}

// Creates the variable when it is missing, so it serves for setting up. The checks on read-back
// copies use FindVarByName instead, which cannot hide a variable that was lost.
RValue* Var(CInstance* inst, const char* name)
{
    return AsObject(inst)->GetOrCreateVarByName(name);
}

} // namespace

TEST_F(RollbackGlueTest, SharedCyclicAndBoundValuesKeepTheirShape)
{
    CInstance* a = Make(0);
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    array->Resize(2);
    RValue_SetReal(&array->m_elements[1], 7.0);
    RValue* first = Var(a, "first");
    first->pArray = array;
    first->flags = 0;
    first->kind = VALUE_ARRAY;
    // Both variables now hold the same array, and the state has to keep that identity, not just
    // equal contents.
    RValue_Assign(Var(a, "second"), first);

    ZqObjectBase* loop = CreateEmptyStruct();
    // The struct's member "me" points back at the struct, so a writer that followed the pointers
    // without remembering what it had visited would never finish.
    SetVarObject(loop, "me", loop, RVF_DEFAULT_MEMBER);
    SetObjectValue(Var(a, "loop"), loop);

    RValue args[2];
    // The method is bound to the instance that will also hold it, which makes a second cycle, this
    // time through the instance itself.
    SetObjectValue(&args[0], AsObject(a));
    RValue_SetReal(&args[1], 100000);
    RValue method;
    RValue_SetUndefined(&method);
    F_Method(method, a, a, 2, args);
    ASSERT_EQ(RValue_Kind(&method), VALUE_OBJECT);
    *Var(a, "act") = method;

    std::vector<CInstance*>& copies = ReadBack(Save());
    ASSERT_EQ(copies.size(), 1u);
    CInstance* copy = copies[0];
    RValue* readFirst = AsObject(copy)->FindVarByName("first");
    RValue* readSecond = AsObject(copy)->FindVarByName("second");
    ASSERT_TRUE(readFirst && readSecond);
    EXPECT_EQ(readFirst->pArray, readSecond->pArray) << "one array, held twice";
    // The copy must have an array of its own; sharing the live one would let later frames change a
    // saved state.
    EXPECT_NE(readFirst->pArray, array);
    EXPECT_EQ(readFirst->pArray->m_elements[1].val, 7.0);

    ZqObjectBase* readLoop = AsObject(copy)->FindVarByName("loop")->pObj;
    EXPECT_EQ(readLoop->FindVarByName("me")->pObj, readLoop) << "the struct still holds itself";
    EXPECT_STREQ(readLoop->m_class, "___struct___");

    RValue* readAct = AsObject(copy)->FindVarByName("act");
    ASSERT_EQ(RValue_Kind(readAct), VALUE_OBJECT);
    ASSERT_EQ(readAct->pObj->m_kind, OBJECT_KIND_METHOD);
    // The bound self must be the copy; the original instance here would make the method act on the
    // wrong object.
    EXPECT_EQ(static_cast<CScriptRef*>(readAct->pObj)->m_boundSelf.pObj, AsObject(copy)) << "bound to its holder";
}

TEST_F(RollbackGlueTest, ReferencesToUnsavedInstancesAndNullArraysReadBackEmpty)
{
    CInstance* a = Make(0);
    // Object 1 is not managed, so this instance stays out of the state, while a and b (object 0)
    // are saved.
    CInstance* outside = Make(1);
    CInstance* b = Make(0);
    for (auto [name, target] : {std::pair{"away", outside}, std::pair{"peer", b}}) {
        RValue* cell = Var(a, name);
        // The upper half is a fixed tag and the lower half the instance id. The cast to uint32_t
        // keeps a negative id from spreading its sign bits into the tag.
        cell->v64 = int64_t((uint64_t(0x7ff80000u) << 32) | uint32_t(target->i_id));
        cell->flags = 0;
        cell->kind = VALUE_REF;
    }
    // A pointer of this build needs all 64 bits of its payload.
    RValue* pointer = Var(a, "pointer");
    // The upper half is 0x00007f12, so a round trip through 32 bits would leave only 0x345678ab
    // and be noticed.
    pointer->v64 = int64_t(0x00007f12345678abULL);
    pointer->flags = 0;
    pointer->kind = VALUE_PTR;
    RValue* none = Var(a, "none");
    none->pArray = nullptr;
    none->flags = 0;
    none->kind = VALUE_ARRAY;

    // The state is kept in a variable because it is read twice: by ReadBack, and below by a reader
    // that has the id list.
    SavedState state = Save();
    std::vector<CInstance*>& copies = ReadBack(state);
    ASSERT_EQ(copies.size(), 2u);
    // The target of "away" has no position among the saved instances, so the reference comes back
    // undefined instead of naming an instance the state does not hold.
    EXPECT_EQ(RValue_Kind(AsObject(copies[0])->FindVarByName("away")), VALUE_UNDEFINED);
    EXPECT_EQ(uint64_t(AsObject(copies[0])->FindVarByName("pointer")->v64), 0x00007f12345678abULL);
    RValue* empty = AsObject(copies[0])->FindVarByName("none");
    ASSERT_EQ(RValue_Kind(empty), VALUE_ARRAY);
    // A null array comes back as a real array of length 0, so the null itself is not preserved.
    ASSERT_NE(empty->pArray, nullptr);
    EXPECT_EQ(empty->pArray->m_length, 0);

    // Through the id list the position of a saved instance turns back into its id.
    RollbackReadBuffer in(state.bytes.data(), state.bytes.size());
    uint64_t frame = 0;
    // The frame (8 bytes) and the instance count (4 bytes) come before the records and must be
    // consumed in this order, or the first record is read from the wrong place.
    in.Get(frame);
    int32_t count = 0;
    in.Get(count);
    // The list starts with its count, followed by the ids in saving order, here 2, a's id, b's id.
    const std::vector<int32_t> ids = state.IdWords();
    RollbackStateReader reader(ids.data(), int32_t(ids.size()));
    CInstance* target = NewInstanceObject(0.0f, 0.0f, 0, -1, false);
    ASSERT_TRUE(reader.ReadInstanceRecord(in, target, true));
    const RValue* peer = AsObject(target)->FindVarByName("peer");
    EXPECT_EQ(RValue_Kind(peer), VALUE_REF);
    // Record 0 is a, whose "peer" referred to b; the rebuilt value has the same tag and b's id
    // again.
    EXPECT_EQ(uint64_t(peer->v64), (uint64_t(0x7ff80000u) << 32) | uint32_t(b->i_id));
    std::vector<CInstance*> one{target};
    // The target was made by hand for this read, so the test has to release it itself.
    ReleaseDetachedInstances(one);
}

TEST_F(RollbackGlueTest, ACurveRoundTripsWithItsChannelsAndPoints)
{
    CInstance* a = Make(0);
    CAnimCurve* curve = AnimCurve_Create();
    curve->m_pName = Sequence_CopyText("bounce");
    auto* channel = new CAnimCurveChannel();
    channel->m_pName = Sequence_CopyText("y");
    channel->m_type = CURVE_TYPE_BEZIER;
    channel->m_iterations = 5;
    CCurvePoint* points[2] = {new CCurvePoint(), new CCurvePoint()};
    points[1]->m_x = 1.0f;
    points[1]->m_value = 0.25f;
    points[1]->m_outY = -2.0f;
    channel->SetPoints(points, 2);
    // SetChannels takes an array of pointers; the address of the single pointer serves as an array
    // of one.
    curve->SetChannels(&channel, 1);
    SetObjectValue(Var(a, "curve"), curve);

    std::vector<CInstance*>& copies = ReadBack(Save());
    ASSERT_EQ(copies.size(), 1u);
    const CAnimCurve* read = AnimCurve_As(AsObject(copies[0])->FindVarByName("curve")->pObj);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, curve);
    EXPECT_STREQ(read->m_pName, "bounce");
    ASSERT_EQ(read->m_channelCount, 1);
    const CAnimCurveChannel* c = read->m_pChannels[0];
    EXPECT_STREQ(c->m_pName, "y");
    EXPECT_EQ(c->m_type, CURVE_TYPE_BEZIER);
    EXPECT_EQ(c->m_iterations, 5);
    ASSERT_EQ(c->m_pointCount, 2);
    // The point values are exact in single precision, so they can be compared for equality.
    EXPECT_EQ(c->m_pPoints[1]->m_x, 1.0f);
    EXPECT_EQ(c->m_pPoints[1]->m_value, 0.25f);
    EXPECT_EQ(c->m_pPoints[1]->m_outY, -2.0f);
}

TEST_F(RollbackGlueTest, AVectorValueCannotBeSaved)
{
    CInstance* a = Make(0);
    RValue* cell = Var(a, "v");
    cell->v64 = 0;
    cell->flags = 0;
    // The payload is zero, so it is the kind alone that makes the writer refuse.
    cell->kind = VALUE_VEC3;
    try {
        Save();
        FAIL() << "a vec3 was written";
    } catch (const ZqTQLException& e) {
        // Position 0 means the message must begin with this text; what follows the bracket is left
        // open.
        EXPECT_EQ(std::string(e.what()).find("Can't serialize RValue with kind=4 ("), 0u) << e.what();
    }
}

TEST_F(RollbackGlueTest, AStateWithoutManagedInstancesIsTheFrameACountTheInputsAndTheRandomState)
{
    // An unmanaged instance is present on purpose: the count must still be 0.
    Make(1);
    g_RollbackGame.currentFrame = 9;
    SavedState state = Save();
    // 8 bytes of frame, 4 of count, the inputs of all players, then 72 for the random state. A
    // change to the layout has to change this sum.
    ASSERT_EQ(state.bytes.size(), size_t(8 + 4 + AllInputsSize() + 72));
    uint64_t frame = 0;
    int32_t count = -1;
    std::memcpy(&frame, state.bytes.data(), 8);
    std::memcpy(&count, state.bytes.data() + 8, 4);
    EXPECT_EQ(frame, 9u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(state.IdWords(), std::vector<int32_t>{0});
}

TEST_F(RollbackGlueTest, LoadingAStateUndoesWhatTheLaterFramesDidToManagedInstances)
{
    // While rollback runs, destroying a managed instance only marks it as deferred, so that
    // loading an earlier state can bring it back.
    Run_SetRollbackRunning(true);
    CInstance* kept = Make(0);
    CInstance* goneEarlier = Make(0);
    CInstance* plain = Make(1);
    Rollback_SetFrame(2);
    // Destroyed at frame 2, before the state of frame 3 is saved, so loading that state must not
    // revive it.
    DestroyInstances(goneEarlier, goneEarlier, goneEarlier->i_id, true, false);
    ASSERT_TRUE(goneEarlier->m_instFlags & INST_DESTROY_DEFERRED);

    // Save takes the frame it writes from currentFrame; Rollback_SetFrame is set along with it so
    // that both agree on frame 3.
    g_RollbackGame.currentFrame = 3;
    Rollback_SetFrame(3);
    kept->i_x = 40.0f;
    SavedState state = Save();
    EXPECT_EQ(state.IdWords(), (std::vector<int32_t>{1, kept->i_id})) << "the deferred instance is not saved";

    Rollback_SetFrame(5);
    kept->i_x = 90.0f;
    DestroyInstances(kept, kept, kept->i_id, true, false);
    ASSERT_TRUE(kept->m_instFlags & INST_DESTROY_DEFERRED);
    // Made at frame 5, so it is unknown to the saved state and has to go when that state is
    // loaded.
    CInstance* later = Make(0);
    // Cleared last, so that the list holds only the events that loading causes.
    SeenEvents().clear();

    ASSERT_TRUE(Load(state));
    EXPECT_EQ(g_RollbackGame.currentFrame, 3u);
    EXPECT_EQ(kept->i_x, 40.0f);
    EXPECT_FALSE(kept->m_instFlags & (INST_DESTROY_DEFERRED | INST_DEAD)) << "destroyed after the frame: back";
    EXPECT_TRUE(later->m_instFlags & INST_DEAD) << "made after the frame: gone";
    EXPECT_EQ(SeenEvents(), (std::vector<SeenEvent>{{EVENT_CLEANUP, 0, 0, later->i_id}})) << "no Destroy event";
    EXPECT_TRUE(goneEarlier->m_instFlags & INST_DESTROY_DEFERRED) << "destroyed before the frame: still waiting";
    EXPECT_FALSE(goneEarlier->m_instFlags & INST_DEAD);
    EXPECT_FALSE(plain->m_instFlags & INST_DEAD);
    // Two destructions were deferred before the load; the one of kept is taken back and the one of
    // goneEarlier remains.
    EXPECT_EQ(g_DeferredDestroyCount, 1);
}

TEST_F(RollbackGlueTest, TheSweepFinishesDeferredDestructionsOnceTheConfirmedFramePassesThem)
{
    Run_SetRollbackRunning(true);
    CInstance* a = Make(0);
    Rollback_SetFrame(4);
    DestroyInstances(a, a, a->i_id, true, false);
    SeenEvents().clear();
    // The destruction belongs to frame 4, and a confirmed frame of 4 does not pass it yet; 5 does.
    Rollback_SetFrame2(4);
    m_room->RemoveDeadInstances();
    EXPECT_TRUE(SeenEvents().empty()) << "frame 4 may still be rolled back";
    Rollback_SetFrame2(5);
    // The id is read before the sweep, because the instance must not be touched after it.
    const int32_t id = a->i_id;
    m_room->RemoveDeadInstances();
    // Destroy has to come before CleanUp, and both carry the instance's id.
    EXPECT_EQ(SeenEvents(), (std::vector<SeenEvent>{{EVENT_DESTROY, 0, 0, id}, {EVENT_CLEANUP, 0, 0, id}}));
    EXPECT_EQ(GetInstanceFromID(id), nullptr);
    EXPECT_EQ(g_DeferredDestroyCount, 0);
}

TEST_F(RollbackGlueTest, TheComparisonNamesOnlyWhatDiffers)
{
    std::vector<CInstance*> units;
    for (int i = 0; i < 3; ++i) {
        units.push_back(Make(0));
        RValue_SetString(Var(units.back(), "name"), "unit");
        RValue_SetReal(Var(units.back(), "hp"), 10.0);
    }
    SavedState base = Save();
    {
        // The block ends this console before the next one starts to record, so the two reports
        // stay apart.
        RecordingConsole console;
        DiffRollbackStates(base.bytes.data(), int(base.bytes.size()), base.bytes.data(), int(base.bytes.size()));
        // Equal states give no instance lines, and the position reported is the full size, 8 + 4
        // bytes and everything after them.
        EXPECT_EQ(console.text, "============= Diff =============\nDiff at byte position " +
                                    std::to_string(base.bytes.size()) + "\n=========== End Diff ===========\n");
    }
    units[2]->i_x = 5.0f;
    // Beyond single precision the numbers count as equal.
    RValue_SetReal(Var(units[1], "hp"), 10.0 + 1e-9);
    SavedState moved = Save();
    RecordingConsole console;
    DiffRollbackStates(base.bytes.data(), int(base.bytes.size()), moved.bytes.data(), int(moved.bytes.size()));
    // 10 + 1e-9 rounds to 10 in single precision, where neighbouring numbers near 10 are about
    // 1e-6 apart, so instance 1 must not be named.
    EXPECT_EQ(console.text.find("Instance 1"), std::string::npos) << console.text;
    // Instances are numbered by their place in the state, so the third one made is 2; the base
    // value is printed before the moved one.
    EXPECT_NE(console.text.find("Instance 2 (mob) diff in i_x: 0.000000 5.000000\n"), std::string::npos)
        << console.text;
    EXPECT_EQ(console.text.find("Instance 2 (mob) diff in i_bbox"), std::string::npos) << "no sprite, no box";
}

TEST_F(RollbackGlueTest, AnUndefinedValueOnBothSidesCannotBeCompared)
{
    // An undefined value can be saved; it is the comparison that throws, even for a state compared
    // with itself.
    RValue_SetUndefined(Var(Make(0), "nothing"));
    SavedState state = Save();
    RecordingConsole console;
    try {
        DiffRollbackStates(state.bytes.data(), int(state.bytes.size()), state.bytes.data(), int(state.bytes.size()));
        FAIL() << "compared";
    } catch (const ZqTQLException& e) {
        EXPECT_STREQ(e.what(), "Type unknown\n");
    }
}
