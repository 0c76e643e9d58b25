// The code-locals table that ends FUNC: per code entry (named by its name), the names of its
// local variables, "arguments" first. It gives each entry the layout of its locals object
// (vm/Locals_Layout.h): the ids of its locals, in the table's order, become its dense slots.
// Entries that run the same bytes (one address, one length) share their tables of predecoded
// code, and so one layout: the union of their locals.
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "game/Runner_Form.h"
#include "vm/Code_List.h"
#include "vm/Code_Variable.h"
#include "vm/Locals_Layout.h"

#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct BlockLocals {
    std::vector<int32_t> ids;
    bool beyondArguments = false;  // a local other than "arguments": calls make the object at once
};

using BlockKey = std::pair<const uint8_t*, uint32_t>;

// The block (address and length) of every code index; false when an entry is damaged.
bool BlocksOfCodes(std::vector<BlockKey>& blocks, std::unordered_map<std::string_view, uint32_t>& byName)
{
    blocks.resize(g_CodeList.count);
    for (uint32_t i = 0; i < g_CodeList.count; ++i) {
        CodeListEntry entry;
        if (!CodeList_ReadEntry(i, entry))
            return false;
        blocks[i] = {entry.code, entry.size};
        if (entry.name)
            byName.emplace(entry.name, i);
    }
    return true;
}

} // namespace

bool CodeLocals_Load(const ChunkReader& chunk, size_t at)
{
    LocalsLayout_ClearCodes();
    // Files that end FUNC after the function records carry no table: every entry keeps the plain
    // numbering.
    if (at == chunk.End())
        return true;
    uint32_t count = 0;
    if (!chunk.Word(at, count, "code-locals count"))
        return false;
    at += 4;
    if (count > (chunk.End() - at) / 8)
        return chunk.Fail(at - 4, "code-locals count %u runs past the end of the chunk", count);

    std::vector<BlockKey> blocks;
    std::unordered_map<std::string_view, uint32_t> byName;
    if (g_CodePresent && !BlocksOfCodes(blocks, byName))
        return false;
    std::map<BlockKey, BlockLocals> locals;

    for (uint32_t e = 0; e < count; ++e) {
        if (!chunk.Need(at, 8, "code-locals entry"))
            return false;
        const uint32_t localCount = ReadU32LE(chunk.base + at);
        const char* name = nullptr;
        if (!chunk.Text(ReadU32LE(chunk.base + at + 4), name, "code-locals entry name"))
            return false;
        if (!name)
            return chunk.Fail(at + 4, "code-locals entry %u has no name", e);
        const size_t entryAt = at;
        at += 8;
        if (localCount > (chunk.End() - at) / 8)
            return chunk.Fail(entryAt, "code-locals entry %s has %u locals, more than the chunk holds", name, localCount);
        const auto code = byName.find(name);
        // An entry the code list does not hold has nothing to lay out; its names are still checked.
        BlockLocals* block = code != byName.end() ? &locals[blocks[code->second]] : nullptr;
        for (uint32_t k = 0; k < localCount; ++k, at += 8) {
            const char* local = nullptr;
            if (!chunk.Text(ReadU32LE(chunk.base + at + 4), local, "local variable name"))
                return false;
            if (!local)
                return chunk.Fail(at + 4, "local %u of code-locals entry %s has no name", k, name);
            if (!block)
                continue;
            block->ids.push_back(Variable_DefineInstance(local));
            block->beyondArguments = block->beyondArguments || std::strcmp(local, "arguments") != 0;
        }
    }

    std::map<BlockKey, std::pair<int32_t, int32_t>> layouts;  // layout, slots made at entry
    for (auto& [key, block] : locals) {
        const int32_t layout = LocalsLayout_Add(block.ids);
        layouts[key] = {layout, block.beyondArguments ? LocalsLayout_SlotCount(layout) : 0};
    }
    for (uint32_t i = 0; i < blocks.size(); ++i)
        if (const auto found = layouts.find(blocks[i]); found != layouts.end())
            LocalsLayout_SetCode(i, found->second.first, found->second.second);
    LocalsLayout_ApplyToEntries();
    return true;
}
