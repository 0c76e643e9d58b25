#pragma once
#include <cstdio>

// What the consoles read and call in other subsystems.

// Game data of major version 2 or later (set by the game data reader).
extern bool g_IsVersion2Data;

// The remote debugger's server runs in its old protocol: console text is queued for it.
extern bool g_DebuggerOldProtocol;

// Queues console text for the remote debugger's next status reply.
void Debug_QueueText(const char* text);

// Opens a C library stream on a UTF-8 path; null on failure.
FILE* FOpenUtf8(const char* path, const char* mode);
