// Instances, structs, globals and arrays as the editor reads them.
#include "shell/Debug_Objects.h"

#include "game/Game_Header.h"
#include "game/Instance.h"
#include "game/Room.h"
#include "shell/Debug_Items.h"
#include "shell/Debug_Values.h"
#include "vm/Code_Variable.h"
#include "vm/Debug_Reply.h"
#include "vm/GC_Object.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Variable_Builtin.h"
#include "vm/ZqObjectBase.h"

#include <cmath>
#include <cstring>

namespace {

// Turns live instances, structs, globals and arrays into reply records. Requests by id or address
// look up their target, echo what was asked and say whether it was found, or send a length of 0
// for an array. Instance fields come partly from members and partly from built-in variable
// getters, which Builtin calls by name and BuiltinF reduces to a float. Property lists share one
// pattern: reserve a count, walk the map, count what is really written, then patch the count.
constexpr int32_t kVariableIdBase = 100000;

// A built-in variable of the instance as the script reads it; unset when there is none.
RValue Builtin(CInstance* instance, const char* name)
{
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNSET;
    // An unknown name or a missing getter leaves the value unset, which Number then reads as 0.
    // The caller owns the result and has to free it.
    const int id = FindBuiltinVariable(name);
    if (id >= 0 && id < g_BuiltinVariableCount && g_BuiltinVariables[id].getter != nullptr)
        g_BuiltinVariables[id].getter(instance, 0, &value);
    return value;
}

// Kinds that hold no number, such as strings and unset values, give 0 instead of an error.
double Number(const RValue& value)
{
    switch (RValue_Kind(&value)) {
    case VALUE_REAL: case VALUE_BOOL: return value.val;
    case VALUE_INT32: return value.v32;
    case VALUE_INT64: return double(value.v64);
    default: return 0.0;
    }
}

float BuiltinF(CInstance* instance, const char* name)
{
    RValue value = Builtin(instance, name);
    const double number = Number(value);
    // The number is taken out before the value is released, as a getter may return something that
    // holds a reference.
    RValue_Free(&value);
    return float(number);
}

// Writes 18 words whether or not the instance has physics; without it they are all 0, so the
// fields after them keep their place.
void WritePhysics(DebugReply& reply, CInstance* instance)
{
    static constexpr const char* kFields[] = {
        "phy_active", "phy_fixed_rotation", "phy_angular_velocity", "phy_linear_velocity_x",
        "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_position_x", "phy_position_y",
        "phy_rotation", "phy_bullet", "phy_com_x", "phy_com_y", "phy_dynamic", "phy_kinematic",
        "phy_inertia", "phy_mass", "phy_sleeping"};
    // Runs parallel to kFields: entry 10 is true, so phy_bullet goes out as an integer, while
    // entry 9 is false and phy_rotation stays a float. A field added to one table needs its entry
    // at the same place in the other.
    static constexpr bool kWhole[] = {true, true, false, false, false, false, false, false, false,
                                      false, true, false, false, true, true, false, false, true};
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const float value = instance->m_pPhysicsObject != nullptr ? BuiltinF(instance, kFields[i]) : 0.0f;
        if (kWhole[i])
            reply.U32(uint32_t(int32_t(value)));
        else
            reply.F32(value);
    }
}

// Picks out the two class names whose properties the chain walk leaves out. An object without a
// class name is not shared, and the null check has to come before strcmp.
bool IsShared(const ZqObjectBase* object)
{
    return object->m_class != nullptr &&
           (std::strcmp(object->m_class, "[[Instance]]") == 0 || std::strcmp(object->m_class, "[[Method]]") == 0);
}

} // namespace

// An instance takes one word, its id. Anything else, null included, takes all ones followed by a
// value, so the first word tells the reader which form it has.
void Debug_WriteInstanceRef(DebugReply& reply, ZqObjectBase* object)
{
    if (object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE) {
        reply.U32(uint32_t(AsInstance(object)->i_id));
        return;
    }
    reply.U32(0xFFFFFFFFu);
    RValue value;
    // The value only borrows the pointer and takes no reference, so it must not be freed here.
    value.pObj = object;
    value.flags = 0;
    value.kind = object != nullptr ? VALUE_OBJECT : VALUE_UNSET;
    Debug_WriteValue(value, reply);
}

// Sends the object's own properties by id, unset ones included. Switched off, null or without
// properties, it sends a count of 0.
void Debug_WriteStruct(DebugReply& reply, ZqObjectBase* object, bool enabled)
{
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    if (enabled && object != nullptr && object->m_properties != nullptr) {
        int32_t pos = 0, id = 0;
        while (RValue* value = PropertyMap_Next(object->m_properties, &pos, &id)) {
            // The position is stepped past the entry just found before the next search; the other
            // property walks do the same.
            ++pos;
            ++count;
            reply.I32(id);
            Debug_WriteValue(*value, reply);
        }
    }
    reply.Patch(at, count);
}

