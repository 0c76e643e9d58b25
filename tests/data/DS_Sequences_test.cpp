// Lists, stacks, queues and priority queues.
#include "DsFixture.h"

#include <climits>

#include "core/Random_Numbers.h"

// Drives the list, stack, queue and priority queue directly as local objects, without handles.
// Besides the results, the tests pin down inner behaviour: how capacity grows, when a queue moves
// its elements to the front, and how many random numbers a shuffle uses up. In this one the
// capacity is noted whenever it changes. It rises by 16 or by an eighth, whichever is more: 128
// gives 144, then 144 + 18 is 162 and 162 + 20 is 182. The 205th element no longer fits in 204 and
// brings 229.
TEST_F(DsTest, ListGrowsBySixteenThenByAnEighth)
{
    CDS_List list;
    std::vector<int32_t> seen;
    RValue v = Number(1);
    for (int i = 0; i < 205; ++i) {
        list.Add(&v);
        if (seen.empty() || seen.back() != list.m_capacity)
            seen.push_back(list.m_capacity);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204, 229}));
}

TEST_F(DsTest, ListSetInsertAndDelete)
{
    CDS_List list;
    Owned x(Text("x"));
    // Setting index 5 of an empty list makes the count 6 and fills the five places before it with
    // reals.
    list.Set(5, &x, nullptr);
    ASSERT_EQ(list.Size(), 6);
    EXPECT_EQ(list.GetPtr(0)->kind, VALUE_REAL);
    EXPECT_EQ(StringOf(list.GetPtr(5)), "x");

    RValue a = Number(7);
    list.Insert(6, &a);
    EXPECT_EQ(list.Size(), 7) << "inserting at the count appends";
    list.Insert(8, &a);
    EXPECT_EQ(list.Size(), 7) << "beyond the count does nothing";
    // Removing the first element moves the rest down by one: "x" goes from 5 to 4 and the 7 from 6
    // to 5.
    list.Delete(0);
    EXPECT_EQ(list.Size(), 6);
    EXPECT_EQ(StringOf(list.GetPtr(4)), "x");
    EXPECT_EQ(list.GetPtr(5)->val, 7);
    EXPECT_EQ(list.FindIndex(&a), 5);
    EXPECT_EQ(list.GetPtr(6), nullptr);

    EXPECT_EQ(RuntimeErrorOf([&] { list.Set(-1, &a, nullptr); }), "DS_LIST index is negative (-1)\n");
}

TEST_F(DsTest, ListSetAtTheLastIndexNeverWrapsTheCount)
{
    CDS_List list;
    RValue a = Number(1);
    // The count would have to be INT_MAX + 1, which an int32 cannot hold, so an error is raised
    // and the list stays empty.
    EXPECT_NE(RuntimeErrorOf([&] { list.Set(INT_MAX, &a, nullptr); }), "");
    EXPECT_EQ(list.Size(), 0);
}

TEST_F(DsTest, ListSortOrdersByTheComparisonAndShuffleDrawsEightPairsPerElement)
{
    CDS_List list;
    for (double d : {3.0, 1.0, 2.0}) {
        RValue v = Number(d);
        list.Add(&v);
    }
    list.Sort(true);
    EXPECT_EQ(list.GetPtr(0)->val, 1);
    EXPECT_EQ(list.GetPtr(2)->val, 3);
    list.Sort(false);
    EXPECT_EQ(list.GetPtr(0)->val, 3);

    CDS_List one;
    RValue v = Number(1);
    one.Add(&v);
    SetRandomSeed(5);
    one.Shuffle();
    uint32_t after = RandomNext();
    SetRandomSeed(5);
    // Eight pairs for one element are 16 draws. Replaying them from the same seed must leave the
    // generator where the shuffle left it.
    for (int i = 0; i < 16; ++i)
        RandomInt(1);
    EXPECT_EQ(RandomNext(), after);
}

TEST_F(DsTest, StackPopsInReverse)
{
    CDS_Stack stack;
    for (double d : {1.0, 2.0, 3.0}) {
        RValue v = Number(d);
        stack.Push(&v);
    }
    EXPECT_EQ(stack.Top()->val, 3);
    EXPECT_EQ(stack.Pop()->val, 3);
    EXPECT_EQ(stack.Pop()->val, 2);
    EXPECT_EQ(stack.Pop()->val, 1);
    // An empty stack answers null to both Pop and Top.
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
}

TEST_F(DsTest, QueueCompactsOnceMoreThanHalfIsConsumed)
{
    CDS_Queue queue;
    for (int i = 1; i <= 40; ++i) {
        RValue v = Number(i);
        queue.Enqueue(&v);
    }
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(queue.Dequeue()->val, i);
    // 20 of 40 is exactly half, which is not yet enough to move anything.
    EXPECT_EQ(queue.m_head, 20);
    EXPECT_EQ(queue.Dequeue()->val, 21);
    // The 21st removal passes half: the remaining 40 - 21 = 19 elements move to the front, so the
    // head is 0 and the tail 19.
    EXPECT_EQ(queue.m_head, 0);
    EXPECT_EQ(queue.m_tail, 19);
    EXPECT_EQ(queue.Dequeue()->val, 22);
    EXPECT_EQ(queue.Tail()->val, 40);
    EXPECT_EQ(queue.Size(), 18);
}

TEST_F(DsTest, PriorityTakesTheFirstOfEqualExtremes)
{
    CDS_Priority p;
    RValue out;
    RValue_SetUndefined(&out);
    p.DeleteMax(&out);
    // Taking from an empty queue overwrites the output with a real 0, while the find methods
    // return null.
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val, 0);
    EXPECT_EQ(p.FindMin(), nullptr);

    // Each pair is a value and its priority. The values 20 and 30 tie at 9, and the one added
    // first wins.
    const double pairs[][2] = {{10, 5}, {20, 9}, {30, 9}};
    for (const auto& pair : pairs) {
        RValue v = Number(pair[0]), pr = Number(pair[1]);
        p.Add(&v, &pr);
    }
    EXPECT_EQ(p.FindMax()->val, 20);
    EXPECT_EQ(p.FindMin()->val, 10);
    p.DeleteMax(&out);
    EXPECT_EQ(out.val, 20);
    EXPECT_EQ(p.Size(), 2);
    EXPECT_EQ(p.FindMax()->val, 30) << "the last pair moved into the hole";
    RValue thirty = Number(30), one = Number(1);
    p.ChangePriority(&thirty, &one);
    EXPECT_EQ(p.FindMin()->val, 30);
    EXPECT_EQ(p.FindPriority(&thirty)->val, 1);
    p.DeleteValue(&thirty);
    EXPECT_EQ(p.FindPriority(&thirty), nullptr);
}
