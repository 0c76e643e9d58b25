#pragma once
// Records shared by the debugger's items.
#include <cstdint>

class DebugReply;
class DebugRequest;

// The heap bytes (less the debugger's own buffers) and the free pool bytes.
void Debug_WriteMemory(DebugReply& reply);
// The console text queued since the last reply, as a string field; the queue is emptied.
void Debug_WriteTextQueue(DebugReply& reply);
// 100,000 plus the slots of the variable-name list last sent with the game data: variables from
// there on are named in the instance record.
int32_t Debug_KnownNameLimit();
// Item 18: textures and surfaces as RGBA bytes.
void Debug_WriteImages(DebugReply& reply, DebugRequest& request);
// Item 11: the game state, in full while the editor holds the game.
void Debug_WriteState(DebugReply& reply, DebugRequest& request);
