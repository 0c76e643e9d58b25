#pragma once
// For harnesses that keep the collector off: finding and letting go of the objects an input made
// that only the collector would free, so that a long fuzzing run stays within its memory.
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Every object registered now, in address order.
inline std::vector<ZqObjectBase*> FuzzLiveObjects()
{
    std::vector<ZqObjectBase*> live;
    ZqObjectBase* const* entries = ObjectSlotTable_Entries();
    for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
        if (entries[i])
            live.push_back(entries[i]);
    std::sort(live.begin(), live.end());
    return live;
}

// The objects registered now that were not in before (FuzzLiveObjects' answer), of one kind.
inline std::vector<ZqObjectBase*> FuzzObjectsMadeSince(const std::vector<ZqObjectBase*>& before, int32_t kind)
{
    std::vector<ZqObjectBase*> made;
    for (ZqObjectBase* obj : FuzzLiveObjects())
        if (obj->m_kind == kind && !std::binary_search(before.begin(), before.end(), obj))
            made.push_back(obj);
    return made;
}

// Objects that delete no other object when they are freed.
inline bool FuzzOwnsNothing(const ZqObjectBase* obj)
{
    switch (obj->m_kind) {
    case OBJECT_KIND_STRUCT:
    case OBJECT_KIND_METHOD:
    case OBJECT_KIND_PROPERTY:
    case OBJECT_KIND_ARRAY:
    case OBJECT_KIND_ANIMCURVE:
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
    case OBJECT_KIND_ANIMCURVE_POINT:
        return true;
    default:
        return false;
    }
}

// Lets go of what the input made that owns nothing and that no table or owner holds once the
// harness has freed what it walks and forgotten the prototypes its readers share: the error values
// of refused inputs with their stack traces and their prototype, the shared prototypes with their
// methods and property objects, and the arrays and curves a damaged entry made before it was
// refused. None of these deletes another, so they go in any order.
inline void FuzzFreeObjectsMadeSince(const std::vector<ZqObjectBase*>& before)
{
    // Made again by the next error rather than used once freed.
    Error_ForgetExceptionPrototype();
    std::vector<ZqObjectBase*> left;
    for (ZqObjectBase* obj : FuzzLiveObjects())
        if (FuzzOwnsNothing(obj) && !std::binary_search(before.begin(), before.end(), obj))
            left.push_back(obj);
    for (ZqObjectBase* obj : left)
        GC_FreeObject(obj, false);
}
