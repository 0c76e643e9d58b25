#include "VmFixture.h"

#include "core/Memory_Manager.h"
#include "vm/CScriptRef.h"

#include <gmock/gmock.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <thread>


using RValueTest = VmTest;

TEST_F(RValueTest, StringCopiesShareOneRecordUntilTheLastRelease)
{
    RValue a = Text("hello");
    RValue b = Undefined();
    RValue_Assign(&b, &a);
    ASSERT_EQ(a.pRefString, b.pRefString);
    EXPECT_EQ(a.pRefString->m_refCount, 2);

    RValue_Empty(&a);
    EXPECT_EQ(b.pRefString->m_refCount, 1);
    EXPECT_EQ(StringOf(&b), "hello");
    EXPECT_EQ(b.pRefString->m_length, 5);
    RValue_Empty(&b);  // the last release frees text and record (ASan would report a leak or a reuse)
    EXPECT_EQ(RValue_Kind(&b), VALUE_UNDEFINED);
}

TEST_F(RValueTest, AssigningANumberOverAStringReleasesItOnce)
{
    RValue keep = Text("shared");
    RValue slot = Undefined();
    RValue_Assign(&slot, &keep);
    RValue n = Number(3);
    RValue_Assign(&slot, &n);
    EXPECT_EQ(keep.pRefString->m_refCount, 1);
    EXPECT_EQ(slot.val, 3.0);
    RValue_Empty(&keep);
}

TEST_F(RValueTest, AssigningAValueToItselfKeepsItsOnlyString)
{
    RValue only = Text("sole holder");
    RValue_Assign(&only, &only);
    EXPECT_EQ(StringOf(&only), "sole holder");
    EXPECT_EQ(only.pRefString->m_refCount, 1);
    RValue_Empty(&only);
}

TEST_F(RValueTest, StringFromNullTextHasNoTextLengthZeroCountOne)
{
    RValue v = Undefined();
    RValue_SetString(&v, nullptr);
    ASSERT_EQ(RValue_Kind(&v), VALUE_STRING);
    EXPECT_EQ(v.pRefString->m_pString, nullptr);
    EXPECT_EQ(v.pRefString->m_length, 0);
    EXPECT_EQ(v.pRefString->m_refCount, 1);
    RValue_Empty(&v);
}

TEST_F(RValueTest, JoinCopiesBothPartsAndRefusesALengthBeyondTheRecord)
{
    RefString* ab = RefString_New("ab");
    RefString* cde = RefString_New("cde");
    RefString* none = RefString_New(nullptr);
    struct Case {
        const RefString* left;
        const RefString* right;
        const char* text;
    };
    for (const Case& c : {Case{ab, cde, "abcde"}, Case{cde, none, "cde"}, Case{nullptr, ab, "ab"}, Case{none, none, ""}}) {
        SCOPED_TRACE(c.text);
        RefString* joined = RefString_Join(c.left, c.right);
        ASSERT_NE(joined->m_pString, nullptr);
        EXPECT_STREQ(joined->m_pString, c.text);
        EXPECT_EQ(joined->m_length, static_cast<int32_t>(std::strlen(c.text)));
        EXPECT_EQ(joined->m_refCount, 1);
        RefString_Release(joined);
    }

    // Its length would not fit the record's 32 bits: an error, never a wrapped length.
    RefString huge{const_cast<char*>("x"), 1, INT32_MAX};
    try {
        RefString_Release(RefString_Join(&huge, ab));
        ADD_FAILURE() << "no error raised";
    } catch (const ZqTQLException& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("Memory allocation failed"));
    }
    g_SuppressErrors = true;
    g_ErrorWhileSuppressed = false;
    RefString* empty = RefString_Join(ab, &huge);
    g_SuppressErrors = false;
    EXPECT_TRUE(g_ErrorWhileSuppressed);
    EXPECT_EQ(empty->m_pString, nullptr);
    EXPECT_EQ(empty->m_length, 0);
    for (RefString* s : {empty, ab, cde, none})
        RefString_Release(s);
}

TEST_F(RValueTest, DroppedStringBlocksServeTheNextStringsAndLeaveWithTheirThread)
{
    // Text grown a piece at a time, released as it goes: every version reads right.
    RefString* text = RefString_New("");
    RefString* piece = RefString_New("xyz");
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        RefString* longer = RefString_Join(text, piece);
        RefString_Release(text);
        text = longer;
        expected += "xyz";
        ASSERT_EQ(text->m_length, static_cast<int32_t>(expected.size()));
        ASSERT_EQ(text->m_pString, expected) << i;
    }
    RefString_Release(text);
#ifndef RUNNER_MM_LARGE_ONLY
    // A block dropped here is the next one of about its size (the sanitizer build keeps none): a
    // cell of the thread's cache, with the pools on as the runner has them from start-up. On a
    // thread of its own, whose cache nothing else fills, with both texts made beforehand so that
    // no other request takes the cell in between.
    MemoryManager::Init();
    const std::string firstText(100, 'a');
    const std::string secondText(110, 'b');
    std::thread([&firstText, &secondText] {
        RefString* first = RefString_New(firstText.c_str());
        RefString_Release(first);
        RefString* second = RefString_New(secondText.c_str());
        EXPECT_EQ(second, first);
        EXPECT_EQ(second->m_pString, secondText);
        RefString_Release(second);
    }).join();
