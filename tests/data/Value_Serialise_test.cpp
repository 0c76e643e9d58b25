/*
 * Writes script values into a growing buffer, reads them back and compares the two, then feeds the
 * reader streams that no writer would make. Each value starts with a 32-bit kind word; an array
 * follows it with a 32-bit count and its elements in the same form, which makes both directions
 * recursive. Writing leaves the position at the end, so a test has to seek to 0 before reading.
 * The last test covers the array ordering that the round trips rely on for equality.
 */
#include "vm/VmFixture.h"

#include "data/Buffer_Class.h"
#include "vm/Array_Compare.h"
#include "data/Value_Serialise.h"

#include <cstring>

namespace {

// Builds an array value by hand from copies of the given elements. The caller frees the result;
// elements that are arrays themselves are not freed separately, since the tests free only the
// outermost value.
RValue ArrayOf(std::initializer_list<RValue> elements)
{
    RValue v;
    v.pArray = CreateArrayRef();
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    v.pArray->Resize(static_cast<int64_t>(elements.size()));
    int i = 0;
    for (const RValue& e : elements)
        v.pArray->m_elements[i++] = e;
    return v;
}

} // namespace

class ValueSerialiseTest : public VmTest {};

TEST_F(ValueSerialiseTest, ArrayOfNumberAndStringHasTheByteLayout)
{
    RValue array = ArrayOf({Number(1), Text("x")});
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    RValue_Serialise(&array, &buffer);
    // Array kind 2 and count 2, then number kind 0 with the eight little-endian bytes of 1.0, then
    // string kind 1 with 'x' and its terminator: 4 + 4 + 12 + 6 = 26 bytes. A string carries no
    // length.
    const uint8_t expected[] = {2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 0, 0, 0, 'x', 0};
    ASSERT_EQ(buffer.m_UsedSize, static_cast<int32_t>(sizeof expected));
    EXPECT_EQ(memcmp(buffer.m_pData, expected, sizeof expected), 0);

    buffer.Seek(0, 0);
    RValue back;
    RValue_SetUndefined(&back);
    RValue_Deserialise(&back, &buffer);
    ASSERT_EQ(RValue_Kind(&back), VALUE_ARRAY);
    // The reader builds an array of its own, so both values have to be freed.
    EXPECT_NE(back.pArray, array.pArray);
    EXPECT_EQ(Array_Compare(back.pArray, array.pArray), 0);
    RValue_Free(&back);
    RValue_Free(&array);
}

TEST_F(ValueSerialiseTest, NestedArraysOfEveryKindReadBackEqual)
{
    RValue i32;
    i32.v64 = 0;
    i32.v32 = -5;
    i32.flags = 0;
    i32.kind = VALUE_INT32;
    RValue i64;
    // This value does not fit 32 bits, so a payload cut to an int would be noticed.
    i64.v64 = int64_t{1} << 40;
    i64.flags = 0;
    i64.kind = VALUE_INT64;
    RValue flag;
    RValue_SetBool(&flag, true);
    RValue inner = ArrayOf({Text("deep"), ArrayOf({}), Number(2.5)});
    RValue outer = ArrayOf({inner, i32, i64, flag, Undefined(), Text("")});

    Buffer_Standard buffer(0, eBuffer_Grow, 8); // every element aligned: the reader aligns the same way
    RValue_Serialise(&outer, &buffer);
    buffer.Seek(0, 0);
    RValue back;
    RValue_SetUndefined(&back);
    RValue_Deserialise(&back, &buffer);
    ASSERT_EQ(RValue_Kind(&back), VALUE_ARRAY);
    ASSERT_EQ(back.pArray->m_length, 6);
    EXPECT_EQ(Array_Compare(back.pArray, outer.pArray), 0);
    RValue* kinds = back.pArray->m_elements;
    EXPECT_EQ(RValue_Kind(&kinds[0]), VALUE_ARRAY);
    EXPECT_EQ(RValue_Kind(&kinds[1]), VALUE_INT32);
    EXPECT_EQ(kinds[2].v64, int64_t{1} << 40);
    EXPECT_EQ(RValue_Kind(&kinds[3]), VALUE_BOOL);
    EXPECT_EQ(RValue_Kind(&kinds[4]), VALUE_UNDEFINED);
    EXPECT_STREQ(RValue_GetString(&kinds[5]), "");
    EXPECT_STREQ(RValue_GetString(&kinds[0].pArray->m_elements[0]), "deep");
    RValue_Free(&back);
    RValue_Free(&outer);
}

