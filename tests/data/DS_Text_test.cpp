// The hex text form: fixtures written by hand from the layout, round trips and refusals.
#include "DsFixture.h"

#include <cstring>

#include "core/Memory_Manager.h"

namespace {
// Builds the hex text of a little-endian stream.
struct Hex {
    // The text so far. The methods append to it and return the object, so a whole stream can be
    // written as one chain.
    std::string text;
    // Takes the bytes in memory order, high digit first, so the little-endian result relies on a
    // little-endian host: 303 is 0x12F and becomes "2F010000".
    Hex& Bytes(const void* p, size_t n)
    {
        static const char digits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < n; ++i) {
            uint8_t b = static_cast<const uint8_t*>(p)[i];
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return *this;
    }
    Hex& I32(int32_t v) { return Bytes(&v, 4); }
    Hex& I64(int64_t v) { return Bytes(&v, 8); }
    Hex& F64(double d) { return Bytes(&d, 8); }
    // A string is its length and then its bytes, without a terminator: "hi" gives "02000000" and
    // "6869".
    Hex& Str(const char* s)
    {
        I32(int32_t(std::strlen(s)));
        return Bytes(s, std::strlen(s));
    }
    // A value starts with its kind, 0 for a real, followed by the eight bytes of the double.
    Hex& Real(double d) { return I32(0).F64(d); }
    const char* c_str() const { return text.c_str(); }
};

// Takes over a text returned by a container: copies it and frees the original, so calls can be
// nested without leaking. Null becomes an empty string.
std::string Take(char* text)
{
    std::string s = text ? text : "";
    MM_FREE(text);
    return s;
}
} // namespace

TEST_F(DsTest, ListTextsMatchTheLayout)
{
    CDS_List list;
    // The list's tag 303 and a count of 0.
    EXPECT_EQ(Take(list.WriteText()), "2F01000000000000");
    RValue one = Number(1);
    Owned hi(Text("hi"));
    list.Add(&one);
    list.Add(&hi);
    // Tag, count 2, then kind 0 with the double 1.0, then kind 1 with length 2 and "hi".
    EXPECT_EQ(Take(list.WriteText()), "2F0100000200000000000000000000000000F03F01000000020000006869");

    CDS_List back;
    // The temporary Hex lives until the call has returned, so the pointer from c_str() stays valid
    // while it is read. The second argument chooses the legacy value form.
    ASSERT_TRUE(back.ReadText(Hex().I32(303).I32(2).Real(1).I32(1).Str("hi").c_str(), false));
    ASSERT_EQ(back.Size(), 2);
    EXPECT_EQ(back.GetPtr(0)->val, 1);
    EXPECT_EQ(StringOf(back.GetPtr(1)), "hi");
}

