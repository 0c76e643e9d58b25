#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Memory_Manager.h"
#include "core/Narrow_Copy.h"
#include "core/Pointer_Array.h"

namespace
{

struct Counted
{
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() { ++*deaths; }
    int* deaths;
};

// Records which slots are dropped, in order.
class RecordingArray : public cArray<int*>
{
public:
    void DropElement(int32_t index) override
    {
        dropped.push_back(index);
        cArray<int*>::DropElement(index);
    }
    std::vector<int32_t> dropped;
};

// Texts longer than the largest pool cell, so that they are heap blocks the memory manager counts
// and recognises whether or not its pools are in use. Freed blocks are never inspected: the count
// of heap blocks tells whether something was freed.
constexpr size_t kTextBlock = 1024;

char* NewText(const char* text)
{
    char* copy = static_cast<char*>(MemoryManager::Alloc(kTextBlock, __FILE__, __LINE__, true));
    std::strcpy(copy, text);
    return copy;
}

TEST(PointerArray, ShrinkDropsTheCutSlotsInOrder)
{
    int values[5] = {};
    RecordingArray a;
    a.SetLength(5);
    for (int i = 0; i < 5; ++i)
        a[i] = &values[i];
    a.SetLength(2);
    EXPECT_EQ(a.dropped, (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(a.Length(), 2);
    EXPECT_EQ(a[1], &values[1]);

    a.dropped.clear();
    a.SetLength(2);
    EXPECT_TRUE(a.dropped.empty());
    a.SetLength(0);
    EXPECT_EQ(a.dropped, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(a.m_pArray, nullptr);
}

TEST(PointerArray, GrowthFromEightKeepsElementsAndNullsNewSlots)
{
    int values[8] = {};
    cArray<int*> a(8);
    ASSERT_EQ(a.Length(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(a[i], nullptr);
        a[i] = &values[i];
    }
    a.SetLength(16);
    EXPECT_EQ(a.Length(), 16);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a[i], &values[i]);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(a[i], nullptr);

    a.SetLength(-3); // a bad length empties the array instead of corrupting it
    EXPECT_EQ(a.Length(), 0);
}

TEST(PointerArray, OwningDeleteDeletesDroppedAndRemainingElements)
{
    int deaths = 0;
    {
        cOwningArrayDelete<Counted*> a(8);
        for (int i = 0; i < 6; ++i)
            a[i] = new Counted(&deaths);
        a.SetLength(4);
        EXPECT_EQ(deaths, 2);
    }
    EXPECT_EQ(deaths, 6);
}

TEST(PointerArray, OwningFreeFreesItsTexts)
{
    const int64_t before = MemoryManager::HeapBlockCount();
    {
        cOwningArrayFree<char*> names(100); // a slot array too large for the pools
        names[0] = NewText("kept");
        names[80] = NewText("cut");
        const int64_t filled = MemoryManager::HeapBlockCount();
        EXPECT_EQ(filled, before + 3);
        names.SetLength(70); // still too large for the pools: only the text goes
        EXPECT_EQ(MemoryManager::HeapBlockCount(), filled - 1);
        EXPECT_STREQ(names[0], "kept");
    }
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before);
}

TEST(PointerArray, MemoryArrayClearFreesOnlyItsOwnBlocks)
{
    // A text inside a loaded image has other data in front of it, as here.
    static char image[64] = "header bytes of the loaded image";
    char* const inImage = image + 40;
    std::strcpy(inImage, "in data");

    const int64_t before = MemoryManager::HeapBlockCount();
    cARRAY_MEMORY<const char*> a;
    a.SetLength(100);
    a[0] = NewText("owned");
    a[1] = inImage;
    EXPECT_EQ(a[2], nullptr);
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before + 2);
    a.Clear();
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before);
    EXPECT_EQ(a.Length(), 0);
    EXPECT_EQ(a.m_pArray, nullptr);
    EXPECT_STREQ(inImage, "in data");
}

TEST(PointerArray, MemoryArrayShrinkLeavesCutElementsToTheCaller)
{
    char* handedOn = NewText("handed on");
    cARRAY_MEMORY<char*> a;
    a.SetLength(2);
    a[1] = handedOn;
    a.SetLength(1);
    EXPECT_EQ(a.Length(), 1);
    EXPECT_TRUE(MemoryManager::IsAllocated(handedOn));
    EXPECT_STREQ(handedOn, "handed on");
    MemoryManager::Free(handedOn);
}

TEST(NarrowCopy, KeepsTheLowByteOfEachUnit)
{
    char* narrow = NarrowCopy(u"Ab\u00e9\u0141z");
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::strlen(narrow), 5u);
    EXPECT_EQ(static_cast<unsigned char>(narrow[2]), 0xE9u);
    EXPECT_EQ(static_cast<unsigned char>(narrow[3]), 0x41u); // U+0141 loses its high byte
    EXPECT_EQ(narrow[4], 'z');
    MemoryManager::Free(narrow);
    EXPECT_EQ(NarrowCopy(nullptr), nullptr);
}

} // namespace
