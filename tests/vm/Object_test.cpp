/*
 * Exercises objects from member lookup to release: reads and writes through prototypes, the slot
 * table, the pool of freed structs, deferred freeing, marking and the dispose method. The slot
 * table, the pool and the collector's globals are shared state, so several tests take a reading
 * first and check the change from it. A freed struct may go to the pool and come back at the same
 * address, so tests that need a new body construct GCObjectContainer directly and delete it
 * themselves.
 */
#include "core/Runner_State.h"
#include "VmFixture.h"

#include "vm/CScriptRef.h"
#include "vm/Code_Main.h"

using ObjectTest = VmTest;

// The chain is child, parent, grand. "near" is one level up, so the read returns the parent's 2
// and adds nothing to the child. "deep" is two levels up and is not seen, so the same call makes
// an unset entry in the child and returns a pointer to it.
TEST_F(ObjectTest, ReadsSeeOnePrototypeLevelAndCreateUnsetOwnEntries)
{
    ZqObjectBase* grand = NewStruct();
    ZqObjectBase* parent = NewStruct();
    ZqObjectBase* child = NewStruct();
    parent->m_prototype = grand;
    child->m_prototype = parent;
    SetVarReal(grand, "deep", 1, RVF_DEFAULT_MEMBER);
    SetVarReal(parent, "near", 2, RVF_DEFAULT_MEMBER);

    int32_t nearId = Variable_FindId("near");
    int32_t deepId = Variable_FindId("deep");
    EXPECT_EQ(child->GetOrCreateVar(nearId)->val, 2.0);
    EXPECT_EQ(child->FindOwnVar(nearId), nullptr);
    RValue* deep = child->GetOrCreateVar(deepId);
    EXPECT_EQ(RValue_Kind(deep), VALUE_UNSET);
    EXPECT_EQ(child->FindOwnVar(deepId), deep);
}

TEST_F(ObjectTest, WritesCopyTheInheritedValueAndLeaveThePrototypeAlone)
{
    ZqObjectBase* parent = NewStruct();
    ZqObjectBase* child = NewStruct();
    child->m_prototype = parent;
    SetVarString(parent, "name", "parent", RVF_DEFAULT_MEMBER);
    int32_t id = Variable_FindId("name");

    // The child has no "name" yet, so asking for a writable entry first copies "parent" into one
    // of its own; assigning through the pointer then cannot reach the prototype.
    RValue* own = child->GetVarForWrite(id);
    EXPECT_EQ(StringOf(own), "parent");
    RValue replacement = Text("child");
    RValue_Assign(own, &replacement);
    // Emptied before the checks below, so the member has to keep the string alive by itself.
    RValue_Empty(&replacement);
    EXPECT_EQ(StringOf(Member(child, "name")), "child");
    EXPECT_EQ(StringOf(Member(parent, "name")), "parent");
}

TEST_F(ObjectTest, ByNameSettersStoreKindAndFlagsOnlyOnExtensibleObjects)
{
    ZqObjectBase* s = NewStruct();
    SetVarInt(s, "i", 7, 1);
    SetVarBool(s, "b", true, 4);
    // 1 << 40 does not fit in 32 bits, so a store that narrowed the value would fail the check.
    SetVarInt64(s, "l", int64_t{1} << 40, 2);
    EXPECT_EQ(Member(s, "i")->val, 7.0);
    EXPECT_EQ(Member(s, "i")->flags, 1u);
    EXPECT_EQ(RValue_Kind(Member(s, "b")), VALUE_BOOL);
    EXPECT_EQ(Member(s, "l")->v64, int64_t{1} << 40);
    EXPECT_TRUE(s->HasDefinedVar("i"));
    EXPECT_FALSE(s->HasDefinedVar("never-set"));

    // With the bit cleared, the setter adds no new member and raises no error; the lookup simply
    // finds nothing.
    s->m_flags &= ~OBJ_EXTENSIBLE;
    SetVarReal(s, "refused", 1, RVF_DEFAULT_MEMBER);
    EXPECT_EQ(Member(s, "refused"), nullptr);
}

