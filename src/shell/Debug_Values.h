#pragma once
// What the editor is sent of values: value records, paged ranges, and the handles that stand for
// objects and arrays on the wire.
#include <cstdint>

class DebugReply;
class ZqObjectBase;
struct RValue;

// The wire address of an object or array: its slot in the object table with a tag of this run.
uint64_t Debug_ObjectHandle(ZqObjectBase* object);
// The live object or array a handle names, or null.
ZqObjectBase* Debug_ObjectFromHandle(uint64_t handle);

void Debug_WriteValue(const RValue& value, DebugReply& reply);
// The total, then the number of entries sent from start (50 at most; a negative start sends all
// of at most 50 entries, else none); start becomes where the entries begin.
uint32_t Debug_WriteRange(DebugReply& reply, int32_t total, int32_t& start);
