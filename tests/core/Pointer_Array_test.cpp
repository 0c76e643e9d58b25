#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Memory_Manager_StandIn.h"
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

char* NewText(const char* text)
{
    char* copy = static_cast<char*>(MemoryManager::Alloc(std::strlen(text) + 1, __FILE__, __LINE__, false));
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
    char* kept = NewText("kept");
    char* cut = NewText("cut");
    {
        cOwningArrayFree<char*> names(2);
        names[0] = kept;
        names[1] = cut;
        names.SetLength(1);
        EXPECT_FALSE(MemoryManager::IsAllocated(cut));
        EXPECT_TRUE(MemoryManager::IsAllocated(kept));
        EXPECT_STREQ(names[0], "kept");
    }
    EXPECT_FALSE(MemoryManager::IsAllocated(kept));
}

TEST(PointerArray, MemoryArrayClearFreesOnlyItsOwnBlocks)
{
    // A text inside a loaded image has other data in front of it, as here.
    static char image[64] = "header bytes of the loaded image";
    char* const kInImage = image + 40;
    std::strcpy(kInImage, "in data");
    char* owned = NewText("owned");
    cARRAY_MEMORY<const char*> a;
    a.SetLength(3);
    a[0] = owned;
    a[1] = kInImage;
    EXPECT_EQ(a[2], nullptr);
    a.Clear();
    EXPECT_FALSE(MemoryManager::IsAllocated(owned));
    EXPECT_EQ(a.Length(), 0);
    EXPECT_EQ(a.m_pArray, nullptr);
    EXPECT_STREQ(kInImage, "in data");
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
    EXPECT_TRUE(MemoryManager::IsAllocated(narrow));
    MemoryManager::Free(narrow);
    EXPECT_EQ(NarrowCopy(nullptr), nullptr);
}

} // namespace
