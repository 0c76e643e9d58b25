/*
 * Carries out the work that script property accessors have in common: refusing an index on a
 * scalar, turning native values into script values and back, and moving whole lists of objects in
 * and out of script arrays. A list write goes in two steps: View_ObjectsFromArray checks the
 * entries into a plain vector, and View_DeleteLeftOut then compares the old objects with that
 * vector. Misused indexes and bad arrays raise a runtime error, while View_Print only writes a
 * console line.
 */
#include "sequence/Sequence_View_Support.h"

#include "core/Console.h"
#include "sequence/Sequence_Base.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Math.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

// Both texts take the index first and the count second, the order in which View_GiveObjects passes
// them.
const char* const kViewIndexMessage = "trying to access index %d from an array with %d elements";
const char* const kViewEntryMessage = "Trying to access entry %d in an array with %d elements";

void View_RefuseIndex(int32_t index)
{
    if (index != ARRAY_INDEX_NONE)
        RuntimeError("trying to index a property which is not an array");
}

void View_GiveObjectOrNone(RValue& result, ZqObjectBase* obj)
{
    if (!obj) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    result.pObj = obj;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

float View_PositiveElseZero(const RValue* value)
{
    const auto number = static_cast<float>(RValue_ToReal(value));
    // Written as "greater than" because NaN fails that test and so ends up as 0.
    return number > 0.0f ? number : 0.0f;
}

void View_GiveText(RValue& result, const char* text) { RValue_SetString(&result, text ? text : ""); }

void View_ReplaceText(char*& text, const RValue* value)
{
    // Copied before the old text goes: the value may be a view of it.
    char* copy = Sequence_CopyText(ZqGS(value, 0));
    Sequence_FreeText(text);
    text = copy;
}

void View_GiveObjects(RValue& result, ZqObjectBase* const* items, int32_t count, int32_t index,
                      const char* indexMessage)
{
    if (index != ARRAY_INDEX_NONE) {
        // With 3 items, index 3 raises the message with 3 and 3; with none, every index raises it.
        // The read below relies on RuntimeError not returning.
        if (index < 0 || index >= count)
            RuntimeError(indexMessage, index, count);
        View_GiveObjectOrNone(result, items[index]);
        return;
    }
    CreateRealArray(&result, 0);
    if (count > 0)
        result.pArray->Resize(count);
    for (int32_t i = 0; i < count; ++i) {
        RValue* element = &result.pArray->m_elements[i];
        element->pObj = items[i];
        element->flags = 0;
        element->kind = VALUE_OBJECT;
        // The slot was filled directly, so the collector has to be told that the array now refers
        // to this object.
        GCWriteBarrier(result.pArray, items[i]);
    }
}

bool View_ObjectsFromArray(const RValue* value, int32_t index, const char* property, const char* entryText,
                           bool (*isAllowed)(ZqObjectBase*), std::vector<ZqObjectBase*>& out)
{
    if (index != ARRAY_INDEX_NONE)
        RuntimeError("Can't currently set an individual element of the %s property", property);
    // Returning before out is cleared leaves the caller's vector untouched when the write is to be
    // ignored.
    if (RValue_Kind(value) != VALUE_ARRAY || !value->pArray)
        return false;
    const RefDynamicArrayOfRValue* array = value->pArray;
    // An empty array may lack storage: it passes, and gives true with an empty list, which differs
    // from an ignored write.
    if (array->m_length > 0 && !array->m_elements)
        RuntimeError("Invalid array passed to %s property", property);
    out.clear();
    for (int32_t i = 0; i < array->m_length; ++i) {
        const RValue* entry = &array->m_elements[i];
        // An entry that is not an object becomes null, so one test covers both cases and isAllowed
        // is not called with null.
        ZqObjectBase* item = RValue_Kind(entry) == VALUE_OBJECT ? entry->pObj : nullptr;
        if (!item || !isAllowed(item))
            RuntimeError("Entry %d in array passed to %s property is not %s", i, property, entryText);
        out.push_back(item);
    }
    return true;
}

void View_DeleteLeftOut(ZqObjectBase* const* old, int32_t count, const std::vector<ZqObjectBase*>& kept)
{
    // With the collector on, dropped objects are left to it.
    if (g_GCEnabled)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (std::find(kept.begin(), kept.end(), old[i]) == kept.end())
            Sequence_DeleteObject(old[i]);
}

void View_Print(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters and the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Printed through "%s" so that a percent sign in the finished line is not read as a format
    // again.
    g_pDebugConsole->Printf("%s", line);
}