TEST_F(DsTest, EveryContainerReadsBackWhatItWrote)
{
    RValue array;
    array.pArray = CreateArrayRef();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    array.pArray->Resize(2);
    RValue_SetReal(&array.pArray->m_elements[0], 4);
    RValue_SetString(&array.pArray->m_elements[1], "x");
    RValue i64;
    // Too large for 32 bits, so a reader that drops the upper half would be caught.
    i64.v64 = int64_t(1) << 40;
    i64.flags = 0;
    i64.kind = VALUE_INT64;
    Owned s(Text("s"));
    RValue values[] = {Number(2.5), s.v, array, i64, Undefined(), Int32(-3)};

    CDS_List list;
    CDS_Stack stack;
    CDS_Priority priority;
    CDS_Map map;
    for (RValue& v : values) {
        list.Add(&v);
        stack.Push(&v);
        priority.Add(&v, &v);
    }
    RValue key = Number(1);
    map.Add(&key, &array);
    map.Add(&s.v, &i64);

    CDS_List list2;
    ASSERT_TRUE(list2.ReadText(Take(list.WriteText()).c_str(), false));
    // Comparing the two texts checks every element at once; the lines below look at the array and
    // the int64 by themselves.
    EXPECT_EQ(Take(list2.WriteText()), Take(list.WriteText()));
    ASSERT_NE(list2.m_pProxy, nullptr) << "an array arrived";
    RValue* nested = list2.GetPtr(2);
    ASSERT_EQ(nested->kind, VALUE_ARRAY);
    EXPECT_EQ(nested->pArray->m_length, 2);
    EXPECT_EQ(StringOf(&nested->pArray->m_elements[1]), "x");
    EXPECT_EQ(list2.GetPtr(3)->v64, int64_t(1) << 40);

    CDS_Stack stack2;
    ASSERT_TRUE(stack2.ReadText(Take(stack.WriteText()).c_str(), false));
    EXPECT_EQ(Take(stack2.WriteText()), Take(stack.WriteText()));
    CDS_Priority priority2;
    ASSERT_TRUE(priority2.ReadText(Take(priority.WriteText()).c_str(), false));
    EXPECT_EQ(Take(priority2.WriteText()), Take(priority.WriteText()));
    CDS_Map map2;
    ASSERT_TRUE(map2.ReadText(Take(map.WriteText()).c_str(), false));
    EXPECT_EQ(Take(map2.WriteText()), Take(map.WriteText()));

    CDS_Grid grid(2, 3);
    // The cells lie row by row in memory, so cell (x, y) of this grid of width 2 is number x + 2 *
    // y.
    for (int i = 0; i < 6; ++i)
        RValue_SetReal(&grid.m_pCells[i], i);
    Hex expected;
    expected.I32(603).I32(2).I32(3);
    // The text goes down each column instead: column 0 holds 0, 2 and 4, column 1 holds 1, 3 and
    // 5.
    for (double cell : {0, 2, 4, 1, 3, 5})
        expected.Real(cell);
    EXPECT_EQ(Take(grid.WriteText()), expected.text) << "cells column by column";
    // Starts at another size to show that reading takes over the stored width and height.
    CDS_Grid grid2(1, 1);
    ASSERT_TRUE(grid2.ReadText(expected.c_str(), false));
    EXPECT_EQ(grid2.m_Width, 2);
    EXPECT_EQ(grid2.Cell(1, 2)->val, 5);

    CDS_Queue queue;
    for (double d : {7, 8, 9}) {
        RValue v = Number(d);
        queue.Enqueue(&v);
    }
    // One of three is not more than half, so the queue does not move its elements and the head
    // stays at 1.
    queue.Dequeue();
    Hex q;
    // Tag, tail 3, head 1 and capacity 16, then all 16 slots. The removed 7 is still written, and
    // the 13 unused slots are zeros.
    q.I32(203).I32(3).I32(1).I32(16).Real(7).Real(8).Real(9);
    for (int i = 0; i < 13; ++i)
        q.Real(0);
    EXPECT_EQ(Take(queue.WriteText()), q.text);
    CDS_Queue queue2;
    ASSERT_TRUE(queue2.ReadText(q.c_str(), false));
    EXPECT_EQ(queue2.Head()->val, 8);
    EXPECT_EQ(queue2.Size(), 2);
    RValue_Empty(&array);
}

TEST_F(DsTest, OlderVersionsAndLegacyFormsReadIn)
{
    CDS_List list;
    // Version 1: an array is always rows, also a single one.
    ASSERT_TRUE(list.ReadText(Hex().I32(301).I32(1).I32(2).I32(1).I32(1).Real(6).c_str(), false));
    // One row with one element stays nested: the 6 sits in an array within the array.
    RValue* v = list.GetPtr(0);
    ASSERT_EQ(v->kind, VALUE_ARRAY);
    ASSERT_EQ(v->pArray->m_length, 1);
    EXPECT_EQ(v->pArray->m_elements[0].pArray->m_elements[0].val, 6);

    // Version 2: one row is a flat array, two rows an array of arrays.
    ASSERT_TRUE(list.ReadText(Hex().I32(302).I32(1).I32(2).I32(1).I32(1).Real(6).c_str(), false));
    EXPECT_EQ(list.GetPtr(0)->pArray->m_elements[0].val, 6);
    // Two rows, the first of length 0 and the second holding the 6.
    ASSERT_TRUE(list.ReadText(Hex().I32(302).I32(1).I32(2).I32(2).I32(0).I32(1).Real(6).c_str(), false));
    EXPECT_EQ(list.GetPtr(0)->pArray->m_length, 2);
    EXPECT_EQ(list.GetPtr(0)->pArray->m_elements[1].pArray->m_elements[0].val, 6);

    // Legacy values: kind, double and string, always read as the string.
    ASSERT_TRUE(list.ReadText(Hex().I32(303).I32(1).I32(0).F64(9).I32(0).c_str(), true));
    // The stored kind 0 and the double 9 are ignored; the string of length 0 reads as a string
    // value whose text is null.
    EXPECT_EQ(list.GetPtr(0)->kind, VALUE_STRING);
    EXPECT_EQ(RValue_GetString(list.GetPtr(0)), nullptr);

    CDS_Map map;
    // The older map form separates its parts by colons. The key is hex text, 41 for "A", and the
    // value is the bits of a double with the highest byte first, so 3FF0000000000000 is 1.0.
    ASSERT_TRUE(map.ReadText("1:41:3FF0000000000000", false));
    Owned a(Text("A"));
    ASSERT_NE(map.FindValue(&a), nullptr);
    EXPECT_EQ(map.FindValue(&a)->m_value.val, 1);
    // This is the text of an empty list, which a map refuses. Unlike a list, the map loses what it
    // held before.
    EXPECT_FALSE(map.ReadText("2F01000000000000", false));
    EXPECT_EQ(map.Size(), 0) << "a refused map is left empty";
}

