/*
 * Exercises script arrays through RValue_SetIndexed and RValue_GetIndexed: when a write copies a
 * shared array and when it lands in place, how arrays grow, what bad indices and wrong kinds lead
 * to, and how dead arrays are freed. Whether a write copies depends on g_CurrentArrayOwner and on
 * how many values hold the array, so tests set that global before a step and compare array
 * pointers after it. The last test sends indexed access through property objects, whose routines
 * work on g_backing.
 */
#include "VmFixture.h"

#include "vm/Code_Main.h"
#include "vm/RuntimeError.h"

namespace {
constexpr int64_t OWNER_A = 0x1000;
constexpr int64_t OWNER_B = 0x2000;

class ArrayTest : public VmTest {
protected:
    // An array of the numbers 0..n-1 made by code of the given owner.
    static RValue MakeArray(int64_t owner, int n)
    {
        // The global stays set after the return, so later writes count as this owner's until a
        // test changes it.
        g_CurrentArrayOwner = owner;
        RValue v = Undefined();
        for (int i = 0; i < n; ++i) {
            RValue e = Number(i);
            RValue_SetIndexed(&v, &e, nullptr, i);
        }
        return v;
    }

    static void Write(RValue* target, int index, double value)
    {
        RValue v = Number(value);
        RValue_SetIndexed(target, &v, nullptr, index);
    }

    // Reads the element directly, with no check of kind or length: v must hold an array, index
    // must be below m_length and the element must be a number.
    static double At(const RValue* v, int index) { return v->pArray->m_elements[index].val; }
};
}  // namespace

TEST_F(ArrayTest, WriteFromAnotherOwnerCopiesOnceAndLeavesTheOriginalUntouched)
{
    RValue a = MakeArray(OWNER_A, 3);
    RValue b = Undefined();
    RValue_Assign(&b, &a);
    RefDynamicArrayOfRValue* original = a.pArray;
    EXPECT_EQ(original->m_refCount, 2);

    // Both conditions for a copy now hold: the array has two holders, and the current owner is not
    // the one that made it.
    g_CurrentArrayOwner = OWNER_B;
    Write(&b, 1, 99);
    RefDynamicArrayOfRValue* copy = b.pArray;
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->m_owner, OWNER_B);
    // b gave up its share when it took the copy, so the count drops from 2 to 1.
    EXPECT_EQ(original->m_refCount, 1);
    EXPECT_EQ(At(&a, 1), 1.0);
    EXPECT_EQ(At(&b, 1), 99.0);

    Write(&b, 2, 77);  // now the writer owns its copy: in place
    EXPECT_EQ(b.pArray, copy);
    EXPECT_EQ(At(&a, 2), 2.0);
}

TEST_F(ArrayTest, SameOwnerOrSingleHolderWritesInPlace)
{
    RValue a = MakeArray(OWNER_A, 2);
    RValue b = Undefined();
    RValue_Assign(&b, &a);
    Write(&b, 0, 5);  // still owner A
    EXPECT_EQ(a.pArray, b.pArray);
    // The write through b shows in a, because both still hold the same array.
    EXPECT_EQ(At(&a, 0), 5.0);

    RValue single = MakeArray(OWNER_A, 2);
    // Has to follow MakeArray, which sets the global to OWNER_A itself.
    g_CurrentArrayOwner = OWNER_B;
    RefDynamicArrayOfRValue* before = single.pArray;
    Write(&single, 0, 6);  // one holder: no copy even from another owner
    EXPECT_EQ(single.pArray, before);
}

TEST_F(ArrayTest, WithCopyOnWriteOffEveryHolderSeesTheWrite)
{
    // With the switch off, the conditions that forced a copy in the first test, two holders and a
    // foreign owner, write straight through to the shared array.
    g_ArrayCopyOnWrite = false;
    RValue a = MakeArray(OWNER_A, 2);
    RValue b = Undefined();
    RValue_Assign(&b, &a);
    g_CurrentArrayOwner = OWNER_B;
    Write(&b, 1, 42);
    EXPECT_EQ(a.pArray, b.pArray);
    EXPECT_EQ(At(&a, 1), 42.0);
}

TEST_F(ArrayTest, FetchForWriteClonesOnAnotherOwnerBeforeGrowing)
{
    // There is a single holder here, a case where RValue_SetIndexed writes in place even for
    // another owner; the fetch for write is stricter.
    RValue a = MakeArray(OWNER_A, 2);
    RefDynamicArrayOfRValue* original = a.pArray;
    g_CurrentArrayOwner = OWNER_B;
    RValue slot = Undefined();
    // With both flags true the result is a pointer to the element, not its value. Index 4 is past
    // the length of 2, so the array grows to 5 elements.
    ASSERT_TRUE(RValue_GetIndexed(&slot, &a, nullptr, 4, true, true));
    // The fetch for write clones whatever the count; the original keeps its length.
    EXPECT_NE(a.pArray, original);
    EXPECT_EQ(original->m_length, 2);
    EXPECT_EQ(a.pArray->m_length, 5);
    ASSERT_EQ(RValue_Kind(&slot), VALUE_PTR);
    RValue* element = static_cast<RValue*>(slot.ptr);
    // The pointer leads into the clone's own storage, so what is written through it lands in the
    // array a now holds.
    EXPECT_EQ(element, &a.pArray->m_elements[4]);
    EXPECT_EQ(RValue_Kind(element), VALUE_ARRAY);  // ready to be indexed further
    EXPECT_EQ(g_LastArrayWritten, a.pArray);
}

