// What scripts see of curves, channels and points: "AnimationCurve" ("name", "channels"),
// "AnimationCurveChannel" ("name", "type", "iterations", "points") and "CurvePoint" ("posx",
// "value"). Every write marks its object changed, so holders of older stamps see it.
#include "sequence/Anim_Curve.h"

#include "sequence/Sequence_View_Support.h"
#include "vm/Function_Math.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"
#include "vm/Value_Text.h"

#include <cstdlib>
#include <vector>

namespace {

// One prototype pointer for each class, null at first and passed by address to
// Sequence_InitNativeClass whenever an object of that class is constructed.
ZqObjectBase* g_pAnimCurvePrototype = nullptr;
ZqObjectBase* g_pAnimCurveChannelPrototype = nullptr;
ZqObjectBase* g_pCurvePointPrototype = nullptr;

bool IsChannel(ZqObjectBase* obj) { return AnimCurveChannel_As(obj) != nullptr; }
bool IsPoint(ZqObjectBase* obj) { return CurvePoint_As(obj) != nullptr; }

// Curve and channel names take the text of any value.
void CopyName(char*& name, const RValue* value)
{
    // The new text is made before the old name is freed. It is a temporary buffer returned with
    // std::free, while the stored copy comes from Sequence_CopyText and goes back through
    // Sequence_FreeText.
    char* text = RValue_ToNewText(value, 64);
    Sequence_FreeText(name);
    name = Sequence_CopyText(text);
    std::free(text);
}

// ---- curve ----

void GetCurveName(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    // Getters receive the index as argument 0; setters receive the value there and the index as
    // argument 1. A name is a single value, so an index is refused.
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveText(result, AnimCurve_As(View_Self(self))->m_pName);
}

void SetCurveName(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CAnimCurve* curve = AnimCurve_As(View_Self(self));
    CopyName(curve->m_pName, args[0]);
    curve->ChangedSinceStamp(curve->m_changeStamp);
    curve->BumpStamp();
}

void GetChannels(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    const CAnimCurve* curve = AnimCurve_As(View_Self(self));
    View_GiveObjects(result, curve->m_pChannels, curve->m_channelCount, View_IndexArg(args, 0), kViewEntryMessage);
}

void SetChannels(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    CAnimCurve* curve = AnimCurve_As(View_Self(self));
    std::vector<ZqObjectBase*> objects;
    // On failure the curve keeps its channels and its stamp.
    if (!View_ObjectsFromArray(args[0], View_IndexArg(args, 1), "channels", "an animation curve channel", IsChannel,
                               objects))
        return;
    // Must run before SetChannels, which frees the old array that is compared here with the new
    // list.
    View_DeleteLeftOut(curve->m_pChannels, curve->m_channelCount, objects);
    std::vector<CAnimCurveChannel*> channels = View_As<CAnimCurveChannel>(objects);
    curve->SetChannels(channels.data(), int32_t(channels.size()));
    curve->ChangedSinceStamp(curve->m_changeStamp);
    curve->BumpStamp();
}

// ---- channel ----

void GetChannelName(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveText(result, AnimCurveChannel_As(View_Self(self))->m_pName);
}

void SetChannelName(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CAnimCurveChannel* channel = AnimCurveChannel_As(View_Self(self));
    CopyName(channel->m_pName, args[0]);
    int32_t count = 0;
    // Brings the list up to date before the stamp rises. With the channel at 5 and a point changed
    // at 8, bumping the channel to 9 first would make that point look old, and the list would keep
    // its former samples.
    AnimCurveChannel_GetPoints(channel, &count);
    channel->BumpStamp();
}

// The field is a template argument, so "type" and "iterations" share one getter and one setter.
// Scripts receive the integer as a real.
template <int32_t CAnimCurveChannel::*Field>
void GetChannelNumber(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    RValue_SetReal(&result, AnimCurveChannel_As(View_Self(self))->*Field);
}

// "type" and "iterations": a new value empties the computed list.
template <int32_t CAnimCurveChannel::*Field>
void SetChannelNumber(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CAnimCurveChannel* channel = AnimCurveChannel_As(View_Self(self));
    // Any integer is stored as it comes: an unknown type is sampled as linear, and iterations
    // below 1 leave a Bezier or Catmull-Rom channel of two or more points with only its last
    // point.
    channel->*Field = RValue_ToInt32(args[0]);
    // The staleness test looks at point stamps, which a new type or iteration count does not
    // touch, so the list has to be emptied explicitly.
    AnimCurveChannel_Invalidate(channel);
    channel->BumpStamp();
}

void GetPoints(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    const CAnimCurveChannel* channel = AnimCurveChannel_As(View_Self(self));
    View_GiveObjects(result, channel->m_pPoints, channel->m_pointCount, View_IndexArg(args, 0), kViewEntryMessage);
}

void SetPoints(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    CAnimCurveChannel* channel = AnimCurveChannel_As(View_Self(self));
    std::vector<ZqObjectBase*> objects;
    if (!View_ObjectsFromArray(args[0], View_IndexArg(args, 1), "points", "a point", IsPoint, objects))
        return;
    // Reads the old array, so it has to come before SetPoints frees it.
    View_DeleteLeftOut(channel->m_pPoints, channel->m_pointCount, objects);
    std::vector<CCurvePoint*> points = View_As<CCurvePoint>(objects);
    channel->SetPoints(points.data(), int32_t(points.size()));
    // Dropping or reordering points raises no point's stamp, so the stamps alone would not reveal
    // the change.
    AnimCurveChannel_Invalidate(channel);
    channel->BumpStamp();
}

// ---- point ----

template <float CCurvePoint::*Field>
void GetPointNumber(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    RValue_SetReal(&result, CurvePoint_As(View_Self(self))->*Field);
}

template <float CCurvePoint::*Field>
void SetPointNumber(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CCurvePoint* point = CurvePoint_As(View_Self(self));
    // Stored in single precision: a script that writes 0.1 reads back about 0.1000000015.
    point->*Field = static_cast<float>(RValue_ToReal(args[0]));
    // Only the point is bumped. Its channel is not told; it finds the newer stamp when its
    // computed list is next read.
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
// The Bezier handles have no entry here. While they are 0 the control points coincide with the
// segment's ends, so a Bezier segment between such points is a straight line.
const NativeMember kPointMembers[] = {
    {"posx", GetPointNumber<&CCurvePoint::m_x>, SetPointNumber<&CCurvePoint::m_x>},
    {"value", GetPointNumber<&CCurvePoint::m_value>, SetPointNumber<&CCurvePoint::m_value>},
};

// The length is deduced from the array's type, so a row added to a member table is counted without
// further edits.
template <size_t N>
int RowCount(const NativeMember (&)[N])
{
    return int(N);
}

} // namespace

// Called from the CAnimCurve constructor, when the name is still null and there are no channels.
void AnimCurve_BuildScriptView(CAnimCurve* curve)
{
    Sequence_InitNativeClass(curve, &g_pAnimCurvePrototype, "AnimationCurve", "AnimationCurvePrototype", kCurveMembers,
                    RowCount(kCurveMembers));
}

// Called from the channel's constructor, before any points or name are set; the type is then
// linear and iterations 16.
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
