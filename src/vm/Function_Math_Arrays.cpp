// Array built-ins. Unlike script assignment they change the array that the argument holds, in
// place, for every holder: no copy-on-write clone is ever made on their behalf.
#include "vm/Array_Compare.h"
#include "vm/Builtin_Args.h"
#include "vm/Code_Main.h"
#include "vm/Function_Math.h"
#include "vm/Function_Math_Routines.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"
#include "vm/Value_Convert.h"

#include "vm/Value_Compare.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

using Args = RValue*;

// The array a value holds (null for any other value or an array value without storage).
// A ptr argument is not followed: its payload may come from a script, and the interpreter
// hands arrays over as array values.
RefDynamicArrayOfRValue* ArrayOf(const RValue* v)
{
    return RValue_Kind(v) == VALUE_ARRAY ? v->pArray : nullptr;
}

// Unlike ArrayOf this accepts an array value without storage, so callers can tell "not an array"
// from "an array, but the call is wrong" when they pick a message. The index is tested against
// argc first, so an argument that was not passed is not read.
bool IsArray(int argc, const RValue* a, int index)
{
    return index < argc && RValue_Kind(&a[index]) == VALUE_ARRAY;
}

// Runs an indexed access under the array's own owner token, so that it never clones.
class OwnerScope {
public:
    // The old token is saved before the body runs, even for a null array, so the destructor can
    // restore it unconditionally. Scopes may nest: F_ArrayGet2D opens one for the outer array and
    // one for the row, and they unwind in reverse order.
    explicit OwnerScope(const RefDynamicArrayOfRValue* array) : m_saved(g_CurrentArrayOwner)
    {
        if (array != nullptr)
            g_CurrentArrayOwner = array->m_owner;
    }
    ~OwnerScope() { g_CurrentArrayOwner = m_saved; }
    // A copy would put the saved token back a second time, at the end of some other scope, so
    // copying is ruled out.
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    int64_t m_saved;
};

// Raises the recorded index error with the built-in's message, if an access recorded one.
// Each built-in clears the record first, so a failure of an earlier access is not reported again.
bool RaiseIndexError(const char* format)
{
    // The format must take two integers, the index and then the length. A true result means the
    // error was raised and the caller has to stop.
    if (!g_IndexError.m_set)
        return false;
    // Cleared before raising, so the record cannot be reported twice. Only the flag changes; the
    // index and length are still there for the message.
    g_IndexError.m_set = false;
    RuntimeError(format, g_IndexError.m_index, g_IndexError.m_length);
    return true;
}

// SortLock sets this flag while a sort runs, so a script comparison that calls array_resize,
// array_pop, array_insert, array_delete or array_sort on the array being sorted ends up here.
void RefuseImmutable(const RefDynamicArrayOfRValue* array)
{
    if (array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE)
        RuntimeError("Unable to resize an immutable array");
}

// Writes over the slot without freeing what it held. Use it only where the old bits have been
// moved elsewhere: freeing them would drop a reference that the moved copy now owns.
void SetNumberRaw(RValue* v, double d)
{
    v->val = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}

// Drops elements from length on.
void Truncate(RefDynamicArrayOfRValue* array, int32_t length)
{
    // Works from the end: going from length 5 to 3 frees index 4, then 3. The length drops before
    // each free, so the array never counts an element that is being released.
    while (array->m_length > length) {
        --array->m_length;
        RValue_Free(&array->m_elements[array->m_length]);
    }
}

// For anything but an array with storage r is left as the caller prepared it, and no error is
// raised.
void F_ArrayLength(RValue& r, CInstance*, CInstance*, int, Args a)
{
    if (a[0].kind == VALUE_ARRAY && a[0].pArray != nullptr)
        RValue_SetReal(&r, a[0].pArray->m_length);
}

