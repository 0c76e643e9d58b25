/*
 * Rebuilds a curve from the read buffer from the top down: a curve reads its header and then its
 * channels, a channel its header and then its points. New children gather in a vector and are
 * attached only after the last one has been read, so a read that fails leaves the target curve or
 * channel as it was.
 */
#include "rollback/Rollback_Curve_Read.h"

#include "core/Memory_Manager.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Base.h"
#include "vm/GC_Object.h"

#include <string>
#include <vector>

namespace {

// A string_view need not end in a zero byte, so the text passes through a std::string to get one.
char* CopyText(std::string_view text)
{
    return Sequence_CopyText(std::string(text).c_str());
}

// Objects made for a read that failed: while the collector runs it takes them, else they go now.
template <class T> void Discard(std::vector<T*>& made)
{
    if (!g_GCEnabled)
        for (T* obj : made)
            delete obj;
    made.clear();
}

} // namespace

bool ReadCurvePoint(RollbackReadBuffer& in, CCurvePoint* point)
{
    float v[6];
    if (!in.GetBytes(v, sizeof v))
        return false;
    point->m_x = v[0];
    point->m_value = v[1];
    point->m_inX = v[2];
    point->m_inY = v[3];
    point->m_outX = v[4];
    point->m_outY = v[5];
    point->BumpStamp();
    return true;
}

bool ReadCurveChannel(RollbackReadBuffer& in, CAnimCurveChannel* channel)
{
    std::string_view name;
    int32_t type = 0, iterations = 0, count = 0;
    // A point is six floats, 24 bytes, so a count the remaining bytes cannot hold fails before
    // anything is allocated: 100 bytes left allow at most 4 points.
    if (!in.GetString(name) || !in.Get(type) || !in.Get(iterations) || !in.Get(count) || count < 0 ||
        size_t(count) > (in.Size() - in.Position()) / 24)
        return false;
    std::vector<CCurvePoint*> points;
    for (int32_t i = 0; i < count; ++i) {
        points.push_back(new CCurvePoint());
        if (!ReadCurvePoint(in, points.back())) {
            Discard(points);
            return false;
        }
    }
    MM_FREE(channel->m_pName);
    channel->m_pName = CopyText(name);
    channel->m_type = type;
    channel->m_iterations = iterations;
    channel->SetPoints(points.data(), count);
    channel->BumpStamp();
    return true;
}

bool ReadAnimCurve(RollbackReadBuffer& in, CAnimCurve* curve)
{
    std::string_view name;
    int32_t count = 0, fromData = 0;
    // The count is held to one channel per 16 bytes left, so a damaged count cannot start a huge
    // run of allocations: 40 bytes allow 2.
    if (!in.GetString(name) || !in.Get(count) || !in.Get(fromData) || count < 0 ||
        size_t(count) > (in.Size() - in.Position()) / 16)
        return false;
    std::vector<CAnimCurveChannel*> channels;
    for (int32_t i = 0; i < count; ++i) {
        channels.push_back(new CAnimCurveChannel());
        if (!ReadCurveChannel(in, channels.back())) {
            Discard(channels);
            return false;
        }
    }
    MM_FREE(curve->m_pName);
    curve->m_pName = CopyText(name);
    curve->m_isEditorAsset = fromData != 0 ? 1 : 0;
    curve->SetChannels(channels.data(), count);
    curve->BumpStamp();
    return true;
}
