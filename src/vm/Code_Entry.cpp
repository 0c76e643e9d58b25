/*
 * Makes, lists and runs the runtime's entries for compiled code. The constructor fills an entry
 * from the code list and the debug companion, then puts it at the head of the list at
 * g_pFirstCode; the destructor takes it out again, and both call Code_Changed. Room code reaches
 * entries by slot: Code_Create fills a slot, Code_Get reads it, and Code_FreeRoomTable deletes
 * them all. Code_Execute hands an entry with bytecode to VM::Exec and settles the other cases
 * itself.
 */
#include "vm/Code_Entry.h"

#include "vm/Debug_Companion.h"
#include "core/Game_Data.h"
#include "core/CommandLine_Switches.h"
#include "vm/Code_List.h"
#include "vm/Locals_Layout.h"
#include "vm/Method_Object.h"
#include "vm/VMBuffer.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Handlers.h"
#include "vm/ZqObjectBase.h"

#include <vector>

CCode* g_pFirstCode = nullptr;
uint32_t g_CodeGeneration = 1;
int32_t g_CodeCount = 0;

namespace {

// Owns its entries; a slot number is a position here, so null slots stay in place.
std::vector<CCode*> s_roomCode;

} // namespace

CCode::CCode(int32_t codeIndex, uint8_t kindArgument)
{
    // A kindArgument of 2 gives kind 3, the one Code_Execute answers from m_constant.
    m_kind = int32_t(kindArgument) + 1;
    m_constant.v64 = 0;
    m_constant.flags = 0;
    m_constant.kind = VALUE_UNSET;
    m_index = codeIndex & 0x7fffffff;
    const uint32_t index = uint32_t(m_index);

    CodeListEntry entry;
    // Every entry of the list was checked at load, so reading it again cannot fail there.
    if (g_CodePresent && index < g_CodeList.count && CodeList_ReadEntry(index, entry)) {
        m_pCode = new VMBuffer();
        m_pCode->m_size = int32_t(entry.size);
        m_pCode->m_locals = entry.locals;
        m_pCode->m_arguments = entry.argumentWord;
        m_pCode->m_pCode = entry.code;
        m_pName = entry.name;
        m_startOffset = entry.startOffset;
        m_locals = entry.locals;
        // The low 13 bits are the argument count and the rest are flags: 0x2003 gives 3 arguments
        // and flags 1.
        m_arguments = entry.argumentWord & 0x1fff;
        m_codeFlags = uint32_t(entry.argumentWord >> 13);
        // Reads m_pCode, m_index, m_locals and m_codeFlags, so it has to follow their assignments.
        Code_TakeLocalsLayout(this);
        if (const char* source = DebugCompanion_Source(index))
            m_pSource = source;
        const uint8_t* lines = nullptr;
        uint32_t lineBytes = 0;
        if (DebugCompanion_LineInfo(index, lines, lineBytes)) {
            m_pLineInfo = new VMBuffer();
            m_pLineInfo->m_size = int32_t(lineBytes);
            m_pLineInfo->m_pCode = const_cast<uint8_t*>(lines);
        }
    }
    // Set after the flags from the argument word, whose assignment would wipe it: codeIndex
    // 0x80000005 gives index 5 with this bit on.
    if (uint32_t(codeIndex) & 0x80000000u)
        m_codeFlags |= 0x80000000u;
    m_pSource2 = m_pSource;
    m_pNext = g_pFirstCode;
    g_pFirstCode = this;
    Code_Changed();
    ++g_CodeCount;
}

CCode::~CCode()
{
    Code_Changed();
    if (!m_unlisted) {
        // link points at the pointer that leads to the entry, so the head and a later entry are
        // unlinked the same way.
        for (CCode** link = &g_pFirstCode; *link != nullptr; link = &(*link)->m_pNext) {
            if (*link == this) {
                *link = m_pNext;
                --g_CodeCount;
                break;
            }
        }
    }
    delete m_pCode;
    delete m_pLineInfo;
}

void Code_TakeLocalsLayout(CCode* code)
{
    VMBuffer* buffer = code->m_pCode;
    // Tables already made keep the layout they were made for.
    if (!buffer || buffer->m_pHandlers)
        return;
    const uint32_t index = uint32_t(code->m_index);
    buffer->m_localsLayout = LocalsLayout_OfCode(index);
    const int32_t atEntry = LocalsLayout_SlotsAtEntry(index, code->m_locals);
    buffer->m_localsSlots = buffer->m_localsLayout == LOCALS_LAYOUT_PLAIN ? code->m_locals
                                                                         : LocalsLayout_SlotCount(buffer->m_localsLayout);
    // Code that uses its "Arguments" object finds it in its locals object's first slot.
    buffer->m_localsAtEntry = atEntry > 0 || (code->m_codeFlags & 0x1) != 0;
}

ZqObjectBase* CCode::GetMethodObject()
{
    if (m_pMethodObject == nullptr)
        m_pMethodObject = CreateMethodObject();
    return m_pMethodObject;
}

int32_t Code_Create(int32_t codeIndex, uint8_t kindArgument)
{
    if (s_roomCode.empty())
        s_roomCode.reserve(g_CodeList.count);
    // Index -1, or no code present, still takes a slot, which holds null.
    CCode* code = g_CodePresent && codeIndex != -1 ? new CCode(codeIndex, kindArgument) : nullptr;
    s_roomCode.push_back(code);
    return int32_t(s_roomCode.size() - 1);
}

CCode* Code_Get(int32_t slot)
{
    if (slot < 0 || size_t(slot) >= s_roomCode.size())
        return nullptr;
    return s_roomCode[size_t(slot)];
}

void Code_FreeRoomTable()
{
    for (CCode* code : s_roomCode)
        delete code;
    s_roomCode.clear();
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t)
{
    if (g_CodeExecutionOff || code == nullptr)
        return true;
    if (code->m_kind == 3) {
        if (result != nullptr)
            RValue_Assign(result, &code->m_constant);
        return true;
    }
    // Reached by entries without bytecode too, but not by constants, which have returned above.
    g_ErrorWhileSuppressed = false;
    // An entry without bytecode (an event with no code) has nothing to run.
    if (!code->m_pCode || code->m_pCode->m_size <= 0)
        return true;
    // The running code's arguments go along: an event a script starts sees that script's.
    VM::Exec(code, AsObject(self), AsObject(other), result, nullptr, g_pArgs ? g_ArgCount : 0, g_pArgs);
    return true;
}
