/*
 * Creates, links and tears down curves, channels and points, and keeps the global table of curves.
 * A curve refers to its channels and a channel to its points through arrays it owns, while the
 * objects in those arrays are reported to the collector by Mark. AnimCurve_Create enters a curve
 * in the first empty slot; removal, clearing and the curve's own end empty that slot again. Lookup
 * by index goes by slot, whereas lookup by name gives the id stored in the curve.
 */
#include "sequence/Anim_Curve.h"

#include "core/Memory_Manager.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"

#include <cstring>

AnimCurveTable g_AnimCurveTable;

// ---- points, channels, curves ----

CCurvePoint::CCurvePoint()
{
    m_kind = OBJECT_KIND_ANIMCURVE_POINT;
    CurvePoint_BuildScriptView(this);
}

CAnimCurveChannel::CAnimCurveChannel()
{
    m_kind = OBJECT_KIND_ANIMCURVE_CHANNEL;
    AnimCurveChannel_BuildScriptView(this);
}

// The points belong to the collector, or, with it off, to nobody here.
CAnimCurveChannel::~CAnimCurveChannel()
{
    Sequence_FreeText(m_pName);
    MM_FREE(m_pComputed);
    MM_FREE(m_pPoints);
}

bool CAnimCurveChannel::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    for (int32_t i = 0; i < m_pointCount; ++i)
        if (m_pPoints[i])
            GC_QueueObject(m_pPoints[i], false);
    return true;
}

void CAnimCurveChannel::SetPoints(CCurvePoint** points, int32_t count)
{
    // The old array is freed before the new pointers are copied, so points must not be this
    // channel's own m_pPoints. A count of 0 leaves a null array.
    MM_FREE(m_pPoints);
    m_pPoints = nullptr;
    if (count > 0) {
        m_pPoints = static_cast<CCurvePoint**>(MM_ALLOC(sizeof(CCurvePoint*) * size_t(count), true));
        std::memcpy(m_pPoints, points, sizeof(CCurvePoint*) * size_t(count));
    }
    m_pointCount = count;
    for (int32_t i = 0; i < count; ++i)
        GCWriteBarrier(this, m_pPoints[i]);
}

CAnimCurve::CAnimCurve()
{
    m_kind = OBJECT_KIND_ANIMCURVE;
    AnimCurve_BuildScriptView(this);
}

CAnimCurve::~CAnimCurve()
{
    // With the collector off the slot is emptied here; otherwise Free and ReleaseWeakRefs do it. A
    // slot left filled would point at freed memory.
    if (!g_GCEnabled)
        AnimCurve_LeaveTable(this);
    Sequence_FreeText(m_pName);
    MM_FREE(m_pChannels);
}

bool CAnimCurve::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    for (int32_t i = 0; i < m_channelCount; ++i)
        if (m_pChannels[i])
            GC_QueueObject(m_pChannels[i], false);
    return true;
}

void CAnimCurve::Free(bool keepMap)
{
    AnimCurve_LeaveTable(this);
    CSequenceBaseClass::Free(keepMap);
}

void CAnimCurve::ReleaseWeakRefs()
{
    AnimCurve_LeaveTable(this);
    CSequenceBaseClass::ReleaseWeakRefs();
}

void CAnimCurve::Rebuild()
{
    // Channels are asked against the stamp held on entry, not the one raised along the way. A
    // curve at 5 whose channels report changes at 7 and 9 ends at 9.
    const int32_t since = m_changeStamp;
    for (int32_t i = 0; i < m_channelCount; ++i) {
        CAnimCurveChannel* channel = m_pChannels[i];
        if (channel && channel->ChangedSinceStamp(since) && channel->m_changeStamp > m_changeStamp)
            m_changeStamp = channel->m_changeStamp;
    }
}

void CAnimCurve::SetChannels(CAnimCurveChannel** channels, int32_t count)
{
    MM_FREE(m_pChannels);
    m_pChannels = nullptr;
    if (count > 0) {
        m_pChannels = static_cast<CAnimCurveChannel**>(MM_ALLOC(sizeof(CAnimCurveChannel*) * size_t(count), true));
        std::memcpy(m_pChannels, channels, sizeof(CAnimCurveChannel*) * size_t(count));
    }
    m_channelCount = count;
    for (int32_t i = 0; i < count; ++i)
        GCWriteBarrier(this, m_pChannels[i]);
}

