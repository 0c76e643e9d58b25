// Handle tables, slot reuse, nested ownership and the shutdown pass.
#include "DsFixture.h"

// Exercises the global tables that map handles to containers. A container value can carry a mark
// that makes its holder the owner of the container behind the handle, so clearing the holder
// destroys it as well. The tests follow that chain through copies, nesting and cycles, and check
// with Valid() which slots are still in use. Here the freed middle slot is taken again before the
// table goes on to c + 1.
TEST_F(DsTest, DestroyedHandlesAreReusedLowestFirst)
{
    int32_t a = NewList(), b = NewList(), c = NewList();
    EXPECT_EQ(a + 1, b);
    EXPECT_EQ(b + 1, c);
    DsList_DestroySlot(b);
    EXPECT_FALSE(g_DSLists.Valid(b));
    EXPECT_EQ(NewList(), b);
    EXPECT_EQ(NewList(), c + 1);
}

TEST_F(DsTest, ClearingAListDestroysOnlyTheMapsItOwns)
{
    int32_t owner = NewList(), other = NewList(), map = NewMap();
    // Both values hold the same handle, and only the mark makes one of them an owner.
    RValue marked = Marked(map, DS_MARK_MAP), plain = Number(map);
    g_DSLists.Get(other)->Add(&plain);
    g_DSLists.Get(other)->Clear();
    EXPECT_TRUE(g_DSMaps.Valid(map)) << "an unmarked copy of the handle owns nothing";
    g_DSLists.Get(owner)->Add(&marked);
    g_DSLists.Get(owner)->Clear();
    EXPECT_FALSE(g_DSMaps.Valid(map));
}

TEST_F(DsTest, TwoOwnersOfOneMapDestroyItOnceAndNeverItsSlotsNextTenant)
{
    int32_t first = NewList(), second = NewList(), map = NewMap();
    RValue marked = Marked(map, DS_MARK_MAP);
    g_DSLists.Get(first)->Add(&marked);
    // The copy carries the mark along, so both lists now claim the map.
    g_DSLists.Get(second)->Copy(g_DSLists.Get(first));
    g_DSLists.Get(first)->Clear();
    EXPECT_FALSE(g_DSMaps.Valid(map));
    // The new map gets the old handle number. The second list still holds a marked value with that
    // number, and clearing it must not touch the newcomer.
    int32_t tenant = NewMap();
    ASSERT_EQ(tenant, map) << "the slot is reused";
    g_DSLists.Get(second)->Clear();
    EXPECT_TRUE(g_DSMaps.Valid(tenant)) << "a stale owner never destroys the slot's new map";
}

TEST_F(DsTest, NestedContainersAreDestroyedInnermostFirst)
{
    int32_t outer = NewMap(), middle = NewList(), inner = NewMap();
    RValue toInner = Marked(inner, DS_MARK_MAP), toMiddle = Marked(middle, DS_MARK_LIST);
    Owned key(Text("k"));
    g_DSLists.Get(middle)->Add(&toInner);
    g_DSMaps.Get(outer)->Add(&key, &toMiddle);
    // Clearing the outer map destroys the list, and the list in turn destroys the inner map. The
    // outer map itself is only emptied.
    g_DSMaps.Get(outer)->Clear();
    EXPECT_FALSE(g_DSLists.Valid(middle));
    EXPECT_FALSE(g_DSMaps.Valid(inner));
    EXPECT_TRUE(g_DSMaps.Valid(outer));
}

TEST_F(DsTest, OwnershipCyclesNeverFreeAContainerWhileItIsCleared)
{
    int32_t self = NewMap(), a = NewMap(), b = NewMap();
    Owned key(Text("k"));
    RValue toSelf = Marked(self, DS_MARK_MAP), toA = Marked(a, DS_MARK_MAP), toB = Marked(b, DS_MARK_MAP);
    g_DSMaps.Get(self)->Add(&key, &toSelf);
    // The map's one entry owns the map being cleared. Destroying it at this point would free the
    // map in the middle of its own Clear, so it must stay valid and end up empty.
    g_DSMaps.Get(self)->Clear();
    EXPECT_TRUE(g_DSMaps.Valid(self));
    EXPECT_EQ(g_DSMaps.Get(self)->Size(), 0);
    g_DSMaps.Get(self)->Add(&key, &toSelf);
    DsMap_DestroySlot(self);
    EXPECT_FALSE(g_DSMaps.Valid(self));

    g_DSMaps.Get(a)->Add(&key, &toB);
    g_DSMaps.Get(b)->Add(&key, &toA);
    // Destroying a reaches b through its entry, and b's entry leads back to a, which is already on
    // its way out. Both slots must end up free, each freed once.
    DsMap_DestroySlot(a);
    EXPECT_FALSE(g_DSMaps.Valid(a));
    EXPECT_FALSE(g_DSMaps.Valid(b));
}

TEST_F(DsTest, AProxyIsMadeForArraysAndReleasedByTheClear)
{
    CDS_List list;
    RValue n = Number(1);
    list.Add(&n);
    // A plain number needs no proxy; the array added below does.
    EXPECT_EQ(list.m_pProxy, nullptr);
    RValue array;
    array.pArray = CreateArrayRef();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    list.Add(&array);
    ASSERT_NE(list.m_pProxy, nullptr);
    // One reference belongs to the test and one to the list.
    EXPECT_EQ(array.pArray->m_refCount, 2);
    // Kept because Clear resets the list's own pointer, while the proxy can still be read
    // afterwards and is only marked as released.
    DS_GCProxy* proxy = list.m_pProxy;
    EXPECT_EQ(proxy->m_dsKind, DS_KIND_LIST);
    list.Clear();
    EXPECT_EQ(list.m_pProxy, nullptr);
    EXPECT_EQ(proxy->m_dsKind, DS_KIND_RELEASED);
    EXPECT_EQ(array.pArray->m_refCount, 1);
    RValue_Empty(&array);
}

TEST_F(DsTest, ShutdownEmptiesEveryTable)
{
    NewList();
    NewMap();
    DsGrid_Create(2, 2);
    // Stacks, queues and priority queues are put into their slots by hand; from then on DS_FreeAll
    // has to free them.
    int32_t slot = g_DSStacks.FindFreeSlot();
    g_DSStacks.m_pSlots[slot] = new CDS_Stack();
    slot = g_DSQueues.FindFreeSlot();
    g_DSQueues.m_pSlots[slot] = new CDS_Queue();
    slot = g_DSPriorities.FindFreeSlot();
    g_DSPriorities.m_pSlots[slot] = new CDS_Priority();
    // Set to something other than -1, so that the reset by DS_FreeAll shows.
    g_AsyncLoadMap = 0;
    DS_FreeAll();
    int32_t length = 0;
    EXPECT_EQ(DsListPool_Count(&length), 0);
    EXPECT_EQ(DsMapPool_Count(&length), 0);
    EXPECT_EQ(DsGridPool_Count(&length), 0);
    EXPECT_EQ(DsStackPool_Count(&length), 0);
    EXPECT_EQ(DsQueuePool_Count(&length), 0);
    EXPECT_EQ(DsPriorityPool_Count(&length), 0);
    EXPECT_EQ(g_AsyncLoadMap, -1);
}