TEST_F(ObjectTest, SlotTableReusesTheLowestReleasedIndex)
{
    ZqObjectBase* a = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    ZqObjectBase* b = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    EXPECT_EQ(ObjectSlotTable_Get(a->m_slotIndex), a);
    int32_t released = a->m_slotIndex;
    GC_FreeObject(a, true);
    // The slot is given up at the free itself, even when the body stays behind in the pool.
    EXPECT_EQ(ObjectSlotTable_Get(released), nullptr);
    ZqObjectBase* c = new GCObjectContainer(0, static_cast<int32_t>(VALUE_UNSET));  // not pooled: a new body
    EXPECT_EQ(c->m_slotIndex, released);
    EXPECT_NE(b->m_slotIndex, released);
    delete c;
}

TEST_F(ObjectTest, SlotTableGrowsByHalf)
{
    int32_t capacity = ObjectSlotTable_Capacity();
    std::vector<ZqObjectBase*> made;
    // Fills the table from wherever its count stands, so the next object is the one that forces it
    // to grow: a capacity of 1024 would become 1536.
    while (ObjectSlotTable_Count() < capacity)
        made.push_back(new GCObjectContainer(0, static_cast<int32_t>(VALUE_UNSET)));
    made.push_back(new GCObjectContainer(0, static_cast<int32_t>(VALUE_UNSET)));
    EXPECT_EQ(ObjectSlotTable_Capacity(), capacity * 3 / 2);
    for (ZqObjectBase* obj : made)
        delete obj;
}

// A map that held 5 members stays with the pooled struct, emptied, while one that held 16 is
// dropped. The test fixes only these two sizes, not the exact limit between them.
TEST_F(ObjectTest, PooledStructsComeBackBareAndKeepOnlySmallMaps)
{
    ZqObjectBase* small = NewStruct();
    for (const char* name : {"a", "b", "c", "d", "e"})
        SetVarReal(small, name, 1, RVF_DEFAULT_MEMBER);
    PropertyMap* smallMap = small->m_properties;
    GC_FreeObject(small, true);
    // Reading the struct after its free is valid only because the pool keeps the body allocated.
    EXPECT_EQ(small->m_properties, smallMap);
    EXPECT_EQ(smallMap->m_count, 0);

    ZqObjectBase* again = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    EXPECT_EQ(again, small);
    EXPECT_GE(again->m_slotIndex, 0);
    EXPECT_EQ(again->m_prototype, nullptr);
    EXPECT_EQ(again->m_class, nullptr);
    // An exact comparison: no other flag may survive from the struct's earlier life.
    EXPECT_EQ(again->m_flags, OBJ_EXTENSIBLE);

    ZqObjectBase* big = NewStruct();
    for (int i = 0; i < 16; ++i)
        SetVarReal(big, ("m" + std::to_string(i)).c_str(), i, RVF_DEFAULT_MEMBER);
    GC_FreeObject(big, true);
    EXPECT_EQ(big->m_properties, nullptr);
}

TEST_F(ObjectTest, DeferredFreeHandsStringsAndCellsToTheListUntilDrained)
{
    ZqObjectBase* s = NewStruct();
    SetVarString(s, "text", "kept until drained", RVF_DEFAULT_MEMBER);
    SetVarReal(s, "n", 1, RVF_DEFAULT_MEMBER);
    // Read once both members exist, so the later difference is just what freeing gives back: two
    // cells of 16 bytes.
    int64_t freeBefore = ValueCellFreeBytes();
    RValue keep = Undefined();
    RValue_Assign(&keep, Member(s, "text"));
    RefString* text = keep.pRefString;

    DeferredFreeList list;
    GC_FreeObjectDeferred(s, true, &list);
    EXPECT_EQ(list.m_valueCount, 1);
    EXPECT_NE(list.m_cellHead, nullptr);
    // One reference is the member's, now held by the list, and the other is keep's. Drain drops
    // the first, leaving 1.
    EXPECT_EQ(text->m_refCount, 2);
    list.Drain();
    EXPECT_EQ(text->m_refCount, 1);
    EXPECT_EQ(ValueCellFreeBytes(), freeBefore + 2 * 16);
    // Needed before the allocation below can get s back: a struct freed this way waits as pending
    // before it joins the pool.
    ObjectPool_MovePending();
    EXPECT_EQ(AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false), s);
    RValue_Empty(&keep);
}

