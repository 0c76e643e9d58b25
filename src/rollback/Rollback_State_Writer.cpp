// Writing the instance section of a saved rollback state.
#include "rollback/Rollback_Serialize.h"

#include "game/Instance.h"
#include "sequence/Anim_Curve.h"
#include "vm/Function_Math.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"

#include <algorithm>
#include <cstring>

namespace {

// The previous sequence head position is kept as a raw word; the record carries its bits.
float WordAsFloat(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// The values go out in list order with no count in front, so the reader has to know how many there
// are.
void PutFloats(RollbackWriteBuffer& out, std::initializer_list<float> values)
{
    for (float v : values)
        out.Put<float>(v);
}

} // namespace

RollbackStateWriter::RollbackStateWriter(const std::vector<CInstance*>& instances)
{
    // Maps each instance id to its position in the save: ids 100005 and 100009 become 0 and 1, and
    // a reference to 100009 is written as 1. If an id appears twice, the first position stays.
    for (size_t i = 0; i < instances.size(); ++i)
        m_instanceIndex.emplace(instances[i]->i_id, int32_t(i));
}

bool WriteInstanceSection(RollbackWriteBuffer& out, const std::vector<CInstance*>& instances)
{
    // One writer serves the whole section, so an array or object shared by two instances is
    // written once and the second instance refers back to it.
    RollbackStateWriter writer(instances);
    out.Put<int32_t>(int32_t(instances.size()));
    for (CInstance* inst : instances)
        writer.WriteInstanceRecord(out, inst);
    return true;
}

void RollbackStateWriter::WriteInstanceRecord(RollbackWriteBuffer& out, CInstance* inst)
{
    // Before the flag word: whether the box happened to be out of date when the state was taken
    // is no part of the game's state, and two saves of one frame must not differ by it.
    inst->RefreshBoundingBox();
    // These two bits are masked out, so saves that differ only in them come out the same.
    out.Put<uint32_t>(inst->m_instFlags & ~(INST_ON_LAYER | INST_IN_COLLISION_TREE));
    out.Put<int32_t>(inst->i_objindex);
    out.Put<int32_t>(inst->i_spriteindex);
    PutFloats(out, {inst->m_sequencePosition, WordAsFloat(inst->m_animationWord), inst->m_imageSpeedMultiplier,
                    inst->i_imageindex, inst->i_imagespeed, inst->i_imagescalex, inst->i_imagescaley,
                    inst->i_imageangle, inst->i_imagealpha});
    // Sits between two runs of floats because the reader takes it there, as an unsigned word,
    // followed by the mask index.
    out.Put<uint32_t>(uint32_t(inst->i_imageblend));
    out.Put<int32_t>(inst->i_maskindex);
    PutFloats(out, {inst->i_depth, inst->m_sortedDepth, inst->i_x, inst->i_y, inst->i_xstart, inst->i_ystart,
                    inst->i_xprevious, inst->i_yprevious, inst->i_direction, inst->i_speed, inst->i_friction,
                    inst->i_gravitydir, inst->i_gravity, inst->i_hspeed, inst->i_vspeed});
    // The box goes out in the order 0, 2, 1, 3, and the reader fills the same indices in that
    // order.
    PutFloats(out, {inst->i_bbox[0], inst->i_bbox[2], inst->i_bbox[1], inst->i_bbox[3]});
    // Written apart from the flag word; on reading, this word decides.
    out.Put<int32_t>((inst->m_instFlags & INST_PERSISTENT) ? 1 : 0);
    for (int32_t alarm : inst->i_timer)
        out.Put<int32_t>(alarm);
    // The leading 1 or 0 tells the reader whether the path and timeline block follows.
    if (const PathTimelineState* s = inst->m_pPathState) {
        out.Put<int32_t>(1);
        out.Put<int32_t>(s->pathIndex);
        PutFloats(out, {s->pathPosition, s->pathPositionPrevious, s->pathSpeed, s->pathScale, s->pathOrientation});
        out.Put<int32_t>(s->pathEndAction);
        PutFloats(out, {s->pathXOffset, s->pathYOffset});
        out.Put<int32_t>(s->timelineIndex);
        PutFloats(out, {s->timelinePrevious, s->timelinePosition, s->timelineSpeed});
    } else {
        out.Put<int32_t>(0);
    }
    out.Put<int32_t>(inst->m_layerId);
    // Kept in 16 bits. A value of 40000 is written as -25536, and the reader's cast to uint16_t
    // turns it back into 40000.
    out.Put<int16_t>(int16_t(inst->m_mouseOver));
    out.Put<float>(inst->m_frameCountSeen);
    WriteVariables(out, inst, AsObject(inst), 0);
}

void RollbackStateWriter::WriteVariables(RollbackWriteBuffer& out, CInstance* self, ZqObjectBase* obj, int depth)
{
    // The number of variables is known only after unset cells have been left out, so a zero holds
    // the place and is patched at the end. An object without properties keeps the zero.
    const size_t countAt = out.Size();
    out.Put<int32_t>(0);
    if (obj->m_properties == nullptr)
        return;
    // Values written below may recurse into this writer again: each level keeps its own list.
    std::vector<std::pair<int32_t, const RValue*>> entries;
    // Takes over the spare list's memory to save an allocation. A nested call finds the spare list
    // empty and builds its own, so this level's entries are not disturbed.
    entries.swap(m_sortScratch);
    entries.clear();
    int32_t pos = 0, id = 0;
    while (const RValue* cell = PropertyMap_Next(obj->m_properties, &pos, &id))
        if (RValue_Kind(cell) != VALUE_UNSET)
            entries.emplace_back(id, cell);
    // Sorting by id makes the bytes independent of the order in which the map yields its cells, so
    // equal states give equal data.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [variable, cell] : entries) {
        out.Put<int32_t>(variable);
        SerializeRValue(out, self, *cell, depth);
    }
    out.PutAt<int32_t>(countAt, int32_t(entries.size()));
    entries.clear();
    // Hands the memory back for the next object; clearing first leaves no cell pointers behind.
    m_sortScratch.swap(entries);
}

