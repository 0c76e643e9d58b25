#pragma once
// The remote debugger's commands: every request names one; most are answered through one reply
// that can also serve a batch of read items.
#include <cstdint>

class zqSocket;
class DebugReply;
class DebugRequest;

constexpr uint32_t kDebugMagic = 0xBE11C0DE;

// One request of the editor's connection, header included.
void ProcessDebugPacket(zqSocket* connection, const uint8_t* request, int32_t length);
// Writes one item's reply for its request fields; false for an unknown item type.
bool Debug_ReadCommand(int32_t item, DebugReply& reply, DebugRequest& request);
// Patches the size word and sends the reply.
void Debug_SendReply(zqSocket* connection, DebugReply& reply);
// The reply buffer of the connection (heap figures leave it out).
DebugReply& Debug_ReplyBuffer();

// The commands with their own replies.
void Debug_SendGameData(zqSocket* connection);
void Debug_SendZqDebug(zqSocket* connection);
void DebugSetBreakpoints(DebugRequest& request);