// Sends properties by name, from the object outward along its prototypes. Nothing removes
// duplicates: a name held by two links is sent twice, the nearer one first.
void Debug_WriteStructChain(DebugReply& reply, ZqObjectBase* object, bool enabled)
{
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    for (ZqObjectBase* link = enabled ? object : nullptr; link != nullptr; link = link->m_prototype) {
        // Skipping a link does not end the walk, so the prototypes behind it are still visited.
        if (link->m_properties == nullptr || IsShared(link))
            continue;
        int32_t pos = 0, id = 0;
        while (RValue* value = PropertyMap_Next(link->m_properties, &pos, &id)) {
            ++pos;
            // Unset properties are passed over before the count goes up, so the patched number
            // matches the entries written.
            if (RValue_Kind(value) == VALUE_UNSET)
                continue;
            ++count;
            reply.String(Variable_GetName(id));
            Debug_WriteValue(*value, reply);
        }
    }
    reply.Patch(at, count);
}

void Debug_WriteGlobals(DebugReply& reply, bool enabled)
{
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    if (enabled && g_pGlobalObject != nullptr && g_pGlobalObject->m_properties != nullptr) {
        int32_t pos = 0, id = 0;
        while (RValue* value = PropertyMap_Next(g_pGlobalObject->m_properties, &pos, &id)) {
            ++pos;
            // Ids below the base are left out, and the others are sent relative to it: 100007 goes
            // out as 7.
            if (RValue_Kind(value) == VALUE_UNSET || id < kVariableIdBase)
                continue;
            // Methods and containers are left out of the globals. The pointer is checked before
            // its kind is read, and a null object is still sent as a value.
            if (RValue_Kind(value) == VALUE_OBJECT && value->pObj != nullptr &&
                (value->pObj->m_kind == OBJECT_KIND_METHOD || value->pObj->m_kind == OBJECT_KIND_CONTAINER))
                continue;
            ++count;
            reply.I32(id - kVariableIdBase);
            Debug_WriteValue(*value, reply);
        }
    }
    reply.Patch(at, count);
}

// Follows the room's active list by its depth links and sends an id and object index for each
// instance; without a room the count is 0.
void Debug_WriteInstanceList(DebugReply& reply, bool enabled)
{
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    if (enabled && g_pCurrentRoom != nullptr) {
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst != nullptr; inst = inst->m_pNextDepth, ++count) {
            reply.U32(uint32_t(inst->i_id));
            reply.U32(uint32_t(inst->i_objindex));
        }
    }
    reply.Patch(at, count);
}