// Returns true if obj was written before, in which case its id is enough and the caller must not
// write the content again. If A gets id n and B gets n + 1, a second A is written as seen with n.
bool RollbackStateWriter::WriteMarker(RollbackWriteBuffer& out, const void* obj)
{
    // The object is registered before its content is written, which is what ends the recursion
    // when an array or object contains itself.
    const auto [it, added] = m_refIds.emplace(obj, m_nextRefId);
    if (!added) {
        out.Put<uint8_t>(ROLLBACK_REF_SEEN);
        out.Put<int32_t>(it->second);
        return true;
    }
    ++m_nextRefId;
    out.Put<uint8_t>(ROLLBACK_REF_NEW);
    out.Put<int32_t>(it->second);
    return false;
}

void RollbackStateWriter::SerializeRValue(RollbackWriteBuffer& out, CInstance* self, const RValue& value, int depth)
{
    const uint32_t kind = RValue_Kind(&value);
    // The low 32 bits of a reference hold the instance id, which is replaced by the position in
    // the save. If no instances were given, this block is skipped and the plain id is written
    // further down.
    if (kind == VALUE_REF && !m_instanceIndex.empty()) {
        const auto it = m_instanceIndex.find(int32_t(uint32_t(value.v64)));
        if (it == m_instanceIndex.end()) {
            // Not among the saved instances: it reads back as undefined.
            out.Put<int32_t>(VALUE_UNDEFINED);
            return;
        }
        out.Put<uint32_t>(value.kind);
        out.Put<int32_t>(it->second);
        return;
    }
    // The full kind word goes out, including any bits beyond the kind itself; the reader restores
    // them.
    out.Put<uint32_t>(value.kind);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        out.Put<double>(value.val);
        break;
    case VALUE_STRING: {
        const char* text = RValue_GetString(&value);
        out.PutString(text ? text : "");
        break;
    }
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = value.pArray;
        if (array == nullptr) {
            // The zero length is needed although nothing follows it, because the reader takes a
            // length after this marker.
            out.Put<uint8_t>(ROLLBACK_REF_NULL_ARRAY);
            out.Put<int32_t>(0);
            break;
        }
        if (WriteMarker(out, array))
            break;
        out.Put<int32_t>(array->m_length);
        for (int32_t i = 0; i < array->m_length; ++i)
            SerializeRValue(out, self, array->m_elements[i], depth + 1);
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
        // The whole 64-bit payload: a pointer of this build does not fit in 32 bits.
        out.Put<uint64_t>(uint64_t(value.v64));
        break;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        break;
    case VALUE_OBJECT:
        WriteObject(out, self, value.pObj, depth);
        break;
    case VALUE_INT32:
        out.Put<int32_t>(value.v32);
        break;
    case VALUE_REF:
        out.Put<int32_t>(int32_t(uint32_t(value.v64)));
        break;
    default:
        RuntimeError("Can't serialize RValue with kind=%d (%s)", int(value.kind), RValue_KindName(&value));
        break;
    }
}

