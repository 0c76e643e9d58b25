// Reading the instance section of a saved rollback state, into live instances or detached copies.
#include "rollback/Rollback_Serialize.h"

#include "game/Instance.h"
#include "game/Object_Type.h"
#include "rollback/Rollback_Curve_Read.h"
#include "sequence/Anim_Curve.h"
#include "vm/Function_Language_Routines.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"

#include <cstring>

namespace {

constexpr uint64_t kInstanceRefHigh = uint64_t(0x7ff80000u) << 32;

// Overwrites the cell without releasing what it held and without a write barrier, so it suits
// fresh cells only; the barrier comes when the value is stored into its holder.
void SetObject(RValue* out, ZqObjectBase* obj)
{
    out->pObj = obj;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
}

// Reads in argument order and stops at the first failure, leaving the later arguments as they
// were. The order of the arguments is therefore the order of the fields in the record.
template <class... T> bool GetAll(RollbackReadBuffer& in, T&... values)
{
    return (in.Get(values) && ...);
}

// Stores a value that was read into a cell, releasing what the cell held.
void StoreInto(ZqObjectBase* holder, RValue* cell, const RValue& value)
{
    // The old content goes first, then the payload bits move over with no reference added. The
    // cell takes over what value owned, so callers must not free value afterwards.
    RValue_Free(cell);
    cell->v64 = value.v64;
    cell->kind = value.kind;
    cell->flags = 0;
    if (RValue_Kind(cell) == VALUE_ARRAY && cell->pArray != nullptr)
        GCWriteBarrier(holder, cell->pArray);
    else if (RValue_Kind(cell) == VALUE_OBJECT && cell->pObj != nullptr)
        GCWriteBarrier(holder, cell->pObj);
}

} // namespace

RollbackStateReader::RollbackStateReader(const int32_t* idList, int32_t words)
{
    // The first word of the list is its count and the ids follow. The count is held to the words
    // really present: with words = 4, a count of 3 is taken as it is and a count of 9 becomes 3. A
    // negative count gives an empty list, which turns the mapping of references off.
    if (idList != nullptr && words > 0) {
        const int32_t n = idList[0] < words ? idList[0] : words - 1;
        m_ids.assign(idList + 1, idList + 1 + (n > 0 ? n : 0));
    }
}

void RollbackStateReader::Remember(int32_t id, ZqObjectBase* obj)
{
    // Ids come in order; one far beyond the objects read so far is damage and names nothing.
    if (id < 0 || size_t(id) > m_refs.size() + 1024)
        return;
    // Ids skipped on the way are filled with null, so Recall reports them as unknown. With nothing
    // read yet, id 1024 is still accepted and id 1025 is dropped.
    if (size_t(id) >= m_refs.size())
        m_refs.resize(size_t(id) + 1, nullptr);
    m_refs[size_t(id)] = obj;
}

ZqObjectBase* RollbackStateReader::Recall(int32_t id) const
{
    return id >= 0 && size_t(id) < m_refs.size() ? m_refs[size_t(id)] : nullptr;
}

