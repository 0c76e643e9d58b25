#pragma once
// Animation curves: named channels of points, each sampled by its interpolation type into a cached
// list of (x, y) pairs and evaluated by linear interpolation between those; the table of curves.
#include "sequence/Sequence_Base.h"

#include <cstddef>
#include <cstdint>

struct ChunkReader;

// Channel types; any other value behaves as linear.
enum : int32_t { CURVE_TYPE_LINEAR = 0, CURVE_TYPE_CATMULL_ROM = 1, CURVE_TYPE_BEZIER = 2 };

class CCurvePoint : public CSequenceBaseClass
{
public:
    CCurvePoint();
    float m_x = 0, m_value = 0;
    // Bezier handles, each an offset from the point.
    float m_inX = 0, m_inY = 0, m_outX = 0, m_outY = 0;
};

struct CurveSample
{
    float x, y;
};

class CAnimCurveChannel : public CSequenceBaseClass
{
public:
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Rebuild() override;
    // Replaces the points (each passes the write barrier).
    void SetPoints(CCurvePoint** points, int32_t count);

    char* m_pName = nullptr;
    int32_t m_type = CURVE_TYPE_LINEAR;
    int32_t m_iterations = 16; // samples per segment (Bezier takes twice as many)
    int32_t m_pointCount = 0;
    CCurvePoint** m_pPoints = nullptr; // owned array, in the order given
    int32_t m_computedCount = 0;
    int32_t m_computedCapacity = 0;
    CurveSample* m_pComputed = nullptr;
};

class CAnimCurve : public CSequenceBaseClass
{
public:
    CAnimCurve();
    ~CAnimCurve() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ReleaseWeakRefs() override;
    void Rebuild() override;
    // Replaces the channels (each passes the write barrier).
    void SetChannels(CAnimCurveChannel** channels, int32_t count);

    int32_t m_id = -1;
    char* m_pName = nullptr;
    int32_t m_channelCount = 0;
    CAnimCurveChannel** m_pChannels = nullptr; // owned array
    uint8_t m_isEditorAsset = 0;
};

struct AnimCurveTable
{
    int32_t m_used = 0;
    int32_t m_slotCount = 0;
    CAnimCurve** m_pSlots = nullptr;
};
extern AnimCurveTable g_AnimCurveTable;

// A new empty curve in the first free slot (its id); kept for native code while the collector runs.
CAnimCurve* AnimCurve_Create();
// The curve in a slot; null outside the table or for an empty slot.
CAnimCurve* AnimCurve_Data(int32_t index);
// Empties the curve's slot and lets the curve go; nothing when it is in no slot.
void AnimCurve_Remove(CAnimCurve* curve);
// Lets every curve go and empties the table (shutdown, after the sequence tables).
void AnimCurve_Clear();
// Empties the curve's slot when the curve is in the table; whether it was.
bool AnimCurve_LeaveTable(CAnimCurve* curve);
bool AnimCurve_Exists(int32_t index);
const char* AnimCurve_Name(int32_t index);
// The id of the first curve, in slot order, named exactly so; -1 when none.
int32_t AnimCurve_FindByName(const char* name);

// Reads a channel count at a file offset and the channels after it, laid out as the ACRV chunk
// lays them, into the curve (which has none yet); null only checks them. The offset after them
// goes to *end. False, with the failure reported, when they do not fit the chunk.
bool AnimCurve_ReadChannels(const ChunkReader& chunk, size_t at, CAnimCurve* curve, size_t* end);
// Rebuilds the computed list from the points by the channel's type.
void AnimCurveChannel_Compute(CAnimCurveChannel* channel);
// The computed list, recomputed first when stale; its length in *count.
const CurveSample* AnimCurveChannel_GetPoints(CAnimCurveChannel* channel, int32_t* count);
// The channel's value at x (clamped to 0..1).
float AnimCurveChannel_Evaluate(CAnimCurveChannel* channel, float x);
// Empties the computed list, so that the next read recomputes it.
void AnimCurveChannel_Invalidate(CAnimCurveChannel* channel);

CAnimCurve* AnimCurve_As(ZqObjectBase* obj);
CAnimCurveChannel* AnimCurveChannel_As(ZqObjectBase* obj);
CCurvePoint* CurvePoint_As(ZqObjectBase* obj);

// Script views.
void AnimCurve_BuildScriptView(CAnimCurve* curve);
void AnimCurveChannel_BuildScriptView(CAnimCurveChannel* channel);
void CurvePoint_BuildScriptView(CCurvePoint* point);
