#pragma once
// Instances, structs, globals and arrays as the editor reads them.
#include <cstdint>

class CInstance;
class DebugReply;
class DebugRequest;
class ZqObjectBase;

void Debug_WriteInstance(DebugReply& reply, CInstance* instance);
void Debug_WriteInstanceList(DebugReply& reply, bool enabled);
void Debug_WriteStruct(DebugReply& reply, ZqObjectBase* object, bool enabled);
void Debug_WriteStructChain(DebugReply& reply, ZqObjectBase* object, bool enabled);
void Debug_WriteGlobals(DebugReply& reply, bool enabled);
void Debug_WriteInstanceRef(DebugReply& reply, ZqObjectBase* object);

// Items 7 (instances by id), 8 (objects by address) and 12 (arrays by address).
void Debug_WriteInstances(DebugReply& reply, DebugRequest& request);
void Debug_WriteObjects(DebugReply& reply, DebugRequest& request);
void Debug_WriteArrays(DebugReply& reply, DebugRequest& request);