// Writes a null flag, the kind, and then as little as identifies the object: an instance by id, a
// known object by its marker, a new one with its content and variables.
void RollbackStateWriter::WriteObject(RollbackWriteBuffer& out, CInstance* self, ZqObjectBase* obj, int depth)
{
    out.Put<int32_t>(obj == nullptr ? 1 : 0);
    if (obj == nullptr)
        return;
    out.Put<int32_t>(obj->m_kind);
    if (obj->m_kind == OBJECT_KIND_INSTANCE) {
        CInstance* inst = AsInstance(obj);
        // The instance being written is saved as -1, so the value points to whichever instance the
        // record is read into.
        out.Put<int32_t>(inst == self ? -1 : inst->i_id);
        // The reader uses this index to name the object type if the instance cannot be found.
        out.Put<int32_t>(inst->i_objindex);
        return;
    }
    if (obj == AsObject(self)) {
        out.Put<uint8_t>(ROLLBACK_REF_SELF);
        return;
    }
    if (WriteMarker(out, obj))
        return;
    switch (obj->m_kind) {
    case OBJECT_KIND_METHOD: {
        // A temporary wrapper for the call below; it takes no reference on obj.
        RValue method;
        method.pObj = obj;
        method.flags = 0;
        method.kind = VALUE_OBJECT;
        out.Put<int32_t>(Method_GetFunctionIndex(&method));
        break;
    }
    case OBJECT_KIND_ANIMCURVE:
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
    case OBJECT_KIND_ANIMCURVE_POINT:
        WriteCurveContent(out, obj);
        break;
    default:
        break;
    }
    // Curves and methods carry ordinary variables too, so these follow the content of every kind.
    WriteVariables(out, self, obj, depth + 1);
}

// Channels and points inside a curve are written in place, without markers or ids. Only the object
// handed in here has an id that later values can refer to.
void RollbackStateWriter::WriteCurveContent(RollbackWriteBuffer& out, ZqObjectBase* obj)
{
    auto writePoint = [&out](const CCurvePoint* p) {
        PutFloats(out, {p->m_x, p->m_value, p->m_inX, p->m_inY, p->m_outX, p->m_outY});
    };
    auto writeChannel = [&out, &writePoint](const CAnimCurveChannel* c) {
        out.PutString(c->m_pName ? c->m_pName : "");
        out.Put<int32_t>(c->m_type);
        out.Put<int32_t>(c->m_iterations);
        // The count goes ahead of the points so that the reader knows how many to expect.
        out.Put<int32_t>(c->m_pointCount);
        for (int32_t i = 0; i < c->m_pointCount; ++i)
            writePoint(c->m_pPoints[i]);
    };
    if (const CAnimCurve* curve = AnimCurve_As(obj)) {
        out.PutString(curve->m_pName ? curve->m_pName : "");
        out.Put<int32_t>(curve->m_channelCount);
        out.Put<int32_t>(curve->m_isEditorAsset ? 1 : 0);
        for (int32_t i = 0; i < curve->m_channelCount; ++i)
            writeChannel(curve->m_pChannels[i]);
    } else if (const CAnimCurveChannel* channel = AnimCurveChannel_As(obj)) {
        writeChannel(channel);
    } else if (const CCurvePoint* point = CurvePoint_As(obj)) {
        writePoint(point);
    }
}
