/*
 * Drives the collector's bookkeeping by hand, mostly without running a collection: tests set
 * generations, epochs and flags on fresh structs, then look at what a store, push or free did to
 * them. The write barrier is covered both for remembered sets and for incremental marking,
 * followed by the owner stack, weak references and the global object container. Much of this state
 * is global, so tests that change the marking range, the enable flag or the container put them
 * back before they end.
 */
#include "VmFixture.h"

#include "vm/CWeakRef.h"

using CollectorTest = VmTest;

TEST_F(CollectorTest, YoungStoredIntoOldIsRememberedWithTheGenerationsBetween)
{
    // Emptied so that the entries found below can only come from the store under test.
    for (GCGeneration& g : g_GCGenerations)
        g.Reset();
    ZqObjectBase* old = NewStruct();
    ZqObjectBase* young = NewStruct();
    old->m_generation = 3;
    young->m_generation = 0;
    RValue youngValue = Object(young);
    SetVarRValue(old, "young", &youngValue, RVF_DEFAULT_MEMBER);

    // With the owner in generation 3 and the value in 0, set 0 holds the value itself, sets 1 and
    // 2 hold the owner, and set 3 gets nothing.
    EXPECT_NE(g_GCGenerations[0].m_remembered.Find(young), nullptr);
    EXPECT_NE(g_GCGenerations[1].m_remembered.Find(old), nullptr);
    EXPECT_NE(g_GCGenerations[2].m_remembered.Find(old), nullptr);
    EXPECT_EQ(g_GCGenerations[3].m_remembered.Find(old), nullptr);

    for (GCGeneration& g : g_GCGenerations)
        g.Reset();
    // youngValue still holds young, so this stores young into itself: owner and target are both
    // generation 0.
    SetVarRValue(young, "old", &youngValue, RVF_DEFAULT_MEMBER);  // same or older target: nothing
    for (GCGeneration& g : g_GCGenerations)
        EXPECT_EQ(g.m_remembered.m_count, 0);
}

TEST_F(CollectorTest, IncrementalBarrierQueuesUnscannedTargetsOfScannedOwners)
{
    ZqObjectBase* owner = NewStruct();
    ZqObjectBase* target = NewStruct();
    // A new epoch makes both structs count as unscanned, and the range set below spans the whole
    // slot table so that neither falls outside it.
    ++g_GCEpoch;
    g_GCIncrementalMarking = true;
    g_GCCollectedGeneration = 0;
    g_GCRangeStart = 0;
    g_GCRangeEnd = ObjectSlotTable_Capacity();

    GCWriteBarrier(owner, target);  // owner not yet scanned: its own scan will find the target
    EXPECT_EQ(target->m_flags & OBJ_IN_MARK_QUEUE, 0);
    owner->m_markEpoch = g_GCEpoch;
    GCWriteBarrier(owner, target);
    EXPECT_NE(target->m_flags & OBJ_IN_MARK_QUEUE, 0);

    g_GCIncrementalMarking = false;
    g_GCRangeStart = g_GCRangeEnd = 0;
}

TEST_F(CollectorTest, OwnerStackPushesOnlyWhileEnabledAndNeverPopsBelowEmpty)
{
    ZqObjectBase* a = NewStruct();
    EXPECT_EQ(GetContextStackTop(), nullptr);
    PushContextStack(a);
    PushContextStack(nullptr);
    EXPECT_EQ(GetContextStackTop(), nullptr);
    // The null push took an entry of its own, so one pop of two leaves one; popping five from that
    // one stops at zero.
    EXPECT_EQ(PopContextStack(1), 1);
    EXPECT_EQ(GetContextStackTop(), a);
    EXPECT_EQ(PopContextStack(5), 0);

    g_GCEnabled = false;
    PushContextStack(a);
    EXPECT_EQ(GetContextStackDepth(), 0);
    {
        ContextStackScope scope(a);  // balanced even while pushes are skipped
    }
    g_GCEnabled = true;
    EXPECT_EQ(GetContextStackDepth(), 0);
}

TEST_F(CollectorTest, OwnerScopeIsPoppedWhenAnErrorUnwindsThroughAStore)
{
    RValue arrayValue = Undefined();
    RValue n = Number(1);
    RValue_SetIndexed(&arrayValue, &n, nullptr, 0);
    // The first store turned the undefined value into an array; the flag makes the next store
    // throw while its owner is still pushed.
    arrayValue.pArray->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    EXPECT_THROW(RValue_SetIndexed(&arrayValue, &n, nullptr, 0), ZqTQLException);
    EXPECT_EQ(GetContextStackDepth(), 0);
}

namespace {
RValue ReadRef(CWeakRef* ref) { return *ref->GetOrCreateVar(Variable_FindId("ref")); }
}  // namespace

TEST_F(CollectorTest, WeakReferencesReadUndefinedOnceTheTargetIsFreed)
{
    ZqObjectBase* target = NewStruct();
    CWeakRef* first = new CWeakRef();
    CWeakRef* second = new CWeakRef();
    for (CWeakRef* ref : {first, second}) {
        // The link has two halves: the reference knows its target, and the target lists the
        // reference so that freeing either side can update the other.
        ref->SetTarget(target);
        target->AddWeakRef(ref);
    }
    EXPECT_STREQ(first->m_class, "WeakRef");
    EXPECT_EQ(ReadRef(first).pObj, target);

    GC_FreeObject(second, false);
    ASSERT_EQ(target->m_numWeakRefs, 1);
    EXPECT_EQ(target->m_weakRefs[0], first);

    GC_FreeObject(target, false);
    EXPECT_EQ(first->m_target, nullptr);
    RValue after = ReadRef(first);
    EXPECT_EQ(RValue_Kind(&after), VALUE_UNDEFINED);
    delete first;
}

TEST_F(CollectorTest, WeakRefPropertyRefusesAnIndex)
{
    CWeakRef* ref = new CWeakRef();
    RValue* cell = ref->FindOwnVar(Variable_FindId("ref"));
    ASSERT_NE(cell, nullptr);
    RValue out = Undefined();
    try {
        RValue_GetIndexed(&out, cell, AsInstance(ref), 0, false, false);
        FAIL() << "an index on \"ref\" must raise";
    } catch (const ZqTQLException& e) {
        EXPECT_STREQ(e.what(), "trying to index a property which is not an array");
    }
    delete ref;
}

TEST_F(CollectorTest, ContainerShrinksBackToEightWhenEmptied)
{
    NewStruct();  // the shared struct prototype joins the global container on first use
    GCObjectContainer* saved = g_pGCObjectContainer;
    g_pGCObjectContainer = new GCObjectContainer(0, static_cast<int32_t>(VALUE_UNSET));
    std::vector<ZqObjectBase*> members;
    for (int i = 0; i < 40; ++i) {
        members.push_back(NewStruct());
        GCContainerAdd(members.back());
    }
    EXPECT_EQ(g_pGCObjectContainer->m_members.m_count, 40);
    EXPECT_GE(g_pGCObjectContainer->m_members.m_capacity, 64);
    // Starts at 1 so that member 0 is left, and must still be found after the table has shrunk
    // around it.
    for (int i = 1; i < 40; ++i)
        GCContainerRemove(members[static_cast<size_t>(i)]);
    EXPECT_EQ(g_pGCObjectContainer->m_members.m_capacity, 8);
    EXPECT_NE(g_pGCObjectContainer->m_members.Find(members[0]), nullptr);
    delete g_pGCObjectContainer;
    g_pGCObjectContainer = saved;
}
