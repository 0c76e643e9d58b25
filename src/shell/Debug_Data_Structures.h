#pragma once
// The data structures as the editor reads and changes them.
#include <cstdint>

class DebugReply;
class DebugRequest;
struct RValue;

// The slot counts of the tables: lists, stacks, maps, queues, priorities, grids.
void Debug_WriteDsCounts(DebugReply& reply);
// Item 13: pages of containers' contents.
void Debug_WriteDsContents(DebugReply& reply, DebugRequest& request);
// Item 17: one element changed; 1 or 0.
void Debug_SetDsValue(DebugReply& reply, DebugRequest& request);

// One element set to a copy of value: false for a missing container or position. A map's
// position counts entries in iteration order, a queue's from the head, a stack's from the top.
bool Debug_SetDsList(int32_t index, int32_t position, const RValue& value);
bool Debug_SetDsMap(int32_t index, int32_t position, const RValue& value);
bool Debug_SetDsGrid(int32_t index, int32_t column, int32_t row, const RValue& value);
bool Debug_SetDsQueue(int32_t index, int32_t position, const RValue& value);
bool Debug_SetDsStack(int32_t index, int32_t position, const RValue& value);
bool Debug_SetDsPriority(int32_t index, int32_t position, const RValue& value);