// A forgiving query: a missing array, an index outside it or a row that is not an array all give
// the 0 set at the start, without an error.
void F_ArrayLength2d(RValue& r, CInstance*, CInstance*, int, Args a)
{
    RValue_SetReal(&r, 0.0);
    RefDynamicArrayOfRValue* array = ArrayOf(&a[0]);
    int32_t index = ZqGI32(a, 1);
    if (array == nullptr || index < 0 || index >= array->m_length)
        return;
    if (RefDynamicArrayOfRValue* inner = ArrayOf(&array->m_elements[index]))
        RValue_SetReal(&r, inner->m_length);
}

// The height is the outer array's length, that is the number of rows. Any argument count other
// than one gives 0.
void F_ArrayHeight2d(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    RefDynamicArrayOfRValue* array = argc == 1 ? ArrayOf(&a[0]) : nullptr;
    RValue_SetReal(&r, array != nullptr ? array->m_length : 0);
}

void F_ArrayGet(RValue& r, CInstance* self, CInstance*, int argc, Args a)
{
    g_IndexError.m_set = false;
    uint32_t kind = RValue_Kind(&a[0]);
    if (kind != VALUE_ARRAY) {
        RuntimeError("array_get :: argument 0 is not an array %d(%08x)", kind, kind);
        return;
    }
    if (a[0].pArray == nullptr) {
        RuntimeError("array_get :: takes 2 arguments");
        return;
    }
    // The arguments are converted before the owner token is swapped, so the conversions still run
    // under the caller's token.
    int32_t index = ZqGI32(a, 1);
    bool forWrite = argc > 2 && ZqGB(a, 2);
    OwnerScope owner(a[0].pArray);
    RValue_GetIndexed(&r, &a[0], self, index, forWrite, false);
    RaiseIndexError("array_get :: Index [%d] out of range [%d]");
}

