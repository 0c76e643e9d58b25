// What scripts see of curves, channels and points: "AnimationCurve" ("name", "channels"),
// "AnimationCurveChannel" ("name", "type", "iterations", "points") and "CurvePoint" ("posx",
// "value"). Every write marks its object changed, so holders of older stamps see it.
#include "sequence/Anim_Curve.h"

#include "core/Memory_Manager.h"
#include "vm/Function_Math.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"
#include "vm/Value_Text.h"

#include <cstdlib>
#include <vector>

namespace {

ZqObjectBase* g_pAnimCurvePrototype = nullptr;
ZqObjectBase* g_pAnimCurveChannelPrototype = nullptr;
ZqObjectBase* g_pCurvePointPrototype = nullptr;

ZqObjectBase* Self(CInstance* self) { return AsObject(self); }

// The array index an accessor was called with (argument 0 of a read, 1 of a write, whatever
// the count says); ARRAY_INDEX_NONE for the whole value.
int32_t IndexArg(RValue** args, int at)
{
    return args[at] ? static_cast<int32_t>(args[at]->v64) : ARRAY_INDEX_NONE;
}

void RefuseIndex(int32_t index)
{
    if (index != ARRAY_INDEX_NONE)
        RuntimeError("trying to index a property which is not an array");
}

void GiveName(RValue& result, const char* name) { RValue_SetString(&result, name ? name : ""); }

void CopyName(char*& name, const RValue* value)
{
    char* text = RValue_ToNewText(value, 64);
    Sequence_FreeText(name);
    name = Sequence_CopyText(text);
    std::free(text);
}

// "channels" and "points" read as a new array of the objects, or one of them by index.
template <class T>
void GiveObjects(RValue& result, T* const* items, int32_t count, int32_t index)
{
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index >= count)
            RuntimeError("Trying to access entry %d in an array with %d elements", index, count);
        result.pObj = items[index];
        result.flags = 0;
        result.kind = VALUE_OBJECT;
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
        GCWriteBarrier(result.pArray, items[i]);
    }
}

// The objects of an array written to "channels" or "points", all checked before anything changes;
// false when the value is not an array (the write is then ignored).
template <class T>
bool ObjectsFromArray(const RValue* value, int32_t index, const char* property, const char* entryText,
                      T* (*as)(ZqObjectBase*), std::vector<T*>& out)
{
    if (index != ARRAY_INDEX_NONE)
        RuntimeError("Can't currently set an individual element of the %s property", property);
    if (RValue_Kind(value) != VALUE_ARRAY || !value->pArray)
        return false;
    const RefDynamicArrayOfRValue* array = value->pArray;
    if (array->m_length > 0 && !array->m_elements)
        RuntimeError("Invalid array passed to %s property", property);
    out.clear();
    for (int32_t i = 0; i < array->m_length; ++i) {
        const RValue* entry = &array->m_elements[i];
        T* item = RValue_Kind(entry) == VALUE_OBJECT ? as(entry->pObj) : nullptr;
        if (!item)
            RuntimeError("Entry %d in array passed to %s property is not %s", i, property, entryText);
        out.push_back(item);
    }
    return true;
}

// With the collector off, the old objects that the new array leaves out are deleted.
template <class T>
void DeleteLeftOut(T* const* old, int32_t count, const std::vector<T*>& kept)
{
    if (g_GCEnabled)
        return;
    for (int32_t i = 0; i < count; ++i) {
        bool found = false;
        for (T* item : kept)
            found = found || item == old[i];
        if (!found)
            Sequence_DeleteObject(old[i]);
    }
}

// ---- curve ----

void GetCurveName(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexArg(args, 0));
    GiveName(result, AnimCurve_As(Self(self))->m_pName);
}

void SetCurveName(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexArg(args, 1));
    CAnimCurve* curve = AnimCurve_As(Self(self));
    CopyName(curve->m_pName, args[0]);
    curve->ChangedSinceStamp(curve->m_changeStamp);
    curve->BumpStamp();
}

void GetChannels(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    const CAnimCurve* curve = AnimCurve_As(Self(self));
    GiveObjects(result, curve->m_pChannels, curve->m_channelCount, IndexArg(args, 0));
}