// Reads the fields in exactly the order WriteInstanceRecord puts them; a change to one needs the
// same change in the other. On failure the instance keeps the fields read so far.
bool RollbackStateReader::ReadInstanceRecord(RollbackReadBuffer& in, CInstance* inst, bool applyObjectIndex)
{
    uint32_t flags = 0;
    int32_t objectIndex = 0, sprite = 0;
    if (!GetAll(in, flags, objectIndex))
        return false;
    // The index has been read either way, so the position stays right when it is not applied. The
    // second argument is true only for an instance that is neither a detached copy nor saved as
    // deactivated.
    if (applyObjectIndex)
        inst->SetObjectIndex(objectIndex, !m_detached && !(flags & INST_DEACTIVATED));
    // Which engine lists hold this very instance is the live instance's own business.
    inst->m_instFlags = (flags & ~INST_MEMBERSHIP_FLAGS) | (inst->m_instFlags & INST_MEMBERSHIP_FLAGS);
    // Holds only until the saved value is read near the end of the record; a read that fails
    // earlier leaves -1.
    inst->m_frameCountSeen = -1.0f;
    if (!in.Get(sprite))
        return false;
    inst->i_spriteindex = sprite;
    float previousHead = 0.0f;
    uint32_t blend = 0;
    if (!GetAll(in, inst->m_sequencePosition, previousHead, inst->m_imageSpeedMultiplier, inst->i_imageindex,
                inst->i_imagespeed, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle,
                inst->i_imagealpha, blend, inst->i_maskindex, inst->i_depth, inst->m_sortedDepth, inst->i_x,
                inst->i_y, inst->i_xstart, inst->i_ystart, inst->i_xprevious, inst->i_yprevious,
                inst->i_direction, inst->i_speed, inst->i_friction, inst->i_gravitydir, inst->i_gravity,
                inst->i_hspeed, inst->i_vspeed, inst->i_bbox[0], inst->i_bbox[2], inst->i_bbox[1],
                inst->i_bbox[3]))
        return false;
    // The float only carried the bits of this word, so they are copied back unchanged; a numeric
    // conversion would give a different word.
    std::memcpy(&inst->m_animationWord, &previousHead, sizeof previousHead);
    inst->i_imageblend = int32_t(blend);
    int32_t persistent = 0, hasPath = 0;
    if (!in.Get(persistent))
        return false;
    // Persistence has a word of its own in the record, and that word overrides the bit that came
    // with the flags.
    inst->m_instFlags = persistent != 0 ? inst->m_instFlags | INST_PERSISTENT : inst->m_instFlags & ~INST_PERSISTENT;
    for (int32_t& alarm : inst->i_timer)
        if (!in.Get(alarm))
            return false;
    if (!in.Get(hasPath))
        return false;
    // The path and timeline block is in the record only after a 1, so reading it in any other case
    // would consume the fields that follow.
    if (hasPath == 1) {
        PathTimelineState* s = inst->PathState();
        float position = 0.0f, previous = 0.0f;
        if (!GetAll(in, s->pathIndex, position, previous, s->pathSpeed, s->pathScale, s->pathOrientation,
                    s->pathEndAction, s->pathXOffset, s->pathYOffset, s->timelineIndex, s->timelinePrevious,
                    s->timelinePosition, s->timelineSpeed))
            return false;
        inst->SetPathPosition(position);
        inst->SetPathPositionPrevious(previous);
    }
    int16_t mouseOver = 0;
    if (!GetAll(in, inst->m_layerId, mouseOver, inst->m_frameCountSeen))
        return false;
    inst->m_mouseOver = uint16_t(mouseOver);
    ReadVariables(in, inst, AsObject(inst));
    return true;
}

// A count, then that many pairs of variable id and value. Instances and the objects nested in them
// share this layout. Variables stored before a failure stay in obj.
bool RollbackStateReader::ReadVariables(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* obj)
{
    int32_t count = 0;
    if (!in.Get(count))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadVariable(in, self, obj))
            return false;
    return true;
}

bool RollbackStateReader::ReadVariable(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* obj)
{
    int32_t id = 0;
    if (!in.Get(id) || id < 0)
        return false;
    RValue value;
    // Starts out undefined so that RValue_Free has a valid cell to work on if the read fails
    // before a kind is set.
    RValue_SetUndefined(&value);
    bool ok;
    {
        ContextStackScope owner(obj);
        // Notes where the value will end up, in case ReadObject meets an instance that does not
        // exist yet and has to queue a fixup for this slot. False marks a variable, true an array
        // element.
        m_place = {obj, id, false};
        ok = ReadValue(in, self, obj, &value);
    }
    if (!ok) {
        RValue_Free(&value);
        return false;
    }
    // The slot is touched only once the whole value has been read, so a failed read leaves the old
    // variable in place.
    StoreInto(obj, obj->GetSlotOrOwnVar(id), value);
    return true;
}