TEST_F(ObjectTest, SpareTimeDeletesPooledObjectsInBatchesOfEightUntilTheBudgetIsSpent)
{
    std::vector<ZqObjectBase*> made;
    for (int i = 0; i < 20; ++i)
        made.push_back(AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    for (ZqObjectBase* obj : made)
        ObjectPool_Push(obj);
    // Counted rather than assumed to be 20, as the pool may already hold structs from before.
    const int32_t pooled = ObjectPool_Count(OBJECT_KIND_STRUCT);
    // A budget already spent stops at the first clock reading, after one batch.
    EXPECT_EQ(ObjectPool_DeleteWithin(-1), 0);
    EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), pooled - 8);
    EXPECT_GT(ObjectPool_DeleteWithin(10000000), 0);
    EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 0);
    // The emptied pool hands out fresh objects again.
    ZqObjectBase* fresh = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    ASSERT_NE(fresh, nullptr);
    delete fresh;
}

TEST_F(ObjectTest, MarkQueuesReferencesOnceAndClearsTheDisposeBit)
{
    ZqObjectBase* s = NewStruct();
    ZqObjectBase* child = NewStruct();
    RValue childValue = Object(child);
    SetVarRValue(s, "child", &childValue, RVF_DEFAULT_MEMBER);
    s->m_flags |= OBJ_DISPOSE_RAN;
    g_GCCollectedGeneration = 4;
    ++g_GCEpoch;
    uint32_t bits[64] = {};
    // The first call marks the struct and queues its child; the second finds it already marked and
    // returns false.
    EXPECT_TRUE(s->Mark(bits, 64 * 32));
    EXPECT_FALSE(s->Mark(bits, 64 * 32));
    EXPECT_EQ(s->m_flags & OBJ_DISPOSE_RAN, 0);
    EXPECT_NE(child->m_flags & OBJ_IN_MARK_QUEUE, 0);
    // The bitmap covers 64 * 32 = 2048 slots, and a higher index would read past the array. Slot
    // 70, for example, is bit 6 of word 2.
    if (s->m_slotIndex < 64 * 32) {
        EXPECT_NE(bits[s->m_slotIndex >> 5] & (1u << (s->m_slotIndex & 31)), 0u);
    }

    ZqObjectBase* old = NewStruct();
    // Generation 4 is older than the collected generation 1, so Mark refuses the struct.
    // g_GCForceMark overrides that for one call, and the call clears it.
    old->m_generation = 4;
    g_GCCollectedGeneration = 1;
    EXPECT_FALSE(old->Mark(bits, 64 * 32));
    g_GCForceMark = true;
    EXPECT_TRUE(old->Mark(bits, 64 * 32));
    EXPECT_FALSE(g_GCForceMark);
}

// The same struct is asked twice: with the main loop stopped the answer is unset, with it running
// the stored method object.
TEST_F(ObjectTest, DisposeMethodIsOfferedOnlyWhileTheMainLoopRuns)
{
    ZqObjectBase* s = NewStruct();
    RValue method;
    RValue_NewMethodObject(&method);
    SetVarRValue(s, "@@Dispose@@", &method, RVF_DEFAULT_MEMBER);
    RValue out;
    g_MainLoopRunning = false;
    s->GetDisposeMethod(&out);
    EXPECT_EQ(RValue_Kind(&out), VALUE_UNSET);
    g_MainLoopRunning = true;
    s->GetDisposeMethod(&out);
    EXPECT_EQ(out.pObj, method.pObj);
    // Put back because the flag is global and would otherwise stay on for later tests.
    g_MainLoopRunning = false;
}
