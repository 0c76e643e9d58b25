/*
 * Turns a code entry's bytecode pointer into a 32-bit debugger address and back. The way back
 * searches the code list for the entry whose bytes hold the target, then walks that entry from its
 * first instruction, since instruction lengths vary and an offset alone does not show where one
 * starts.
 */
#include "vm/Debug_Code_Address.h"

#include "core/Game_Data.h"
#include "vm/Code_Entry.h"
#include "vm/Code_List.h"
#include "vm/VMBuffer.h"

#include <cstring>

namespace {

bool InImage(const VMBuffer* block)
{
    // Testing the last byte as well refuses a block that starts in the image but runs out of it.
    return block != nullptr && block->m_pCode != nullptr && block->m_size > 0 && IsInGameData(block->m_pCode) &&
           IsInGameData(block->m_pCode + block->m_size - 1);
}

bool IsInstructionStart(const uint8_t* code, uint32_t size, uint32_t offset)
{
    uint32_t at = 0;
    // An offset inside an instruction is overshot: with an 8-byte instruction at 0, offset 4 takes
    // at from 0 to 8, and the equality below fails.
    while (at < offset && uint64_t(at) + 4 <= size) {
        uint32_t word;
        std::memcpy(&word, code + at, 4);
        at += VM_InstructionLength(word);
    }
    return at == offset && uint64_t(offset) + 4 <= size;
}

} // namespace

uint64_t Debug_CodeAddress(const CCode* code)
{
    if (code == nullptr || !InImage(code->m_pCode))
        return 0;
    return kDebugCodeBase + uint64_t(code->m_pCode->m_pCode - g_pGameDataBase);
}

uint32_t Debug_CodeLength(const CCode* code)
{
    return code != nullptr && code->m_pCode != nullptr ? uint32_t(code->m_pCode->m_size) : 0;
}

uint8_t* Debug_InstructionAt(uint64_t address)
{
    const uint32_t low = uint32_t(address);
    if (low < kDebugCodeBase || g_pGameDataBase == nullptr)
        return nullptr;
    const uint64_t offset = low - kDebugCodeBase;
    if (offset >= uint64_t(g_pGameDataEnd - g_pGameDataBase))
        return nullptr;
    uint8_t* target = g_pGameDataBase + offset;
    for (uint32_t i = 0; i < g_CodeList.count; ++i) {
        CodeListEntry entry;
        if (!CodeList_ReadEntry(i, entry) || entry.code == nullptr || target < entry.code ||
            target >= entry.code + entry.size)
            continue;
        return IsInstructionStart(entry.code, entry.size, uint32_t(target - entry.code)) ? target : nullptr;
    }
    return nullptr;
}
