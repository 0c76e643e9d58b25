// The instance record of a saved game: built-in state, alarms, path and timeline state, layer and
// every user variable, through the buffer's typed reads and writes.
#include "game/Instance.h"

#include "data/Buffer_Class.h"
#include "sprite/Sprite_Class.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "data/Value_Serialise.h"


namespace {

void WriteNumber(IBuffer* buffer, int type, double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    buffer->Write(type, &v);
}

void WriteS32(IBuffer* buffer, int32_t v) { WriteNumber(buffer, eBuffer_S32, v); }
void WriteU32(IBuffer* buffer, uint32_t v) { WriteNumber(buffer, eBuffer_U32, v); }
void WriteF32(IBuffer* buffer, float v) { WriteNumber(buffer, eBuffer_F32, double(v)); }

// Reads that ran out of bytes since the record began.
int s_shortReads = 0;

// A read past the end of the buffer gives 0: a cut record leaves the rest of the instance at 0
// rather than at whatever the failed read reported.
int32_t ReadS32(IBuffer* buffer)
{
    RValue v;
    RValue_SetReal(&v, 0.0);
    if (buffer->Read(eBuffer_S32, &v) != 0 || RValue_Kind(&v) != VALUE_INT32) {
        ++s_shortReads;
        return 0;
    }
    return v.v32;
}

uint32_t ReadU32(IBuffer* buffer)
{
    RValue v;
    RValue_SetReal(&v, 0.0);
    if (buffer->Read(eBuffer_U32, &v) != 0 || RValue_Kind(&v) != VALUE_INT64) {
        ++s_shortReads;
        return 0;
    }
    return uint32_t(v.v64);
}

float ReadF32(IBuffer* buffer)
{
    RValue v;
    RValue_SetReal(&v, 0.0);
    if (buffer->Read(eBuffer_F32, &v) != 0 || RValue_Kind(&v) != VALUE_REAL) {
        ++s_shortReads;
        return 0.0f;
    }
    return float(v.val);
}

// Bytes left to read; every variable takes at least its id and its kind word.
int64_t BytesLeft(const IBuffer* buffer)
{
    if (buffer->m_Type == eBuffer_Wrap)
        return buffer->m_Size;
    return int64_t{buffer->m_Size} - buffer->m_Cursor;
}

} // namespace

void CInstance::Serialise(IBuffer* buffer)
{
    RefreshBoundingBox();
    WriteS32(buffer, i_id);
    WriteU32(buffer, m_instFlags);
    WriteS32(buffer, i_objindex);
    WriteS32(buffer, i_spriteindex);
    for (float v : {i_imageindex, i_imagespeed, i_imagescalex, i_imagescaley, i_imageangle, i_imagealpha})
        WriteF32(buffer, v);
    WriteU32(buffer, uint32_t(i_imageblend));
    WriteS32(buffer, i_maskindex);
    WriteF32(buffer, i_depth);
    for (float v : {i_x, i_y, i_xstart, i_ystart, i_xprevious, i_yprevious, i_direction, i_speed, i_friction,
                    i_gravitydir, i_gravity, i_hspeed, i_vspeed})
        WriteF32(buffer, v);
    for (float v : {i_bbox[0], i_bbox[2], i_bbox[1], i_bbox[3]})
        WriteF32(buffer, v);
    WriteS32(buffer, (m_instFlags & INST_PERSISTENT) ? 1 : 0);
    for (int32_t alarm : i_timer)
        WriteS32(buffer, alarm);
    if (const PathTimelineState* s = m_pPathState) {
        WriteS32(buffer, 1);
        WriteS32(buffer, s->pathIndex);
        for (float v : {s->pathPosition, s->pathPositionPrevious, s->pathSpeed, s->pathScale, s->pathOrientation})
            WriteF32(buffer, v);
        WriteS32(buffer, s->pathEndAction);
        WriteF32(buffer, s->pathXOffset);
        WriteF32(buffer, s->pathYOffset);
        WriteS32(buffer, s->timelineIndex);
        for (float v : {s->timelinePrevious, s->timelinePosition, s->timelineSpeed})
            WriteF32(buffer, v);
    } else {
        WriteS32(buffer, 0);
    }
    WriteS32(buffer, m_layerId);
    WriteS32(buffer, m_properties ? m_properties->m_count : 0);
    int32_t pos = 0;
    int32_t id = 0;
    while (RValue* cell = PropertyMap_Next(m_properties, &pos, &id)) {
        WriteS32(buffer, id);
        RValue_Serialise(cell, buffer);
    }
}