// The field order is the format, so nothing may be moved or dropped. Missing path or physics data
// is filled with defaults to keep the positions fixed; what varies is the layer field, the
// sequence value and the variable list at the end.
void Debug_WriteInstance(DebugReply& reply, CInstance* inst)
{
    reply.U32(uint32_t(inst->i_id));
    reply.U32(uint32_t(inst->i_objindex));
    for (float v : {inst->i_x, inst->i_y, inst->i_direction, inst->i_friction, inst->i_gravity, inst->i_gravitydir,
                    inst->i_hspeed, inst->i_vspeed, inst->i_speed, inst->i_xprevious, inst->i_yprevious})
        reply.F32(v);
    reply.U32(uint32_t(inst->i_spriteindex));
    reply.F32(inst->i_imagealpha);
    reply.F32(inst->i_imageangle);
    reply.U32(uint32_t(inst->i_imageblend));
    reply.F32(inst->i_imageindex);
    reply.U32(uint32_t(int32_t(BuiltinF(inst, "image_number"))));
    reply.F32(inst->i_imagespeed);
    reply.F32(inst->i_imagescalex);
    reply.F32(inst->i_imagescaley);
    for (int i = 0; i < 12; ++i)
        reply.U32(uint32_t(inst->GetAlarm(i)));
    const PathTimelineState* path = inst->m_pPathState;
    // Without path state the index is all ones and the numbers are 0; the timeline speed and
    // position further down use -1 instead.
    reply.U32(path != nullptr ? uint32_t(path->pathIndex) : 0xFFFFFFFFu);
    reply.F32(path != nullptr ? path->pathPosition : 0.0f);
    reply.F32(path != nullptr ? path->pathPositionPrevious : 0.0f);
    reply.U32(path != nullptr ? uint32_t(path->pathEndAction) : 0);
    reply.F32(path != nullptr ? path->pathScale : 0.0f);
    reply.F32(path != nullptr ? path->pathSpeed : 0.0f);
    reply.F32(path != nullptr ? path->pathOrientation : 0.0f);
    reply.F32(inst->i_xstart);
    reply.F32(inst->i_ystart);
    reply.U32((inst->m_instFlags & INST_PERSISTENT) != 0 ? 1 : 0);
    reply.F32(BuiltinF(inst, "depth"));
    reply.U32((inst->m_instFlags & INST_VISIBLE) != 0 ? 1 : 0);
    reply.I32(inst->i_maskindex);
    reply.U32((inst->m_instFlags & INST_SOLID) != 0 ? 1 : 0);
    // A stale box is recomputed before the bbox getters run, so they report the instance as it
    // stands now. This updates the instance itself, not just the reply.
    if ((inst->m_instFlags & INST_BBOX_DIRTY) != 0)
        inst->ComputeBoundingBox(true);
    for (const char* name : {"bbox_top", "bbox_bottom", "bbox_left", "bbox_right", "sprite_width", "sprite_height",
                             "sprite_xoffset", "sprite_yoffset"})
        reply.F32(BuiltinF(inst, name));
    WritePhysics(reply, inst);
    reply.U32(path != nullptr ? uint32_t(path->timelineIndex) : 0xFFFFFFFFu);
    reply.U32((inst->m_instFlags & INST_TIMELINE_RUNNING) != 0 ? 1 : 0);
    reply.F32(path != nullptr ? path->timelineSpeed : -1.0f);
    reply.F32(path != nullptr ? path->timelinePosition : -1.0f);
    reply.U32((inst->m_instFlags & INST_TIMELINE_LOOP) != 0 ? 1 : 0);
    if (GameHeader_MajorVersion() >= 2)
        reply.F32(BuiltinF(inst, "layer"));
    RValue sequence = Builtin(inst, "sequence_instance");
    Debug_WriteValue(sequence, reply);
    RValue_Free(&sequence);
    const uint32_t at = reply.Placeholder();
    uint32_t count = 0;
    ZqObjectBase* object = AsObject(inst);
    if (object->m_properties != nullptr) {
        int32_t pos = 0, id = 0;
        while (RValue* value = PropertyMap_Next(object->m_properties, &pos, &id)) {
            ++pos;
            if (RValue_Kind(value) == VALUE_UNSET)
                continue;
            ++count;
            // With a list of 500 slots the limit is 100,500: variable 100,499 goes as its id
            // alone, while 100,500 goes as -1 followed by its name.
            if (id < Debug_KnownNameLimit()) {
                reply.I32(id);
            } else {
                reply.I32(-1);
                reply.String(Variable_GetName(id));
            }
            Debug_WriteValue(*value, reply);
        }
    }
    reply.Patch(at, count);
}

void Debug_WriteInstances(DebugReply& reply, DebugRequest& request)
{
    const uint32_t count = request.U32();
    reply.U32(count);
    for (uint32_t i = 0; i < count && !request.Failed(); ++i) {
        const int32_t id = request.I32();
        if (request.Failed())
            return;
        reply.U32(uint32_t(id));
        // A negative id is never looked up and is answered as not found, with 0 and no record.
        CInstance* inst = id >= 0 ? GetInstanceFromID(id) : nullptr;
        reply.U32(inst != nullptr ? 1 : 0);
        if (inst != nullptr)
            Debug_WriteInstance(reply, inst);
    }
}

void Debug_WriteObjects(DebugReply& reply, DebugRequest& request)
{
    const uint32_t count = request.U32();
    reply.U32(count);
    for (uint32_t i = 0; i < count && !request.Failed(); ++i) {
        const uint64_t address = request.U64();
        if (request.Failed())
            return;
        reply.U64(address);
        // An address that names no live object of this run is answered as address 0.
        ZqObjectBase* object = address != 0 ? Debug_ObjectFromHandle(address) : nullptr;
        reply.U32(object != nullptr ? 1 : 0);
        if (object != nullptr)
            Debug_WriteStructChain(reply, object, true);
    }
}

void Debug_WriteArrays(DebugReply& reply, DebugRequest& request)
{
    const uint32_t count = request.U32();
    reply.U32(count);
    for (uint32_t i = 0; i < count && !request.Failed(); ++i) {
        const uint64_t address = request.U64();
        // This word is not used but has to be read, or the next address would be taken from the
        // wrong place.
        request.I32();
        if (request.Failed())
            return;
        reply.U64(address);
        ZqObjectBase* object = Debug_ObjectFromHandle(address);
        // A handle that names no live array is answered as an array without element storage.
        auto* array = object != nullptr && object->m_kind == OBJECT_KIND_ARRAY
                          ? static_cast<RefDynamicArrayOfRValue*>(object)
                          : nullptr;
        const uint32_t length = array != nullptr && array->m_elements != nullptr ? uint32_t(array->m_length) : 0;
        // An array of three elements sends 3, 0, 3 and then its values; one that was not found
        // sends three zeros.
        reply.U32(length);
        reply.U32(0);
        reply.U32(length);
        for (uint32_t e = 0; e < length; ++e)
            Debug_WriteValue(array->m_elements[e], reply);
    }
}