TEST_F(DsTest, MarksAndStructsDoNotSurviveTheText)
{
    CDS_List list;
    RValue marked = Number(3);
    // The mark sits in the kind's own bits, so it would reach the text unless the writer strips
    // it.
    marked.kind |= DS_MARK_MAP;
    list.Add(&marked);
    Owned st(Object(NewStruct()));
    list.Add(&st.v);
    std::string text = Take(list.WriteText());
    EXPECT_EQ(m_debug.text, "Attempting to WriteValue for unsupported type 6\n");
    CDS_List back;
    ASSERT_TRUE(back.ReadText(text.c_str(), false));
    EXPECT_EQ(back.GetPtr(0)->kind, VALUE_REAL);
    // The struct is reported once when written and once more when read, and comes back as
    // undefined without failing the whole text.
    EXPECT_EQ(back.GetPtr(1)->kind, VALUE_UNDEFINED);
    EXPECT_EQ(m_debug.text,
              "Attempting to WriteValue for unsupported type 6\nAttempting to ReadValue for unsupported type 6\n");
}

TEST_F(DsTest, DamagedTextsAreRefusedAndLeaveTheContainer)
{
    CDS_List list;
    RValue keep = Number(42);
    list.Add(&keep);
    // One hundred arrays of one element inside each other, more nesting than the reader accepts.
    std::string deep = Hex().I32(303).I32(1).text;
    for (int i = 0; i < 100; ++i)
        deep += Hex().I32(2).I32(1).text;
    // In order: a negative count, a count of 1000 with one element behind it, an array length far
    // beyond the text, the deep nesting, and the tag of a queue.
    const std::string refused[] = {
        Hex().I32(303).I32(-1).text,
        Hex().I32(303).I32(1000).Real(1).text,
        Hex().I32(303).I32(1).I32(2).I32(0x7FFFFFFF).text,
        deep,
        Hex().I32(203).text,
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(list.ReadText(text.c_str(), false)) << text;
        ASSERT_EQ(list.Size(), 1);
        EXPECT_EQ(list.GetPtr(0)->val, 42);
    }

    CDS_Queue queue;
    // The numbers after the tag are tail, head and capacity. Here the head 2 lies beyond the tail
    // 1; in the next text the tail 5 exceeds the capacity 4.
    EXPECT_FALSE(queue.ReadText(Hex().I32(203).I32(1).I32(2).I32(4).Real(0).Real(0).Real(0).Real(0).c_str(), false));
    EXPECT_FALSE(queue.ReadText(Hex().I32(203).I32(5).I32(0).I32(4).Real(0).Real(0).Real(0).Real(0).c_str(), false));
    CDS_Grid grid(1, 1);
    // 100000 by 100000 is ten thousand million cells, more than an int32 can count.
    EXPECT_FALSE(grid.ReadText(Hex().I32(603).I32(100000).I32(100000).c_str(), false));
    EXPECT_FALSE(grid.ReadText(Hex().I32(603).I32(-1).I32(2).c_str(), false));
    EXPECT_EQ(grid.m_Width, 1);

    // A short text still reads zeros for what is missing.
    ASSERT_TRUE(list.ReadText(Hex().I32(303).I32(1).I32(0).c_str(), false));
    // The text ends right after the kind, and the eight missing bytes of the double read as zero.
    EXPECT_EQ(list.GetPtr(0)->val, 0);
}