bool CInstance::Deserialise(IBuffer* buffer, bool addToLists)
{
    s_shortReads = 0;
    i_id = ReadS32(buffer);
    const uint32_t flags = ReadU32(buffer);
    const int32_t objectIndex = ReadS32(buffer);
    SetObjectIndex(objectIndex, addToLists && !(flags & INST_DEACTIVATED));
    m_frameCountSeen = -1.0f;
    // The membership bits say which lists hold this very instance, which the record cannot know.
    m_instFlags = (flags & ~INST_MEMBERSHIP_FLAGS) | (m_instFlags & INST_MEMBERSHIP_FLAGS);
    i_spriteindex = ReadS32(buffer);
    for (float* f : {&i_imageindex, &i_imagespeed, &i_imagescalex, &i_imagescaley, &i_imageangle, &i_imagealpha})
        *f = ReadF32(buffer);
    i_imageblend = int32_t(ReadU32(buffer));
    i_maskindex = ReadS32(buffer);
    i_depth = ReadF32(buffer);
    for (float* f : {&i_x, &i_y, &i_xstart, &i_ystart, &i_xprevious, &i_yprevious, &i_direction, &i_speed,
                     &i_friction, &i_gravitydir, &i_gravity, &i_hspeed, &i_vspeed})
        *f = ReadF32(buffer);
    for (float* f : {&i_bbox[0], &i_bbox[2], &i_bbox[1], &i_bbox[3]})
        *f = ReadF32(buffer);
    if (ReadS32(buffer) != 0)
        m_instFlags |= INST_PERSISTENT;
    else
        m_instFlags &= ~INST_PERSISTENT;
    for (int32_t& alarm : i_timer)
        alarm = ReadS32(buffer);
    if (ReadS32(buffer) == 1) {
        PathTimelineState* s = PathState();
        s->pathIndex = ReadS32(buffer);
        s->pathPosition = ClampPathPosition(ReadF32(buffer));
        s->pathPositionPrevious = ClampPathPosition(ReadF32(buffer));
        s->pathSpeed = ReadF32(buffer);
        s->pathScale = ReadF32(buffer);
        s->pathOrientation = ReadF32(buffer);
        s->pathEndAction = ReadS32(buffer);
        s->pathXOffset = ReadF32(buffer);
        s->pathYOffset = ReadF32(buffer);
        s->timelineIndex = ReadS32(buffer);
        s->timelinePrevious = ReadF32(buffer);
        s->timelinePosition = ReadF32(buffer);
        s->timelineSpeed = ReadF32(buffer);
    }
    m_layerId = ReadS32(buffer);
    int32_t count = ReadS32(buffer);
    // A count beyond what the buffer can still hold is damage: only what is there is read.
    const int64_t most = BytesLeft(buffer) / 8;
    if (count < 0 || count > most)
        ++s_shortReads;
    if (count < 0)
        count = 0;
    if (count > most)
        count = int32_t(most);
    ContextStackScope owner(this);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = ReadS32(buffer);
        RValue value;
        value.v64 = 0;
        value.flags = 0;
        if (!RValue_Deserialise(&value, buffer))
            ++s_shortReads;
        // Variable ids start at 0; a negative one names no variable and its value is dropped.
        if (id < 0) {
            RValue_Free(&value);
            continue;
        }
        RValue* cell = GetSlotOrOwnVar(id);
        RValue_Free(cell);
        cell->kind = value.kind;
        cell->v64 = value.v64;
        if (RValue_Kind(cell) == VALUE_ARRAY && cell->pArray)
            GCWriteBarrier(this, cell->pArray);
    }
    // Bytes past the used size were never written: a record that reaches into them is cut.
    const bool withinUsed = buffer->m_Type == eBuffer_Wrap || buffer->m_Cursor <= buffer->m_UsedSize;
    return s_shortReads == 0 && withinUsed;
}
