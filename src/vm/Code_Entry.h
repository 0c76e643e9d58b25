#pragma once
// Code entries: the runtime's handle on one compiled unit of the game (an event, a script, a
// global-initialisation block, a room's or an instance's creation code, the game-end code).

#include "vm/RValue.h"

#include <cstdint>

class CInstance;
class VMBuffer;
class ZqObjectBase;

class CCode
{
public:
    // codeIndex: index into the game data's code list; its top bit is a flag kept in m_codeFlags.
    CCode(int32_t codeIndex, uint8_t kindArgument);
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;
    virtual ~CCode();

    // The "[[Method]]" object of this entry, made on first call.
    ZqObjectBase* GetMethodObject();

    CCode* m_pNext = nullptr;
    int32_t m_kind = 1;
    uint8_t m_flag = 1;
    const char* m_pSource = "";
    RValue m_constant;
    VMBuffer* m_pCode = nullptr;
    VMBuffer* m_pLineInfo = nullptr;
    const char* m_pSource2 = "";
    const char* m_pName = nullptr;
    int32_t m_index = 0;
    uint8_t m_unlisted = 0;
    int32_t m_startOffset = 0;
    int32_t m_locals = 0;
    int32_t m_arguments = 0;
    uint32_t m_codeFlags = 0;
    ZqObjectBase* m_pMethodObject = nullptr;
};

// The list of all code entries, newest first.
extern CCode* g_pFirstCode;
extern int32_t g_CodeCount;
// Changes whenever a code entry is made or deleted or the script table or a script's code
// changes (never 0): what a call site remembers of its callee holds while it stays the same.
extern uint32_t g_CodeGeneration;
inline void Code_Changed() { g_CodeGeneration = g_CodeGeneration + 1 == 0 ? 1 : g_CodeGeneration + 1; }

// Gives an entry the locals layout of its code index (set by the loader, Locals_Layout.h).
void Code_TakeLocalsLayout(CCode* code);

// Room code table: a new entry for a code index (-1: an empty slot); returns the slot.
int32_t Code_Create(int32_t codeIndex, uint8_t kindArgument);
// The entry of a slot, or null.
CCode* Code_Get(int32_t slot);
// Deletes every entry of the room code table.
void Code_FreeRoomTable();

// Runs an entry outside the interpreter's own calls; always true.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t spare = 0);

// Source mapping: the last (offset, position) record at or below an offset, or null.
const int32_t* Code_FindLineInfo(const VMBuffer* lineInfo, int32_t offset);
// Line number of a record's source position, -1 when unknown; fileName receives a "#line" file.
int32_t Code_GetLineNumber(const int32_t* record, const char* source, const char** fileName = nullptr);
// Text of the line that holds a record's position, or "<unknown source line>".
const char* Code_GetSourceLine(const int32_t* record, const char* source);
