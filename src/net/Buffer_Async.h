#pragma once
// Asynchronous buffer saves and loads: files queued by the built-ins, alone or in a named group,
// are written or read by their request record when the frame's asynchronous stage reaches it;
// the game learns the outcome through a Save-Load event.
#include "net/Async_Events.h"

#include <cstdint>

struct RValue;

// One queued file.
struct AsyncFileRecord
{
    AsyncFileRecord* pNext;
    int32_t buffer;  // loads only
    char* pName;
    uint8_t* pData;  // saves: the bytes to write
    int32_t size;    // loads: negative for the whole file
    int32_t offset;
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT
{
    ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncFileRecord* records, const char* folder, bool save, int32_t group);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    AsyncFileRecord* m_pRecords;
    char* m_pFolder;
    bool m_bSave;
    int32_t m_status = 1;
    int32_t m_error = 0;
    int32_t m_group;
};

// The built-ins' queue: an open group's name, and the saves and loads waiting for a request.
// Each answers the request id (-1 inside a group); misuse raises the script error.
int32_t BufferAsync_Save(int32_t buffer, const char* name, int32_t offset, int32_t size);
int32_t BufferAsync_Load(int32_t buffer, const char* name, int32_t offset, int32_t size);
void BufferAsync_GroupBegin(const char* name);
int32_t BufferAsync_GroupEnd();
int32_t BufferAsync_GroupOption(const char* option, const RValue* value);