void SetChannels(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    CAnimCurve* curve = AnimCurve_As(Self(self));
    std::vector<CAnimCurveChannel*> channels;
    if (!ObjectsFromArray(args[0], IndexArg(args, 1), "channels", "an animation curve channel",
                          AnimCurveChannel_As, channels))
        return;
    DeleteLeftOut(curve->m_pChannels, curve->m_channelCount, channels);
    curve->SetChannels(channels.data(), int32_t(channels.size()));
    curve->ChangedSinceStamp(curve->m_changeStamp);
    curve->BumpStamp();
}

// ---- channel ----

void GetChannelName(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexArg(args, 0));
    GiveName(result, AnimCurveChannel_As(Self(self))->m_pName);
}

void SetChannelName(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexArg(args, 1));
    CAnimCurveChannel* channel = AnimCurveChannel_As(Self(self));
    CopyName(channel->m_pName, args[0]);
    int32_t count = 0;
    AnimCurveChannel_GetPoints(channel, &count);
    channel->BumpStamp();
}

template <int32_t CAnimCurveChannel::*Field>
void GetChannelNumber(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexArg(args, 0));
    RValue_SetReal(&result, AnimCurveChannel_As(Self(self))->*Field);
}

// "type" and "iterations": a new value empties the computed list.
template <int32_t CAnimCurveChannel::*Field>
void SetChannelNumber(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexArg(args, 1));
    CAnimCurveChannel* channel = AnimCurveChannel_As(Self(self));
    channel->*Field = RValue_ToInt32(args[0]);
    AnimCurveChannel_Invalidate(channel);
    channel->BumpStamp();
}

void GetPoints(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    const CAnimCurveChannel* channel = AnimCurveChannel_As(Self(self));
    GiveObjects(result, channel->m_pPoints, channel->m_pointCount, IndexArg(args, 0));
}

void SetPoints(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    CAnimCurveChannel* channel = AnimCurveChannel_As(Self(self));
    std::vector<CCurvePoint*> points;
    if (!ObjectsFromArray(args[0], IndexArg(args, 1), "points", "a point", CurvePoint_As, points))
        return;
    DeleteLeftOut(channel->m_pPoints, channel->m_pointCount, points);
    channel->SetPoints(points.data(), int32_t(points.size()));
    AnimCurveChannel_Invalidate(channel);
    channel->BumpStamp();
}

// ---- point ----

template <float CCurvePoint::*Field>
void GetPointNumber(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexArg(args, 0));
    RValue_SetReal(&result, CurvePoint_As(Self(self))->*Field);
}

template <float CCurvePoint::*Field>
void SetPointNumber(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexArg(args, 1));
    CCurvePoint* point = CurvePoint_As(Self(self));
    point->*Field = static_cast<float>(RValue_ToReal(args[0]));
    point->BumpStamp();
}

const NativeMember kCurveMembers[] = {
    {"name", GetCurveName, SetCurveName},
    {"channels", GetChannels, SetChannels},
};
const NativeMember kChannelMembers[] = {
    {"name", GetChannelName, SetChannelName},
    {"type", GetChannelNumber<&CAnimCurveChannel::m_type>, SetChannelNumber<&CAnimCurveChannel::m_type>},
    {"iterations", GetChannelNumber<&CAnimCurveChannel::m_iterations>,
     SetChannelNumber<&CAnimCurveChannel::m_iterations>},
    {"points", GetPoints, SetPoints},
};
const NativeMember kPointMembers[] = {
    {"posx", GetPointNumber<&CCurvePoint::m_x>, SetPointNumber<&CCurvePoint::m_x>},
    {"value", GetPointNumber<&CCurvePoint::m_value>, SetPointNumber<&CCurvePoint::m_value>},
};

template <size_t N>
int RowCount(const NativeMember (&)[N])
{
    return int(N);
}

} // namespace

void AnimCurve_BuildScriptView(CAnimCurve* curve)
{
    Sequence_InitNativeClass(curve, &g_pAnimCurvePrototype, "AnimationCurve", "AnimationCurvePrototype", kCurveMembers,
                    RowCount(kCurveMembers));
}

void AnimCurveChannel_BuildScriptView(CAnimCurveChannel* channel)
{
    Sequence_InitNativeClass(channel, &g_pAnimCurveChannelPrototype, "AnimationCurveChannel", "AnimationCurveChannelPrototype",
                    kChannelMembers, RowCount(kChannelMembers));
}

void CurvePoint_BuildScriptView(CCurvePoint* point)
{
    Sequence_InitNativeClass(point, &g_pCurvePointPrototype, "CurvePoint", "CurvePointPrototype", kPointMembers,
                    RowCount(kPointMembers));
}
