// Value records and the handles of objects and arrays: a 64-bit process cannot send its pointers
// in the 32 bits the editor keeps, and an address the editor sends back must name a live object
// or nothing.
#include "shell/Debug_Values.h"

#include "vm/Debug_Reply.h"
#include "vm/RValue.h"
#include "vm/ZqObjectBase.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr int32_t kPageSize = 50;

struct SentObject
{
    ZqObjectBase* object;
    uint32_t tag;
};
// By slot: the object last sent from it and the tag its handle carries.
std::unordered_map<int32_t, SentObject> s_sent;
uint32_t s_nextTag = 1;

} // namespace

uint64_t Debug_ObjectHandle(ZqObjectBase* object)
{
    if (object == nullptr || object->m_slotIndex < 0)
        return 0;
    SentObject& sent = s_sent[object->m_slotIndex];
    if (sent.object != object) {
        sent.object = object;
        sent.tag = s_nextTag++;
    }
    return uint64_t(sent.tag) << 32 | uint32_t(object->m_slotIndex);
}

ZqObjectBase* Debug_ObjectFromHandle(uint64_t handle)
{
    const auto found = s_sent.find(int32_t(uint32_t(handle)));
    if (found == s_sent.end() || found->second.tag != uint32_t(handle >> 32))
        return nullptr;
    // Only a pointer the table still holds in that slot is read.
    ZqObjectBase* object = found->second.object;
    return ObjectSlotTable_Get(found->first) == object ? object : nullptr;
}

void Debug_WriteValue(const RValue& value, DebugReply& reply)
{
    reply.U32(value.kind);
    if ((value.kind & 0x0F000000u) != 0)
        return;
    switch (value.kind & 0x0FFFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL:
        reply.F64(value.val);
        break;
    case VALUE_STRING:
        reply.String(RValue_GetString(&value));
        break;
    case VALUE_ARRAY:
        reply.U64(Debug_ObjectHandle(value.pObj));
        break;
    case VALUE_PTR:
        // A pointer of the engine's own is no object the editor can ask for: only its presence.
        reply.U64(value.ptr != nullptr ? ~uint64_t(0) : 0);
        break;
    case VALUE_OBJECT:
        reply.U64(Debug_ObjectHandle(value.pObj));
        reply.I32(value.pObj != nullptr ? value.pObj->m_kind : 0);
        break;
    case VALUE_INT32:
        reply.I32(value.v32);
        break;
    case VALUE_INT64:
    case VALUE_REF:
        reply.U64(uint64_t(value.v64));
        break;
    default:
        break;
    }
}

uint32_t Debug_WriteRange(DebugReply& reply, int32_t total, int32_t& start)
{
    total = std::max(total, 0);
    uint32_t count;
    if (start >= 0) {
        count = uint32_t(std::clamp(total - start, 0, kPageSize));
    } else {
        start = 0;
        count = total <= kPageSize ? uint32_t(total) : 0;
    }
    reply.U32(uint32_t(total));
    reply.U32(count);
    return count;
}
