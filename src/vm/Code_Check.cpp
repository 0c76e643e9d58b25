#include "vm/Code_Check.h"
#include "vm/Code_Check_Types.h"

#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "vm/Code_Function.h"
#include "vm/Code_List.h"
#include "vm/Script_Main.h"
#include "vm/RuntimeError.h"
#include "vm/VMBuffer.h"
#include "vm/Variable_Builtin.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <vector>

namespace {

// The game file's entry whose block is being checked; none for a block from elsewhere (the
// debugger's watches), which has no file to name.
struct CheckedEntry
{
    const uint8_t* code = nullptr;
    size_t record = 0;
};
CheckedEntry s_Entry;

bool Refuse(uint32_t entryIndex, const char* name, uint32_t offset, const char* format, ...) __attribute__((format(printf, 4, 5)));

bool Refuse(uint32_t entryIndex, const char* name, uint32_t offset, const char* format, ...)
{
    char detail[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    // Bytecode in the game file is one more part of it that can be damaged: its refusal is the
    // file's report, naming the file, the chunk and the entry.
    if (s_Entry.code != nullptr) {
        const ChunkReader chunk = CodeList_Chunk();
        chunk.record = s_Entry.record;
        return chunk.Fail(size_t(s_Entry.code - chunk.base) + offset, "bad bytecode in code entry %u (%s) at offset %u: %s",
                          entryIndex, GameData_ShownName(name).c_str(), offset, detail);
    }
    g_GameDataLoadFailed = true;
    RuntimeError("Error on load\nBad bytecode in code entry %u (%s) at offset %u: %s\n", entryIndex,
                 name != nullptr ? name : "<unnamed>", offset, detail);
    return false;
}

bool CallTargetExists(int32_t id)
{
    if (id >= 0 && id < g_BuiltinCount)
        return true;
    if (id == FUNCTION_ID_SCRIPT_INDIRECT)
        return true;
    if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_SCRIPT_INDIRECT)
        return id - FUNCTION_ID_SCRIPT_BASE < Script_Count();
    if (id >= FUNCTION_ID_EXTENSION_BASE)
        return Extension_GetFunctionArgCount(id - FUNCTION_ID_EXTENSION_BASE) != -100;
    return false;
}

bool IsBranch(uint32_t word)
{
    return VM_IsOp(word, Opcode::B) || VM_IsOp(word, Opcode::Bt) || VM_IsOp(word, Opcode::Bf) ||
           VM_IsOp(word, Opcode::PushEnv) || VM_IsOp(word, Opcode::PopEnv);
}

// popenv with 0xF0 in bits 16-23 leaves a with-block early and does not branch.
bool IsEarlyExitPopEnv(uint32_t word)
{
    return VM_IsOp(word, Opcode::PopEnv) && ((word >> 16) & 0xff) == 0xF0;
}

} // namespace