// Works in two fetches: array_get_2D(a, 1, 2) reads a[1] into row, checks that it is an array,
// then reads element 2 of it into r. Either fetch may record an index error, so each is followed
// by its own check.
void F_ArrayGet2D(RValue& r, CInstance* self, CInstance*, int argc, Args a)
{
    g_IndexError.m_set = false;
    if (argc != 3 || ArrayOf(&a[0]) == nullptr) {
        RuntimeError(IsArray(argc, a, 0) ? "array_get_2D :: takes 3 arguments"
                                         : "array_get_2D :: argument 0 is not an array");
        return;
    }
    int32_t i = ZqGI32(a, 1);
    int32_t j = ZqGI32(a, 2);
    OwnerScope owner(a[0].pArray);
    RValue row;
    // Set before the fetch so that Release has a valid value to free even when the fetch fails and
    // leaves row alone.
    RValue_SetUndefined(&row);
    RValue_GetIndexed(&row, &a[0], self, i, false, false);
    // A local guard, because the function leaves by several paths after the fetch and row has to
    // be freed on each of them.
    struct Release {
        RValue& v;
        ~Release() { RValue_Free(&v); }
    } release{row};
    if (RaiseIndexError("array_get_2d :: variable Index [%d] out of range [%d]"))
        return;
    if (RValue_Kind(&row) != VALUE_ARRAY) {
        RuntimeError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    // A row is an array of its own and may carry another owner token than the outer array, so the
    // second fetch runs under the row's token.
    OwnerScope rowOwner(row.pArray);
    RValue_GetIndexed(&r, &row, self, j, false, false);
    RaiseIndexError("array_get_2d :: variable Index [%d] out of range [%d]");
}

void F_ArrayEquals(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    // False goes in first, so the error paths below leave a defined result.
    RValue_SetBool(&r, false);
    if (argc != 2) {
        RuntimeError("array_equals :: takes 2 arguments");
        return;
    }
    if (!IsArray(argc, a, 0) || !IsArray(argc, a, 1)) {
        RuntimeError(IsArray(argc, a, 0) ? "array_equals :: argument 1 is not an array"
                                         : "array_equals :: argument 0 is not an array");
        return;
    }
    // Array_Compare answers 0 for equal arrays, hence the test against 0 rather than a plain
    // conversion to bool.
    RValue_SetBool(&r, Array_Compare(a[0].pArray, a[1].pArray) == 0);
}

// The names of one array_set variant's messages.
struct SetMessages
{
    // Raised when the argument count is wrong although argument 0 is an array value.
    const char* takes;
    // Raised when argument 0 is missing or is not an array value.
    const char* notArray;
    // Raised by ArraySet2D alone, when the element at the first index holds no array; the
    // one-dimensional sets leave it empty.
    const char* notRow;
    // Used as a format by RaiseIndexError, so it needs two %d, index then length. The other three
    // are printed through "%s" and are not read as formats.
    const char* index;
};

// Selects what the call returns. If a[0] is 5 and the call writes 6, None leaves the result alone,
// Value gives 6 and Previous gives 5.
enum class SetResult { None, Value, Previous };

// Shared body of array_set, array_set_pre and array_set_post. The caller chooses the messages and
// the result; the write itself is the same for the three.
void ArraySet(RValue& r, CInstance* self, int argc, Args a, const SetMessages& m, SetResult give)
{
    g_IndexError.m_set = false;
    if (argc != 3 || ArrayOf(&a[0]) == nullptr) {
        RuntimeError("%s", IsArray(argc, a, 0) ? m.takes : m.notArray);
        return;
    }
    RefDynamicArrayOfRValue* array = a[0].pArray;
    int32_t index = ZqGI32(a, 1);
    // The old value has to be read before the write replaces it. If that read records an index
    // error the call ends here and nothing is written, so unlike the other two variants this one
    // cannot add an element past the end.
    if (give == SetResult::Previous) {
        OwnerScope owner(array);
        RValue_GetIndexed(&r, &a[0], self, index, false, false);
        if (RaiseIndexError(m.index))
            return;
    }
    ArraySetElement(array, &a[2], self, index);
    if (RaiseIndexError(m.index))
        return;
    // The result is copied from the argument, not read back from the array, and only after the
    // write recorded no error.
    if (give == SetResult::Value)
        RValue_Assign(&r, &a[2]);
}

// Fetches a[i] for writing, proves that the slot belongs to this array, takes the row from the
// element itself and then writes element j of the row. The row is changed in place, so every
// holder of it sees the new value.
void ArraySet2D(RValue& r, CInstance* self, int argc, Args a, const SetMessages& m, SetResult give)
{
    g_IndexError.m_set = false;
    if (argc != 4 || !IsArray(argc, a, 0)) {
        RuntimeError("%s", IsArray(argc, a, 0) ? m.takes : m.notArray);
        return;
    }
    RefDynamicArrayOfRValue* array = a[0].pArray;
    if (array == nullptr)
        return;
    int32_t i = ZqGI32(a, 1);
    int32_t j = ZqGI32(a, 2);
    RValue slot;
    RValue_SetUndefined(&slot);
    {
        // The block ends the owner scope straight after the fetch, so the checks and the row write
        // below run under the caller's token again.
        OwnerScope owner(array);
        RValue_GetIndexed(&slot, &a[0], self, i, true, true);
    }
    // The fetch was given &a[0] itself, so the array is read again: the test below must compare
    // with the array that the argument holds now.
    array = a[0].pArray;
    if (RaiseIndexError(m.index))
        return;
    RefDynamicArrayOfRValue* row = nullptr;
    // A fetch for write gives a ptr at the element inside the array it just indexed.
    if (RValue_Kind(&slot) == VALUE_PTR && g_LastArrayWritten == array && i >= 0 && i < array->m_length)
        row = ArrayOf(&array->m_elements[i]);
    // The global is shared by all array writes. It is reset once it has been checked, so that a
    // later write does not take this array for its own.
    g_LastArrayWritten = nullptr;
    if (row == nullptr) {
        RValue_Free(&slot);
        RuntimeError("%s", m.notRow);
        return;
    }
    if (give == SetResult::Previous) {
        OwnerScope owner(row);
        // A temporary array value around the row, because RValue_GetIndexed wants a value and not
        // a bare array. It borrows the row: no reference is added, so it must not be freed.
        RValue rowValue;
        rowValue.pArray = row;
        rowValue.flags = 0;
        rowValue.kind = VALUE_ARRAY;
        RValue_GetIndexed(&r, &rowValue, self, j, false, false);
        g_IndexError.m_set = false; // a new element has no previous value: the write grows the row
    }
    ArraySetElement(row, &a[3], self, j);
    if (RaiseIndexError(m.index))
        return;
    if (give == SetResult::Value)
        RValue_Assign(&r, &a[3]);
}

// The empty third text is the row message, which ArraySet never uses.
constexpr SetMessages kSet = {"array_set :: takes 3 arguments", "array_set :: argument 0 is not an array", "",
                              "array_set :: variable Index [%d] out of range [%d]"};
constexpr SetMessages kSetPre = {"array_set_pre :: takes 3 arguments", "array_set_pre :: argument 0 is not an array",
                                 "", "array_set_pre :: variable Index [%d] out of range [%d]"};
constexpr SetMessages kSetPost = {"array_set_post :: takes 3 arguments",
                                  "array_set_post :: argument 0 is not an array", "",
                                  "array_set_post :: variable Index [%d] out of range [%d]"};
// The two-dimensional sets also fill the row message, raised when the element at the first index
// is not an array.
constexpr SetMessages kSet2D = {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                "array_set_2D :: first referenced entry is not an array",
                                "array_set_2d :: variable Index [%d] out of range [%d]"};
constexpr SetMessages kSet2DPre = {"array_set_2d_pre :: takes 4 arguments",
                                   "array_set_2d_pre :: argument 0 is not an array",
                                   "array_set_2D_pre :: first referenced entry is not an array",
                                   "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
constexpr SetMessages kSet2DPost = {"array_set_2d_post :: takes 4 arguments",
                                    "array_set_2d_post :: argument 0 is not an array",
                                    "array_set_2D_post :: first referenced entry is not an array",
                                    "array_set_2d_post :: variable Index [%d] out of range [%d]"};

void F_ArraySet(RValue& r, CInstance* s, CInstance*, int n, Args a) { ArraySet(r, s, n, a, kSet, SetResult::None); }
// The pre form goes with Value: with a[0] at 5, writing 6 returns 6.
void F_ArraySetPre(RValue& r, CInstance* s, CInstance*, int n, Args a) { ArraySet(r, s, n, a, kSetPre, SetResult::Value); }
// The post form goes with Previous: with a[0] at 5, writing 6 returns 5.
void F_ArraySetPost(RValue& r, CInstance* s, CInstance*, int n, Args a) { ArraySet(r, s, n, a, kSetPost, SetResult::Previous); }
void F_ArraySet2D(RValue& r, CInstance* s, CInstance*, int n, Args a) { ArraySet2D(r, s, n, a, kSet2D, SetResult::None); }
void F_ArraySet2DPre(RValue& r, CInstance* s, CInstance*, int n, Args a) { ArraySet2D(r, s, n, a, kSet2DPre, SetResult::Value); }
void F_ArraySet2DPost(RValue& r, CInstance* s, CInstance*, int n, Args a) { ArraySet2D(r, s, n, a, kSet2DPost, SetResult::Previous); }

// r receives the array before any argument is converted or any element is written, so the array
// has a holder from the start. Without a size, or with one below 1, the result is an empty array.
void F_ArrayCreate(RValue& r, CInstance* self, CInstance*, int argc, Args a)
{
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    // The new array belongs to the token that is current now, the one array_set_owner put there
    // last or an OwnerScope swapped in.
    array->m_owner = g_CurrentArrayOwner;
    r.pArray = array;
    r.flags = 0;
    r.kind = VALUE_ARRAY;
    int32_t size = argc > 0 ? ZqGI32(a, 0) : 0;
    if (size < 1)
        return;
    RValue zero;
    RValue_SetReal(&zero, 0.0);
    // Without a second argument the elements are filled with the real 0.
    RValue* value = argc > 1 ? &a[1] : &zero;
    // Highest index first, so the block is sized once.
    for (int32_t i = size - 1; i >= 0; --i)
        ArraySetElement(array, value, self, i);
}

// The arguments are destination, destination index, source, source index and length. A destination
// without storage is an error, while a source without storage just copies nothing.
void F_ArrayCopy(RValue&, CInstance* self, CInstance*, int argc, Args a)
{
    if (argc != 5) {
        RuntimeError("array_copy :: takes 5 arguments");
        return;
    }
    if (!IsArray(argc, a, 0) || a[0].pArray == nullptr) {
        RuntimeError("array_copy :: argument 0 is not an array");
        return;
    }
    if (!IsArray(argc, a, 2)) {
        RuntimeError("array_copy :: argument 2 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* dest = a[0].pArray;
    RefDynamicArrayOfRValue* src = a[2].pArray;
    // Widened to 64 bits because the sums of an index and an offset below can exceed the 32-bit
    // range.
    int64_t destIndex = ZqGI32(a, 1);
    int64_t srcIndex = ZqGI32(a, 3);
    int64_t length = ZqGI32(a, 4);
    if (src == nullptr)
        return;
    // Only the source elements that exist are copied. Within one array the copy runs away from
    // the place it writes to, so that every element is read before it is overwritten, as if
    // through a temporary: upward from the first when copying towards the start, else downward.
    const int64_t first = std::max<int64_t>(0, -srcIndex);
    // first and last bound the offsets k that hit a real source element. With source index -2,
    // length 5 and 10 elements, first is 2 and last is min(5, 12) - 1 = 4, so elements 0 to 2 are
    // copied to destination index + 2 and on. A negative length or a source index past the end
    // makes last smaller than first, and the loop does not run.
    const int64_t last = std::min<int64_t>(length, int64_t(src->m_length) - srcIndex) - 1;
    // Copying 3 elements from index 1 to 0 within one array goes upward: 0 takes 1, then 1 takes
    // 2, then 2 takes 3. From 0 to 1 it goes downward: 3 takes 2, 2 takes 1, 1 takes 0. In the
    // other order the first element would be repeated over the rest.
    const bool upward = dest == src && destIndex < srcIndex;
    for (int64_t n = 0; n <= last - first; ++n) {
        const int64_t k = upward ? first + n : last - n;
        const int64_t to = destIndex + k;
        // Targets that no array index can express are skipped one by one; the rest of the range is
        // still copied.
        if (to < 0 || to > INT32_MAX)
            continue;
        if (srcIndex + k >= src->m_length) // the source shrank under a property write
            continue;
        ArraySetElement(dest, &src->m_elements[srcIndex + k], self, static_cast<int32_t>(to));
    }
}

// Shrinking goes through Truncate, which frees the dropped elements; an equal or larger size goes
// through Resize.
void F_ArrayResize(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    RefDynamicArrayOfRValue* array = argc > 0 ? ArrayOf(&a[0]) : nullptr;
    if (array == nullptr) {
        RuntimeError("array_resize :: argument 0 is not an array");
        return;
    }
    RefuseImmutable(array);
    int32_t size = ZqGI32(a, 1);
    // A negative size empties the array: nothing outside it is touched.
    if (size < 0)
        size = 0;
    if (size < array->m_length)
        Truncate(array, size);
    else
        array->Resize(size);
}

void F_ArrayPush(RValue&, CInstance* self, CInstance*, int argc, Args a)
{
    RefDynamicArrayOfRValue* array = argc > 0 ? ArrayOf(&a[0]) : nullptr;
    if (array == nullptr) {
        RuntimeError("array_push :: argument 0 is not an array");
        return;
    }
    // Taken once before the loop, since the first write already changes the length. It is 64 bits
    // wide so that the comparison with INT32_MAX cannot overflow.
    int64_t end = array->m_length;
    // Runs from the last value down, so the first write reaches the final length. Pushing x and y
    // onto 3 elements writes y at 4 and then x at 3. Values whose index would pass INT32_MAX are
    // dropped.
    for (int i = argc - 1; i >= 1; --i)
        if (end + i - 1 <= INT32_MAX)
            ArraySetElement(array, &a[i], self, static_cast<int32_t>(end + i - 1));
}

void F_ArrayPop(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    RefDynamicArrayOfRValue* array = argc > 0 ? ArrayOf(&a[0]) : nullptr;
    if (array == nullptr) {
        RuntimeError("array_pop :: argument 0 is not an array");
        return;
    }
    // Popping an empty array is no error and leaves r alone, even when the array is immutable.
    if (array->m_length == 0)
        return;
    RefuseImmutable(array);
    // Assigned to r before the element is dropped, so r holds the value by the time Truncate frees
    // the slot.
    RValue_Assign(&r, &array->m_elements[array->m_length - 1]);
    Truncate(array, array->m_length - 1);
}

// With length 3, index 1 and 2 values, the array grows to 5, elements 1 and 2 move to 3 and 4, and
// the values go to 1 and 2. An index past the end moves nothing: length 3, index 5 and 1 value
// give length 6, with slots 3 and 4 left as Resize made them.
void F_ArrayInsert(RValue&, CInstance* self, CInstance*, int argc, Args a)
{
    int32_t index = argc > 1 ? ZqGI32(a, 1) : 0;
    if (index < 0) {
        RuntimeError("array_insert :: base index cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = argc > 0 ? ArrayOf(&a[0]) : nullptr;
    if (array == nullptr) {
        RuntimeError("array_insert :: argument 0 is not an array");
        return;
    }
    RefuseImmutable(array);
    // The first two arguments are the array and the index; what follows are the values to insert.
    int32_t count = argc - 2;
    if (count <= 0)
        return;
    int32_t oldLength = array->m_length;
    // The sum is done in 64 bits. m_elements has to be read after this call, as growing may give
    // the array another block.
    array->Resize(int64_t(std::max(oldLength, index)) + count);
    if (index < oldLength) {
        // Moved bit for bit: the references go with them.
        std::memmove(static_cast<void*>(&array->m_elements[index + count]), &array->m_elements[index],
                     sizeof(RValue) * static_cast<size_t>(oldLength - index));
        // The opened slots still show the bits of the moved elements. They become plain numbers
        // before ArraySetElement writes there, so the old references are not released through the
        // wrong slot.
        for (int32_t i = 0; i < count; ++i)
            SetNumberRaw(&array->m_elements[index + i], 0.0);
    }
    for (int32_t i = 0; i < count; ++i)
        ArraySetElement(array, &a[2 + i], self, index + i);
}

// With length 5, index 1 and count 2, elements 1 and 2 are freed, 3 and 4 move down to 1 and 2,
// and the length becomes 3. A missing count reads as 0 and deletes nothing.
void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    int32_t index = argc > 1 ? ZqGI32(a, 1) : 0;
    int32_t count = argc > 2 ? ZqGI32(a, 2) : 0;
    if (index < 0) {
        RuntimeError("array_delete :: base index cannot be negative");
        return;
    }
    if (count < 0) {
        RuntimeError("array_delete :: count delete cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = argc > 0 ? ArrayOf(&a[0]) : nullptr;
    if (array == nullptr) {
        RuntimeError("array_delete :: argument 0 is not an array");
        return;
    }
    RefuseImmutable(array);
    // An index equal to the length is accepted; the count below then becomes 0.
    if (index > array->m_length) {
        RuntimeError("array_delete :: index is not within the array bounds");
        return;
    }
    // Clamped by subtraction, which cannot overflow because the index is within the length here:
    // length 5, index 3 and count 10 give 2. Adding index and count first could overflow.
    count = std::min(count, array->m_length - index);
    if (count == 0)
        return;
    for (int32_t i = index; i < index + count; ++i)
        RValue_Free(&array->m_elements[i]);
    std::memmove(static_cast<void*>(&array->m_elements[index]), &array->m_elements[index + count],
                 sizeof(RValue) * static_cast<size_t>(array->m_length - index - count));
    // The slots past the new length still hold the bits of the moved elements. Their references
    // now belong to the lower slots, so these must not be freed and only the length is lowered.
    array->m_length -= count;
}

// Orders two elements for array_sort: by a script comparison, or the ds way up or down.
struct SortOrder
{
    RValue* function = nullptr; // null: by value
    // Read only when there is no function; a script comparison decides the direction by its own
    // answer.
    bool ascending = true;
    // This and the next field are the instance pair that the comparison runs with, handed on from
    // the array_sort call.
    CInstance* self = nullptr;
    CInstance* other = nullptr;

    // A strict order: equal elements answer false both ways, which MergeSort relies on to keep
    // them in their original order.
    bool Less(const RValue& x, const RValue& y) const
    {
        if (function == nullptr) {
            int c = DS_CompareValues(&x, &y, g_Epsilon);
            // Descending flips the test instead of negating it, so elements that compare equal
            // stay "not less" in both directions.
            return ascending ? c < 0 : c > 0;
        }
        RValue result;
        RValue_SetUndefined(&result);
        RValue* args[2] = {const_cast<RValue*>(&x), const_cast<RValue*>(&y)};
        CallMethodValue(AsObject(self), AsObject(other), &result, 2, function, args);
        // The script answers like a three-way comparison: below zero puts x first, while zero or
        // more does not. The number is read before the result is freed.
        int32_t order = RValue_ToInt32(&result);
        RValue_Free(&result);
        return order < 0;
    }
};

// Merge sort over the element block's bits: whatever a script comparison answers, every read
// stays inside the block.
void MergeSort(std::vector<RValue>& items, const SortOrder& order)
{
    // Bottom-up: runs of width 1, 2, 4 and so on are merged into scratch, and the swap makes that
    // the input of the next pass. 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3. Each pass only
    // rearranges the bits, so no reference count changes.
    std::vector<RValue> scratch(items.size());
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            // Both bounds are cut to the size, so a leftover run without a partner is simply
            // copied: with 5 items and width 2, the last run has mid and hi at 5.
            size_t mid = std::min(lo + width, items.size());
            size_t hi = std::min(lo + 2 * width, items.size());
            size_t i = lo, j = mid, k = lo;
            // The right item is taken only when it is strictly less, so ties go to the left one
            // and the sort is stable.
            while (i < mid && j < hi)
                scratch[k++] = order.Less(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid)
                scratch[k++] = items[i++];
            while (j < hi)
                scratch[k++] = items[j++];
        }
        items.swap(scratch);
    }
}

// Keeps the array from changing while a script comparison runs: the sort owns its block then.
class SortLock {
public:
    // The added reference keeps the array alive if the comparison drops the other holders, and the
    // flag makes RefuseImmutable raise for it meanwhile.
    explicit SortLock(RefDynamicArrayOfRValue* array) : m_array(array) { ArrayAddRef(array); array->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE; }
    ~SortLock()
    {
        // The flag is cleared before the release, since the release may be what destroys the
        // array.
        m_array->m_arrayFlags &= ~ARRAY_FLAG_IMMUTABLE;
        ArrayRelease(m_array);
    }
    SortLock(const SortLock&) = delete;
    SortLock& operator=(const SortLock&) = delete;

private:
    RefDynamicArrayOfRValue* m_array;
};

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int argc, Args a)
{
    RefDynamicArrayOfRValue* array = argc > 0 ? ArrayOf(&a[0]) : nullptr;
    if (array == nullptr) {
        RuntimeError("array_sort :: argument 0 is not an array");
        return;
    }
    RefuseImmutable(array);
    SortOrder order;
    order.self = self;
    order.other = other;
    // A number is taken as a function id and a method as the comparison itself; any other kind is
    // read as a bool giving the direction. So a real 1 names function 1, while the bool true asks
    // for ascending order.
    if (argc > 1) {
        uint32_t kind = RValue_Kind(&a[1]);
        bool callable = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                        (kind == VALUE_OBJECT && a[1].pObj != nullptr && a[1].pObj->m_kind == OBJECT_KIND_METHOD);
        if (callable)
            order.function = &a[1];
        else
            order.ascending = RValue_ToBool(&a[1]);
    }
    if (array->m_length < 2)
        return;
    // A bitwise snapshot that takes no references. It is kept beside the sorted copy only to tell
    // afterwards whether the array was changed during the sort.
    const std::vector<RValue> before(array->m_elements, array->m_elements + array->m_length);
    std::vector<RValue> items = before;
    {
        SortLock lock(array);
        MergeSort(items, order);
    }
    // A comparison that reached the block around the lock (a nested write that grows it) leaves
    // the array as it made it: the sorted bits would no longer match what the block owns.
    if (array->m_length != static_cast<int32_t>(before.size()) ||
        std::memcmp(array->m_elements, before.data(), sizeof(RValue) * before.size()) != 0)
        return;
    // The sorted block holds the same bits in another order, so each reference is still owned
    // exactly once and nothing has to be added or released.
    std::memcpy(static_cast<void*>(array->m_elements), items.data(), sizeof(RValue) * items.size());
}

// Sets the token that new arrays take as their owner, in array_create and CreateRealArray alike.
// It stays until the next call, apart from the moments when an OwnerScope swaps it.
void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int, Args a)
{
    g_CurrentArrayOwner = ArgAsInt64(a, 0);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"array_length", F_ArrayLength, kInPlace}, {"array_length_1d", F_ArrayLength, kInPlace}, {"array_length_2d", F_ArrayLength2d},
    {"array_height_2d", F_ArrayHeight2d}, {"array_get", F_ArrayGet}, {"array_set", F_ArraySet},
    {"array_set_pre", F_ArraySetPre}, {"array_set_post", F_ArraySetPost}, {"array_get_2D", F_ArrayGet2D},
    {"array_set_2D", F_ArraySet2D}, {"array_set_2D_pre", F_ArraySet2DPre}, {"array_set_2D_post", F_ArraySet2DPost},
    {"array_equals", F_ArrayEquals}, {"array_create", F_ArrayCreate}, {"array_copy", F_ArrayCopy},
    {"array_resize", F_ArrayResize}, {"array_push", F_ArrayPush}, {"array_pop", F_ArrayPop},
    {"array_insert", F_ArrayInsert}, {"array_delete", F_ArrayDelete}, {"array_sort", F_ArraySort},
    {"@@array_set_owner@@", F_ArraySetOwner},
};

} // namespace

// Recognises the routine by its address, so it answers true for array_length and array_length_1d,
// which share one function.
bool Math_IsArrayLength(TRoutine routine) { return routine == F_ArrayLength; }

void ArrayPushValue(RValue* arrayValue, RValue* value)
{
    if (arrayValue == nullptr || value == nullptr)
        return;
    RefDynamicArrayOfRValue* array = ArrayOf(arrayValue);
    if (array == nullptr)
        return;
    // Index m_length is one past the last element, so the write makes the array one longer. No
    // instance is passed on.
    ArraySetElement(array, value, nullptr, array->m_length);
}

// The trailing arguments must really be doubles, as va_arg reads them as such: pass 1.0 and not 1.
void CreateRealArray(RValue* result, int count, ...)
{
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    array->m_owner = g_CurrentArrayOwner;
    // The old value of result is released here, so result must hold a valid value on entry, not
    // raw memory.
    RValue_Free(result);
    result->pArray = array;
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    // A count of 0 or less leaves an empty array and does not touch the argument list.
    if (count <= 0)
        return;
    array->Resize(count);
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i)
        RValue_SetReal(&array->m_elements[i], va_arg(list, double));
    va_end(list);
}

BuiltinRoutines Math_ArrayRoutines()
{
    return kRoutines;
}