#endif

    // A thread's kept blocks (tens of kilobytes here) go back to the heap when it ends. The first
    // thread of a process leaves some of the C library's own bookkeeping behind: one runs first.
    std::thread([] {}).join();
    const long before = static_cast<long>(mallinfo2().uordblks);
    std::thread([] {
        for (int size = 0; size < 4000; size += 37)
            RefString_Release(RefString_New(std::string(size_t(size), 'c').c_str()));
    }).join();
    EXPECT_LT(std::labs(static_cast<long>(mallinfo2().uordblks) - before), 1024);
    RefString_Release(piece);
}

TEST_F(RValueTest, AccessorCopyIsPlainBitsWithoutBarrier)
{
    ZqObjectBase* old = NewStruct();
    ZqObjectBase* young = NewStruct();
    old->m_generation = 3;
    young->m_generation = 0;
    g_GCGenerations[0].Reset();

    RValue accessor;
    accessor.pObj = young;
    accessor.flags = 5;
    accessor.kind = VALUE_ACCESSOR;
    RValue copy = Undefined();
    PushContextStack(old);
    RValue_Assign(&copy, &accessor);
    PopContextStack(1);
    EXPECT_EQ(copy.pObj, young);
    EXPECT_EQ(copy.flags, 5u);
    EXPECT_EQ(g_GCGenerations[0].m_remembered.Find(young), nullptr);

    RValue object = Object(young);
    PushContextStack(old);
    RValue_Assign(&copy, &object);  // an object copy does pass the barrier
    PopContextStack(1);
    EXPECT_NE(g_GCGenerations[0].m_remembered.Find(young), nullptr);
}

namespace {
struct Counted : OwnedPointee {
    explicit Counted(int* deletions) : m_deletions(deletions) {}
    ~Counted() override { ++*m_deletions; }
    int* m_deletions;
};
}  // namespace

TEST_F(RValueTest, PtrValueDeletesItsPointeeOnlyWhenItOwnsIt)
{
    int deletions = 0;
    Counted notOwned(&deletions);
    RValue borrowed;
    borrowed.ptr = &notOwned;
    borrowed.flags = 0;
    borrowed.kind = VALUE_PTR;
    RValue_Free(&borrowed);
    EXPECT_EQ(deletions, 0);

    RValue owning;
    owning.ptr = new Counted(&deletions);
    owning.flags = RVF_OWNS_POINTER;
    owning.kind = VALUE_PTR;
    RValue_Free(&owning);
    RValue_Free(&owning);
    EXPECT_EQ(deletions, 1);

    // Flags and pointer bits that did not come from an owned pointee never cause a delete.
    int notAPointee = 0;
    RValue forged;
    forged.ptr = &notAPointee;
    forged.flags = RVF_OWNS_POINTER;
    forged.kind = VALUE_PTR;
    RValue_Free(&forged);
    forged.ptr = reinterpret_cast<void*>(0x1234);
    RValue_Free(&forged);
    EXPECT_EQ(deletions, 1);
}

TEST_F(RValueTest, UnsetIsNeverReleasedAndKindNamesFollowTheTable)
{
    RValue unset;
    unset.ptr = reinterpret_cast<void*>(0x1234);
    unset.flags = 0;
    unset.kind = VALUE_UNSET;
    RValue_Free(&unset);
    EXPECT_EQ(unset.ptr, reinterpret_cast<void*>(0x1234));

    struct Case {
        uint32_t kind;
        const char* name;
    };
    const Case cases[] = {{VALUE_REAL, "number"}, {VALUE_STRING, "string"}, {VALUE_ARRAY, "array"},
                          {VALUE_PTR, "ptr"}, {VALUE_UNDEFINED, "undefined"}, {VALUE_INT32, "int32"},
                          {VALUE_INT64, "int64"}, {VALUE_ACCESSOR, "accessor"}, {VALUE_NULL, "null"},
                          {VALUE_BOOL, "bool"}, {VALUE_REF, "ref"}, {VALUE_UNSET, "unknown"},
                          {0x42, "unknown"}, {0xAB000000u | VALUE_INT32, "int32"}};
    for (const Case& c : cases) {
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        v.kind = c.kind;
        EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
    }
    ZqObjectBase* s = NewStruct();
    RValue structValue = Object(s);
    EXPECT_STREQ(RValue_KindName(&structValue), "struct");
    RValue method;
    RValue_NewMethodObject(&method);
    EXPECT_STREQ(RValue_KindName(&method), "method");
}

TEST_F(RValueTest, KindsBeyondTheTableAreNeverTreatedAsReferences)
{
    // Only strings, arrays and objects are reference-counted; a stray kind word with the same low
    // five bits must not be taken for one.
    EXPECT_TRUE(RValue_KindIsRefCounted(VALUE_STRING));
    EXPECT_TRUE(RValue_KindIsRefCounted(VALUE_ARRAY));
    EXPECT_TRUE(RValue_KindIsRefCounted(VALUE_OBJECT));
    EXPECT_FALSE(RValue_KindIsRefCounted(VALUE_ACCESSOR));
    EXPECT_FALSE(RValue_KindIsRefCounted(VALUE_UNSET));
    EXPECT_FALSE(RValue_KindIsRefCounted(0x21));
}