bool RollbackStateReader::ReadValue(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* container, RValue* out)
{
    uint32_t kindWord = 0;
    if (!in.Get(kindWord))
        return false;
    // With the payload cleared first, a read that fails before an array or string is made leaves a
    // null pointer under that kind, not stale bits that the caller would then free.
    out->v64 = 0;
    out->flags = 0;
    // The whole word is kept, including bits outside KIND_MASK; only the choice of case below
    // ignores them.
    out->kind = kindWord;
    switch (kindWord & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return in.Get(out->val);
    case VALUE_STRING: {
        std::string_view text;
        if (!in.GetString(text))
            return false;
        // The string is built in a cell marked undefined, and the saved kind word is put back
        // afterwards. The copy into std::string supplies the terminator that a string_view does
        // not promise.
        out->kind = VALUE_UNDEFINED;
        RValue_InitString(out, std::string(text).c_str());
        out->kind = kindWord;
        return true;
    }
    case VALUE_ARRAY:
        return ReadArray(in, self, container, out);
    case VALUE_PTR:
    case VALUE_INT64: {
        uint64_t payload = 0;
        if (!in.Get(payload))
            return false;
        out->v64 = int64_t(payload);
        return true;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT:
        return ReadObject(in, self, container, out);
    case VALUE_INT32:
        return in.Get(out->v32);
    case VALUE_REF: {
        int32_t id = 0;
        if (!in.Get(id))
            return false;
        // With a list present, the saved number is a position in it and not an instance id: if
        // m_ids is {100005, 100009}, a saved 1 becomes 100009. Without a list the number is used
        // as it stands.
        if (!m_ids.empty()) {
            if (id < 0 || size_t(id) >= m_ids.size())
                RuntimeError("Instance mapping is enabled but we tried to deserialise an out of range index. %d is "
                             "not in [0, %d]",
                             id, int(m_ids.size()));
            else
                id = m_ids[size_t(id)];
        }
        // The id fills the low 32 bits and its sign picks the high half: 5 gives
        // 0x7ff8000000000005, -1 gives all ones.
        const uint64_t high = id < 0 ? uint64_t(0xffffffffu) << 32 : kInstanceRefHigh;
        out->v64 = int64_t(high | uint32_t(id));
        return true;
    }
    default:
        RuntimeError("Invalid RValue in deserialisation");
        return false;
    }
}

// An array's content is in the data once, at its first appearance; later appearances carry only
// its id and share the same array.
bool RollbackStateReader::ReadArray(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* container, RValue* out)
{
    uint8_t marker = 0;
    int32_t id = 0, length = 0;
    if (!in.Get(marker))
        return false;
    switch (marker) {
    case ROLLBACK_REF_SEEN: {
        if (!in.Get(id))
            return false;
        ZqObjectBase* seen = Recall(id);
        // Objects and arrays draw on one range of ids, so the kind is checked before the cast.
        if (seen == nullptr || seen->m_kind != OBJECT_KIND_ARRAY) {
            RuntimeError("RefID %d has no object (malformed input?)", id);
            return false;
        }
        out->pArray = static_cast<RefDynamicArrayOfRValue*>(seen);
        // One more cell now holds the array, so it needs a reference of its own.
        ArrayAddRef(out->pArray);
        return true;
    }
    case ROLLBACK_REF_NULL_ARRAY:
        // The length is read only to move past it. A null array comes back as a new empty one, not
        // as null.
        if (!in.Get(length))
            return false;
        out->pArray = CreateArrayRef();
        GCWriteBarrier(container, out->pArray);
        return true;
    case ROLLBACK_REF_NEW:
        break;
    default:
        RuntimeError("Invalid ReferenceKind %d (malformed input?)", int(marker));
        return false;
    }
    // Every element takes its kind word at least.
    if (!GetAll(in, id, length) || length < 0 || size_t(length) > (in.Size() - in.Position()) / 4)
        return false;
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    out->pArray = array;
    GCWriteBarrier(container, array);
    // Must come before the elements are read: an array that contains itself meets its own id while
    // its elements are still being filled.
    Remember(id, array);
    // Sized up front so that each element has a cell to be stored in.
    array->Resize(length);
    for (int32_t i = 0; i < length; ++i) {
        RValue element;
        RValue_SetUndefined(&element);
        // Set anew for each element, because reading a nested array or object moves m_place
        // elsewhere.
        m_place = {array, i, true};
        if (!ReadValue(in, self, array, &element)) {
            RValue_Free(&element);
            return false;
        }
        StoreInto(array, &array->m_elements[i], element);
    }
    return true;
}

bool RollbackStateReader::ReadObject(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* container, RValue* out)
{
    int32_t isNull = 0, objectKind = 0;
    // A null object is the starting value, and it stays in the cell for a saved null and for an
    // instance still waiting for its fixup.
    SetObject(out, nullptr);
    if (!in.Get(isNull))
        return false;
    if (isNull == 1)
        return true;
    if (!in.Get(objectKind))
        return false;
    // Instances are saved by id and object index, never by content, so one instance's record does
    // not pull in another's.
    if (objectKind == OBJECT_KIND_INSTANCE) {
        int32_t id = 0, objectIndex = 0;
        if (!GetAll(in, id, objectIndex))
            return false;
        // -1 stands for the instance being read. A detached copy thus refers to itself and not to
        // a live instance with the same id.
        if (id == -1) {
            SetObject(out, AsObject(self));
        } else if (CInstance* inst = GetInstanceFromID(id)) {
            SetObject(out, AsObject(inst));
        } else {
            // Not made yet: a restore may bring it back further on.
            m_fixups.push_back({m_place, id, objectIndex});
        }
        return true;
    }
    switch (ReadReference(in, self, container, out, objectKind)) {
    case Reference::Complete:
        return true;
    case Reference::Failed:
        return false;
    case Reference::ContentFollows:
        break;
    }
    // Reading the object's own variables overwrites m_place, so the caller's place is put back
    // whether or not the read succeeds.
    const Place place = m_place;
    const bool ok = ReadVariables(in, self, out->pObj);
    m_place = place;
    return ok;
}

// Settles which object out refers to. ContentFollows tells ReadObject that the object is new and
// its variables come next in the data; Complete means nothing more belongs to this value.
RollbackStateReader::Reference RollbackStateReader::ReadReference(RollbackReadBuffer& in, CInstance* self,
                                                                  ZqObjectBase* container, RValue* out,
                                                                  int32_t objectKind)
{
    uint8_t marker = 0;
    int32_t id = 0;
    if (!in.Get(marker))
        return Reference::Failed;
    switch (marker) {
    case ROLLBACK_REF_NEW:
        if (!in.Get(id) || !CreateObject(in, container, objectKind, out))
            return Reference::Failed;
        // Recorded before the variables are read, so that members pointing back to this object
        // find it.
        Remember(id, out->pObj);
        return Reference::ContentFollows;
    case ROLLBACK_REF_SEEN: {
        if (!in.Get(id))
            return Reference::Failed;
        ZqObjectBase* seen = Recall(id);
        if (seen == nullptr) {
            RuntimeError("RefID %d has no object (malformed input?)", id);
            return Reference::Failed;
        }
        SetObject(out, seen);
        return Reference::Complete;
    }
    case ROLLBACK_REF_SELF:
        SetObject(out, AsObject(self));
        return Reference::Complete;
    case ROLLBACK_REF_NULL_ARRAY:
        // This marker carries no id, so the object is not remembered and later values cannot refer
        // to it.
        return CreateObject(in, container, objectKind, out) ? Reference::ContentFollows : Reference::Failed;
    default:
        RuntimeError("Invalid ReferenceKind %d (malformed input?)", int(marker));
        return Reference::Failed;
    }
}

bool RollbackStateReader::CreateObject(RollbackReadBuffer& in, ZqObjectBase* container, int32_t objectKind,
                                       RValue* out)
{
    switch (objectKind) {
    case OBJECT_KIND_STRUCT:
        RValue_NewStruct(out);
        Struct_InitPrototype(out);
        out->pObj->m_class = "___struct___";
        break;
    // Only the function index is saved. The method is bound again to the container it is being
    // read into, or to undefined if there is none.
    case OBJECT_KIND_METHOD: {
        int32_t function = -1;
        if (!in.Get(function))
            return false;
        RValue args[2];
        RValue_SetUndefined(&args[0]);
        if (container != nullptr)
            SetObject(&args[0], container);
        RValue_SetReal(&args[1], function);
        RValue result;
        RValue_SetUndefined(&result);
        F_Method(result, AsInstance(container), AsInstance(container), 2, args);
        if (RValue_Kind(&result) == VALUE_OBJECT && result.pObj != nullptr) {
            *out = result;
        } else {
            // No such function any more: the variables that follow still have to be read past.
            RValue_Free(&result);
            RValue_NewStruct(out);
        }
        break;
    }
    case OBJECT_KIND_ANIMCURVE: {
        CAnimCurve* curve = AnimCurve_Create();
        if (curve == nullptr || !ReadAnimCurve(in, curve))
            return false;
        SetObject(out, curve);
        break;
    }
    case OBJECT_KIND_ANIMCURVE_CHANNEL: {
        auto* channel = new CAnimCurveChannel();
        SetObject(out, channel);
        if (!ReadCurveChannel(in, channel))
            return false;
        break;
    }
    case OBJECT_KIND_ANIMCURVE_POINT: {
        auto* point = new CCurvePoint();
        SetObject(out, point);
        if (!ReadCurvePoint(in, point))
            return false;
        break;
    }
    // An unknown kind ends the read, as there is no telling how many bytes its content takes.
    default:
        RuntimeError("No idea how to create OBJECT_KIND=%d", objectKind);
        return false;
    }
    // One barrier serves every kind created above.
    GCWriteBarrier(container, out->pObj);
    return true;
}

// Call this once all instances of the restore exist. It looks up each queued id again and fills
// the waiting cell; an id still missing is reported and the others go on.
void RollbackStateReader::ResolveInstanceFixups()
{
    for (const Fixup& fixup : m_fixups) {
        CInstance* inst = GetInstanceFromID(fixup.id);
        if (inst == nullptr) {
            const CObjectType* type = GetObjectTypeFromIndex(fixup.objectIndex);
            RuntimeError("Couldn't find instance %d of object %d (%s) referenced in rollback data", fixup.id,
                         fixup.objectIndex, type && type->m_pName ? type->m_pName : "<undefined>");
            continue;
        }
        // The cell is found again from holder and key, so no cell address has to stay valid
        // between the read and this point.
        const Place& place = fixup.place;
        RValue* cell = nullptr;
        if (place.element) {
            auto* array = static_cast<RefDynamicArrayOfRValue*>(place.holder);
            if (place.key < array->m_length)
                cell = &array->m_elements[place.key];
        } else if (place.holder != nullptr) {
            cell = place.holder->GetSlotOrOwnVar(place.key);
        }
        if (cell == nullptr)
            continue;
        RValue value;
        SetObject(&value, AsObject(inst));
        StoreInto(place.holder, cell, value);
    }
    m_fixups.clear();
}

bool ReadInstancesDetached(RollbackReadBuffer& in, std::vector<CInstance*>& out)
{
    int32_t count = 0;
    if (!in.Get(count) || count < 0)
        return false;
    // With no id list, references keep the numbers they were saved with.
    RollbackStateReader reader(nullptr, 0);
    reader.m_detached = true;
    for (int32_t i = 0; i < count; ++i) {
        CInstance* inst = NewInstanceObject(0.0f, 0.0f, 0, -1, false);
        // Added before its record is read, so on failure the caller still gets the half-filled
        // instance and can release it.
        out.push_back(inst);
        if (!reader.ReadInstanceRecord(in, inst, true))
            return false;
    }
    return true;
}

void ReleaseDetachedInstances(std::vector<CInstance*>& instances)
{
    for (CInstance* inst : instances) {
        // With the collector enabled the instance is detached and not deleted here; otherwise this
        // list is its owner and deletes it.
        if (g_GCEnabled)
            inst->Detach();
        else
            delete inst;
    }
    instances.clear();
}