// The constructors set m_kind, and that is what makes the static cast valid. Null or an object of
// another kind gives null.
CAnimCurve* AnimCurve_As(ZqObjectBase* obj)
{
    return obj && obj->m_kind == OBJECT_KIND_ANIMCURVE ? static_cast<CAnimCurve*>(obj) : nullptr;
}

CAnimCurveChannel* AnimCurveChannel_As(ZqObjectBase* obj)
{
    return obj && obj->m_kind == OBJECT_KIND_ANIMCURVE_CHANNEL ? static_cast<CAnimCurveChannel*>(obj) : nullptr;
}

CCurvePoint* CurvePoint_As(ZqObjectBase* obj)
{
    return obj && obj->m_kind == OBJECT_KIND_ANIMCURVE_POINT ? static_cast<CCurvePoint*>(obj) : nullptr;
}

// ---- the table ----

CAnimCurve* AnimCurve_Create()
{
    auto* curve = new CAnimCurve();
    AnimCurveTable& t = g_AnimCurveTable;
    // Growing only when the counts are equal relies on m_used matching the number of filled slots.
    // If it were too low, the search below would find no empty slot and the new curve would be
    // deleted.
    if (t.m_used == t.m_slotCount) {
        // Capacity goes 0, 1, 2, 4, 8. The added slots are nulled because null is what marks a
        // slot as empty.
        const int32_t grown = t.m_slotCount == 0 ? 1 : t.m_slotCount * 2;
        MM_REALLOC_INTO(&t.m_pSlots, sizeof(CAnimCurve*) * size_t(grown));
        for (int32_t i = t.m_slotCount; i < grown; ++i)
            t.m_pSlots[i] = nullptr;
        t.m_slotCount = grown;
    }
    for (int32_t i = 0; i < t.m_slotCount; ++i) {
        if (!t.m_pSlots[i]) {
            t.m_pSlots[i] = curve;
            // The id equals the slot here; the chunk loader replaces it afterwards with the
            // curve's position in the chunk.
            curve->m_id = i;
            ++t.m_used;
            if (g_GCEnabled)
                GCContainerAdd(curve);
            return curve;
        }
    }
    Sequence_DeleteObject(curve);
    return nullptr;
}

CAnimCurve* AnimCurve_Data(int32_t index)
{
    return index >= 0 && index < g_AnimCurveTable.m_slotCount ? g_AnimCurveTable.m_pSlots[index] : nullptr;
}

bool AnimCurve_LeaveTable(CAnimCurve* curve)
{
    AnimCurveTable& t = g_AnimCurveTable;
    // A curve of the ACRV chunk keeps its number in the chunk as id whatever slot it got: the
    // slot is found by identity.
    for (int32_t i = 0; i < t.m_slotCount; ++i) {
        if (t.m_pSlots[i] == curve) {
            t.m_pSlots[i] = nullptr;
            --t.m_used;
            return true;
        }
    }
    return false;
}

void AnimCurve_Remove(CAnimCurve* curve)
{
    // Released only when a slot was really emptied, so a curve that has already left the table is
    // not released again through here.
    if (curve && AnimCurve_LeaveTable(curve))
        Sequence_ReleaseObject(curve);
}

void AnimCurve_Clear()
{
    AnimCurveTable& t = g_AnimCurveTable;
    for (int32_t i = 0; i < t.m_slotCount; ++i) {
        CAnimCurve* curve = t.m_pSlots[i];
        // Emptied before the release, so that an AnimCurve_LeaveTable call made while the curve
        // goes no longer finds it.
        t.m_pSlots[i] = nullptr;
        Sequence_ReleaseObject(curve);
    }
    MM_FREE(t.m_pSlots);
    t.m_pSlots = nullptr;
    t.m_slotCount = t.m_used = 0;
}

bool AnimCurve_Exists(int32_t index) { return AnimCurve_Data(index) != nullptr; }

// Null can mean either that there is no curve at the index or that the curve has no name.
const char* AnimCurve_Name(int32_t index)
{
    const CAnimCurve* curve = AnimCurve_Data(index);
    return curve ? curve->m_pName : nullptr;
}

int32_t AnimCurve_FindByName(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < g_AnimCurveTable.m_slotCount; ++i) {
        const CAnimCurve* curve = g_AnimCurveTable.m_pSlots[i];
        if (curve && curve->m_pName && std::strcmp(curve->m_pName, name) == 0)
            return curve->m_id;
    }
    return -1;
}