namespace {

// Walks a block; starts receives one mark per word, 1 where an instruction starts (and at the end).
bool CheckInstructions(uint32_t entryIndex, const char* name, const uint8_t* code, uint32_t size, std::vector<uint8_t>& starts)
{
    if (size % 4 != 0)
        return Refuse(entryIndex, name, size & ~3u, "the block of %u bytes ends inside an instruction word", size);
    starts.assign(size / 4 + 1, 0);
    starts[size / 4] = 1; // the end of the block: where a branch out of the code lands

    // Branches are checked once every instruction start is known: (branch offset, target).
    static thread_local std::vector<std::pair<uint32_t, int64_t>> branches;
    branches.clear();
    const uint32_t strings = g_StringTable.count;
    const int32_t builtinVariables = BuiltinVariableCount();
    for (uint32_t offset = 0; offset < size;) {
        const uint32_t word = ReadU32LE(code + offset);
        const uint32_t length = VM_InstructionLength(word);
        if (length > size - offset)
            return Refuse(entryIndex, name, offset, "the operand of opcode 0x%02X runs past the end of the block", VM_OpcodeByte(word));
        starts[offset / 4] = 1;
        if (VM_HasOperand(word)) {
            const uint32_t operand = ReadU32LE(code + offset + 4);
            const int type = VM_FirstType(word);
            if (type == VM_TYPE_STRING && operand >= strings)
                return Refuse(entryIndex, name, offset, "string %u is beyond the string table of %u", operand, strings);
            if (VM_IsOp(word, Opcode::Call) && type == VM_TYPE_INT && !CallTargetExists(int32_t(operand)))
                return Refuse(entryIndex, name, offset, "call of function id %d, which names no function", int32_t(operand));
            if (VM_IsOp(word, Opcode::PushBuiltin) && type == VM_TYPE_VARIABLE && int32_t(operand & 0x07FFFFFFu) >= builtinVariables)
                return Refuse(entryIndex, name, offset, "built-in variable id %u names no built-in variable", operand & 0x07FFFFFFu);
        }
        // A branch jumps by its offset whatever else its word says, so every branch is checked.
        if (IsBranch(word) && !IsEarlyExitPopEnv(word))
            branches.emplace_back(offset, int64_t(offset) + 4 * int64_t(VM_BranchWords(word)));
        offset += length;
    }
    for (const auto& [offset, target] : branches) {
        if (target < 0 || target > int64_t(size))
            return Refuse(entryIndex, name, offset, "branch to offset %lld lies outside the block of %u bytes",
                          static_cast<long long>(target), size);
        if (target % 4 != 0 || starts[size_t(target) / 4] == 0)
            return Refuse(entryIndex, name, offset, "branch to offset %lld lands inside an instruction", static_cast<long long>(target));
    }
    return true;
}

bool CheckStart(uint32_t entryIndex, const char* name, uint32_t size, int32_t startOffset, const std::vector<uint8_t>& starts)
{
    if (startOffset < 0 || uint32_t(startOffset) > size || startOffset % 4 != 0 || starts[size_t(startOffset) / 4] == 0)
        return Refuse(entryIndex, name, uint32_t(startOffset), "the entry starts inside an instruction");
    return true;
}

} // namespace

bool Code_CheckBlock(uint32_t entryIndex, const char* name, const uint8_t* code, uint32_t size, int32_t startOffset)
{
    s_Entry = {};
    std::vector<uint8_t> starts;
    return CheckInstructions(entryIndex, name, code, size, starts) && CheckStart(entryIndex, name, size, startOffset, starts) &&
           Code_CheckStackTypes(entryIndex, name, code, size, starts, {startOffset}, Refuse);
}

bool Code_CheckAll()
{
    // A function and the functions nested in it share one block and differ in their start
    // offsets. The entries are grouped by block, so that each block is walked once and every
    // start offset of it is checked against the same marks.
    struct EntryRef
    {
        const uint8_t* code;
        uint32_t size;
        uint32_t index;
        int32_t startOffset;
        const char* name;
        size_t record;
    };
    std::vector<EntryRef> entries;
    entries.reserve(g_CodeList.count);
    for (uint32_t i = 0; i < g_CodeList.count; ++i) {
        CodeListEntry entry;
        if (!CodeList_ReadEntry(i, entry))
            return false;
        entries.push_back({entry.code, entry.size, i, entry.startOffset, entry.name, entry.record});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const EntryRef& a, const EntryRef& b) {
        return a.code != b.code ? a.code < b.code : a.size < b.size;
    });
    std::vector<uint8_t> starts;
    std::vector<int32_t> startOffsets;
    for (size_t i = 0; i < entries.size();) {
        const EntryRef& first = entries[i];
        s_Entry = {first.code, first.record};
        if (!CheckInstructions(first.index, first.name, first.code, first.size, starts))
            return false;
        startOffsets.clear();
        for (; i < entries.size() && entries[i].code == first.code && entries[i].size == first.size; ++i) {
            s_Entry.record = entries[i].record;
            if (!CheckStart(entries[i].index, entries[i].name, first.size, entries[i].startOffset, starts))
                return false;
            startOffsets.push_back(entries[i].startOffset);
        }
        s_Entry.record = first.record;
        if (!Code_CheckStackTypes(first.index, first.name, first.code, first.size, starts, startOffsets, Refuse))
            return false;
    }
    return true;
}