TEST_F(ArrayTest, GrowingFillsWithZerosAndStringsTurnIntoArrays)
{
    RValue v = Undefined();
    // Writing index 5 of an undefined value makes an array of 6; the skipped elements 0 to 4
    // become real zeros, not undefined.
    Write(&v, 5, 1);
    ASSERT_EQ(v.pArray->m_length, 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(RValue_Kind(&v.pArray->m_elements[i]), VALUE_REAL);
        EXPECT_EQ(At(&v, i), 0.0);
    }

    RValue s = Text("was a string");
    // The text is dropped, not kept as an element: the new array has just the one written.
    Write(&s, 0, 3);
    ASSERT_EQ(RValue_Kind(&s), VALUE_ARRAY);
    EXPECT_EQ(s.pArray->m_length, 1);
}

TEST_F(ArrayTest, OutOfRangeReadsFillTheIndexErrorRecord)
{
    RValue a = MakeArray(OWNER_A, 3);
    // Starting from a text shows that a failed read still overwrites the result, with the number
    // 0.
    RValue out = Text("old");
    EXPECT_FALSE(RValue_GetIndexed(&out, &a, nullptr, 3, false, false));
    EXPECT_EQ(RValue_Kind(&out), VALUE_REAL);
    EXPECT_EQ(out.val, 0.0);
    // A bad index is recorded here, not thrown; the record keeps both the index asked for and the
    // length at that time.
    EXPECT_TRUE(g_IndexError.m_set);
    EXPECT_EQ(g_IndexError.m_index, 3);
    EXPECT_EQ(g_IndexError.m_length, 3);

    // Cleared so that a set record below can come from the write alone.
    g_IndexError = IndexErrorRecord{};
    // A negative index neither grows the array nor changes its length.
    Write(&a, -1, 1);
    EXPECT_TRUE(g_IndexError.m_set);
    EXPECT_EQ(g_IndexError.m_index, -1);
    EXPECT_EQ(a.pArray->m_length, 3);
}