TEST_F(ValueSerialiseTest, StructWritesItsKindWordAndReadsBackWithoutObject)
{
    RValue object = Object(NewStruct());
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    RValue_Serialise(&object, &buffer);
    EXPECT_EQ(buffer.m_UsedSize, 4);
    buffer.Seek(0, 0);
    // Starts as a number so that the object kind and the null pointer can only come from the
    // reader.
    RValue back = Number(9);
    RValue_Deserialise(&back, &buffer);
    EXPECT_EQ(RValue_Kind(&back), VALUE_OBJECT);
    EXPECT_EQ(back.pObj, nullptr);
}

TEST_F(ValueSerialiseTest, SelfContainingArraysAndDamagedStreamsStayBounded)
{
    RValue loop = ArrayOf({Number(1), Number(2)});
    RValue copy = loop;
    // The element stored below is a second holder of the array, so it needs a reference of its
    // own.
    ArrayAddRef(loop.pArray);
    loop.pArray->m_elements[1] = copy; // the array holds itself
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    RValue_Serialise(&loop, &buffer);
    // The header and first number take 4 + 4 + 12 = 20 bytes, so the limit leaves room for little
    // more than one further pass through the loop.
    EXPECT_LT(buffer.m_UsedSize, 64);
    // Breaks the loop before the extra reference is given back; while the array held itself,
    // freeing loop could not bring its count to zero.
    loop.pArray->m_elements[1] = Number(0);
    ArrayRelease(loop.pArray);
    RValue_Free(&loop);

    // An array claiming two billion elements, and arrays nested past any save's depth.
    Buffer_Standard claim(0, eBuffer_Grow, 1);
    // 2 is the array kind word. The stream ends right after the count, so the length must follow
    // the data present and not the claim.
    RValue two = Number(2), huge = Number(2000000000);
    claim.Write(eBuffer_U32, &two);
    claim.Write(eBuffer_S32, &huge);
    claim.Seek(0, 0);
    RValue back;
    RValue_SetUndefined(&back);
    RValue_Deserialise(&back, &claim);
    EXPECT_LE(back.pArray->m_length, 1);
    RValue_Free(&back);

    Buffer_Standard deep(0, eBuffer_Grow, 1);
    RValue one = Number(1);
    // Each round opens an array whose single element is the next array. A reader recursing without
    // a depth limit could run out of stack here.
    for (int i = 0; i < 100000; ++i) {
        deep.Write(eBuffer_U32, &two);
        deep.Write(eBuffer_S32, &one);
    }
    deep.Seek(0, 0);
    RValue_SetUndefined(&back);
    RValue_Deserialise(&back, &deep);
    EXPECT_EQ(RValue_Kind(&back), VALUE_ARRAY);
    RValue_Free(&back);

    // Unknown kinds carry nothing usable and read back as undefined.
    Buffer_Standard odd(0, eBuffer_Grow, 1);
    RValue accessor = Number(VALUE_ACCESSOR);
    odd.Write(eBuffer_U32, &accessor);
    odd.Seek(0, 0);
    RValue_Deserialise(&back, &odd);
    EXPECT_EQ(RValue_Kind(&back), VALUE_UNDEFINED);
}

TEST_F(ValueSerialiseTest, ArrayCompareOrdersByLengthThenElements)
{
    RValue a = ArrayOf({Number(1), Number(2)});
    RValue b = ArrayOf({Number(1), Number(2.000001)});
    RValue c = ArrayOf({Number(1)});
    RValue d = ArrayOf({Number(1), Number(3)});
    EXPECT_EQ(Array_Compare(a.pArray, b.pArray), 0); // within the tolerance
    // The sign runs opposite to strcmp: the longer array gives a negative result, and so does the
    // one with the greater element, which is why 2 against 3 is positive below.
    EXPECT_LT(Array_Compare(a.pArray, c.pArray), 0);
    EXPECT_GT(Array_Compare(a.pArray, d.pArray), 0);
    for (RValue* v : {&a, &b, &c, &d})
        RValue_Free(v);
}