TEST_F(ArrayTest, ErrorsOfIndexedAccess)
{
    RValue number = Number(1);
    RValue out = Undefined();
    RValue unset;
    unset.v64 = 0;
    unset.flags = 0;
    unset.kind = VALUE_UNSET;
    RValue immutable = MakeArray(OWNER_A, 1);
    immutable.pArray->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    // Index 2147483647 needs 2147483648 elements of 16 bytes, which is the 34359738368 bytes named
    // in the last message.
    RValue big = MakeArray(OWNER_A, 1);

    struct Case {
        const char* message;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"trying to index a variable which is not an array", [&] { RValue_GetIndexed(&out, &number, nullptr, 0, false, false); }},
        {"ARRAY argument is unset", [&] { ArrayElementForRead(&unset, 0); }},
        {"Unable to write to immutable array", [&] { Write(&immutable, 0, 2); }},
        {"Memory allocation failed: Attempting to allocate 34359738368 bytes\n", [&] { Write(&big, INT32_MAX, 2); }},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            // Reached when the call returns normally; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const ZqTQLException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(ArrayTest, CopiedArrayWithoutOwnerTakesTheCurrentOne)
{
    RValue v;
    // An array made directly has owner 0 and one reference, which v takes over.
    v.pArray = CreateArrayRef();
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    EXPECT_EQ(v.pArray->m_owner, 0);
    g_CurrentArrayOwner = OWNER_B;
    RValue copy = Undefined();
    RValue_Assign(&copy, &v);
    // Sharing the array is what stamps the owner, and it shows through the source value too, as
    // both hold one array.
    EXPECT_EQ(v.pArray->m_owner, OWNER_B);

    // Releasing every holder leaves the array to the collector.
    RefDynamicArrayOfRValue* array = v.pArray;
    RValue_Empty(&copy);
    RValue_Empty(&v);
    EXPECT_EQ(array->m_refCount, 0);
    // The array can still be read at count 0 and keeps its slot, so the test has to free it
    // itself.
    EXPECT_EQ(ObjectSlotTable_Get(array->m_slotIndex), array);
    GC_FreeObject(array, false);
}

// Runs of elements holding one text are let go of at once: the text kept outside keeps its own
// reference, and one that only the array held is freed (the sanitizers see a leak or a second
// free).
TEST_F(ArrayTest, DeferredFreeOfAnArrayKeepsStringElementsUntilDrained)
{
    RValue a = Undefined();
    RValue s = Text("element");
    RValue only = Text("only in the array");
    // Four elements share the text, which with s makes 5 references. Index 5 is set apart from 0
    // to 2 so that equal texts occur both in a run and alone.
    for (int32_t i : {0, 1, 2, 5})
        RValue_SetIndexed(&a, &s, nullptr, i);
    // A number between the texts breaks the run, so elements that hold no reference are covered as
    // well.
    Write(&a, 3, 5);
    RValue_SetIndexed(&a, &only, nullptr, 4);
    RValue_SetIndexed(&a, &only, nullptr, 6);
    RValue_SetIndexed(&a, &only, nullptr, 7);
    // From here the array's elements 4, 6 and 7 hold the sole references to this text.
    RValue_Empty(&only);
    RefString* text = s.pRefString;
    RefDynamicArrayOfRValue* array = a.pArray;
    RValue_Empty(&a);

    DeferredFreeList list;
    GC_FreeObjectDeferred(array, false, &list);
    EXPECT_EQ(list.m_arrayCount, 1);
    EXPECT_EQ(list.m_valueCount, 0) << "the text waits in its element, not in an entry of its own";
    // Queuing released nothing yet: s and the four elements still count.
    EXPECT_EQ(text->m_refCount, 5);
    list.Drain();
    EXPECT_EQ(text->m_refCount, 1);
    RValue_Empty(&s);
}

// A dead array's elements are released before any dead array is deleted, whatever the order the
// freeing pass met them in: an element may hold another dead array.
TEST_F(ArrayTest, DeferredFreeReleasesEveryArraysElementsBeforeDeletingAny)
{
    RValue inner = Undefined();
    Write(&inner, 0, 1);
    RValue outer = Undefined();
    RValue_SetIndexed(&outer, &inner, nullptr, 0);
    RefDynamicArrayOfRValue* innerArray = inner.pArray;
    RefDynamicArrayOfRValue* outerArray = outer.pArray;
    RValue_Empty(&inner);
    RValue_Empty(&outer);
    // Emptying outer did not release its element, which still holds the inner array.
    EXPECT_EQ(innerArray->m_refCount, 1);

    DeferredFreeList list;
    // The list deletes its arrays last first: the inner one goes before the outer one's element
    // would be released, were elements released with their arrays.
    GC_FreeObjectDeferred(outerArray, false, &list);
    GC_FreeObjectDeferred(innerArray, false, &list);
    list.Drain();
    EXPECT_EQ(list.m_arrayCount, 0);
}

namespace {
double g_backing[4];

void ReadBacking(RValue& result, CInstance*, CInstance*, int, RValue** args)
{
    // The index arrives as an integer in v64, not as a real; ARRAY_INDEX_NONE stands for a read
    // without an index and must not reach g_backing.
    int64_t index = args[0]->v64;
    RValue_SetReal(&result, index == ARRAY_INDEX_NONE ? -1 : g_backing[index]);
}

void WriteBacking(RValue&, CInstance*, CInstance*, int, RValue** args)
{
    // The setter gets the new value first and the index second.
    g_backing[args[1]->v64] = args[0]->val;
}
}  // namespace

TEST_F(ArrayTest, PropertyObjectsReadAndWriteThroughTheirRoutines)
{
    ZqObjectBase* owner = NewStruct();
    RValue property = Object(CreatePropertyObject(owner, ReadBacking, WriteBacking));
    EXPECT_STREQ(property.pObj->m_class, "Property");

    RValue seven = Number(7);
    RValue_SetIndexed(&property, &seven, nullptr, 2);
    EXPECT_EQ(g_backing[2], 7.0);
    RValue out = Undefined();
    EXPECT_TRUE(RValue_GetIndexed(&out, &property, nullptr, 2, false, false));
    EXPECT_EQ(out.val, 7.0);

    RValue unbound = Object(CreatePropertyObject(nullptr, nullptr, nullptr));
    // Turns a raised error into its text; the fallback matches none of the expected messages, so a
    // call that raises nothing fails the comparison.
    auto message = [&](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const ZqTQLException& e) {
            return e.what();
        }
        return "<no error>";
    };
    EXPECT_EQ(message([&] { RValue_GetIndexed(&out, &unbound, nullptr, 0, false, false); }), "Unable to get property");
    EXPECT_EQ(message([&] { RValue_SetIndexed(&unbound, &seven, nullptr, 0); }), "Unable to set property");
    // The getter exists but has no object to run on, which gives a different message from a
    // missing getter.
    RValue selfless = Object(CreatePropertyObject(nullptr, ReadBacking, nullptr));
    EXPECT_EQ(message([&] { RValue_GetIndexed(&out, &selfless, nullptr, 0, false, false); }),
              "Dynamically bound property called with NULL self");

    // Its routines are out of reach of variable writes.
    SetVarReal(property.pObj, "anything", 1, RVF_DEFAULT_MEMBER);
    RValue* routine = property.pObj->GetSlotOrOwnVar(1);
    // The pointer handed out must not be the address of the object's own slot 1, or a variable
    // write through it would land there.
    EXPECT_NE(routine, &property.pObj->m_slots[1]);
}
