// FUNC and VARI: every use of a function or variable in the bytecode is a chain of operand words,
// each holding the distance to the next use; the chunk names the function or variable once with
// the head of its chain. Resolving writes the id into every word of the chain, once, at load.
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "game/Runner_Form.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/RuntimeError.h"
#include "vm/VMBuffer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

int32_t SignExtend(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return int32_t((value ^ sign) - sign);
}

// One chain to resolve: the record that names it, the next reference and how many are left. The
// name is a copy: it may lie in the code, whose words the chains rewrite before a report names it.
struct Chain
{
    std::string name;
    size_t recordOffset;
    int32_t id;
    int64_t reference;
    uint32_t remaining;
    uint32_t walked = 0;
};

// Resolves the chains of one chunk. A chain's references depend on each other (each word gives
// the distance to the next), but different chains do not: so a few chains are walked at once, one
// reference of each in turn, and their reads from the image overlap instead of each waiting for
// the one before it.
class ChainResolver
{
public:
    ChainResolver(const ChunkReader& chunk, const char* kind, size_t patchDelta, bool variables)
        : m_chunk(chunk), m_kind(kind), m_patchDelta(patchDelta), m_variables(variables),
          m_distanceBits(g_NewCodeFormat ? 28 : 29)
    {
    }

    bool Add(const char* name, size_t recordOffset, int32_t id, uint32_t first, uint32_t count)
    {
        if (count == 0)
            return true;
        const size_t codeWords = (g_CodeChunkEnd - g_CodeChunkStart) / 4;
        if (count > codeWords)
            return m_chunk.Fail(recordOffset, "%s %s has %u references, more than the code holds", m_kind, name, count);
        m_chains.push_back({name, recordOffset, id, first, count});
        return true;
    }

    bool Run()
    {
        constexpr size_t kAtOnce = 16;
        size_t next = 0;
        Chain* active[kAtOnce];
        size_t live = 0;
        while (live < kAtOnce && next < m_chains.size())
            active[live++] = &m_chains[next++];
        while (live > 0) {
            for (size_t i = 0; i < live;) {
                if (!Step(*active[i]))
                    return false;
                if (active[i]->remaining == 0) {
                    active[i] = next < m_chains.size() ? &m_chains[next++] : active[--live];
                    continue;
                }
                ++i;
            }
        }
        return true;
    }

private:
    bool Step(Chain& chain)
    {
        const int64_t word = chain.reference + int64_t(m_patchDelta);
        if (word < int64_t(g_CodeChunkStart) || word + 4 > int64_t(g_CodeChunkEnd))
            return m_chunk.Fail(chain.recordOffset, "reference %u of %s %s at file offset %lld lies outside the code",
                                chain.walked, m_kind, chain.name.c_str(), static_cast<long long>(chain.reference));
        uint8_t* p = m_chunk.base + word;
        const uint32_t value = ReadU32LE(p);
        if (m_variables) {
            WriteU32LE(p, (value & 0xF8000000u) | (uint32_t(chain.id) & 0x07FFFFFFu));
            chain.reference += SignExtend(value, m_distanceBits);
        } else {
            WriteU32LE(p, uint32_t(chain.id));
            chain.reference += int32_t(value);
        }
        --chain.remaining;
        ++chain.walked;
        return true;
    }

    const ChunkReader& m_chunk;
    const char* m_kind;
    size_t m_patchDelta;
    bool m_variables;
    int m_distanceBits;
    std::vector<Chain> m_chains;
};

// The place line of a record whose name nothing knows, with the name as a message shows it.
std::string NamedPlaceLine(const ChunkReader& chunk, size_t record, const char* name)
{
    std::string line = GameData_PlaceLine(chunk.file, chunk.tag, record);
    line.insert(line.size() - 1, ", named " + GameData_ShownName(name));
    return line;
}

} // namespace

bool Function_Load(const ChunkReader& chunk)
{
    ChainResolver chains(chunk, "function", g_NewCodeFormat ? 0 : 4, false);
    Function_ClearReferences();
    size_t at = chunk.start;
    size_t end = chunk.End();
    if (g_NewCodeFormat) {
        uint32_t count = 0;
        if (!chunk.Word(at, count, "function count"))
            return false;
        if (count > (chunk.size - 4) / 12)
            return chunk.Fail(at, "function count %u runs past the end of the chunk at %zu", count, end);
        at += 4;
        end = at + 12 * size_t(count);
    }
    for (; end - at >= 12; at += 12) {
        const uint8_t* record = chunk.base + at;
        const uint32_t nameOffset = ReadU32LE(record);
        // Older files fill the chunk with records; zero padding after the last one is slack.
        if (nameOffset == 0 && !g_NewCodeFormat)
            break;
        const char* name = nullptr;
        if (!chunk.Text(nameOffset, name, "function name"))
            return false;
        if (name == nullptr)
            return chunk.Fail(at, "function record without a name");
        int32_t id = FUNCTION_ID_NONE;
        if (!Function_Find(name, &id)) {
            RuntimeError("Error on load\nUnable to find function %s\n%s", name,
                         NamedPlaceLine(chunk, at, name).c_str());
            g_GameDataLoadFailed = true;
            return false;
        }
        Function_MarkReferenced(id);
        if (!chains.Add(name, at, id, ReadU32LE(record + 8), ReadU32LE(record + 4)))
            return false;
    }
    if (!chains.Run())
        return false;
    return !g_NewCodeFormat || CodeLocals_Load(chunk, at);
}

bool VARI_Load(const ChunkReader& chunk)
{
    VARI_SetGlobalObjectCounts(0, 0);
    if (chunk.size < 32) {
        Variable_InitTables(0, 0);
        return false;
    }
    ChainResolver chains(chunk, "variable", 4, true);
    size_t at = chunk.start;
    if (!g_NewCodeFormat) {
        for (; chunk.End() - at >= 12; at += 12) {
            const uint8_t* record = chunk.base + at;
            const char* name = nullptr;
            if (ReadU32LE(record) == 0)
                break;
            if (!chunk.Text(ReadU32LE(record), name, "variable name"))
                return false;
            const int32_t id = Variable_FindGlobal(name);
            if (id < 0) {
                RuntimeError("Error on load\nUnable to find variable %s\n%s", name,
                             NamedPlaceLine(chunk, at, name).c_str());
                g_GameDataLoadFailed = true;
                return false;
            }
            if (!chains.Add(name, at, id, ReadU32LE(record + 8), ReadU32LE(record + 4)))
                return false;
        }
        return chains.Run();
    }

    const uint8_t* head = chunk.base + at;
    const uint32_t globals = ReadU32LE(head);
    uint32_t instances = ReadU32LE(head + 4);
    if (instances == 0)
        instances = 2;
    // Files do carry counts above their records, so the counts are kept as they are; only a count
    // beyond the slots the object model can number is refused. Nothing is sized by them: the names
    // come from the records, so the records bound the tables made up front.
    constexpr uint32_t maxSlots = uint32_t(INT32_MAX / sizeof(RValue));
    if (globals > maxSlots || instances > maxSlots)
        return chunk.Fail(at, "variable counts %u and %u are more than the %u slots an object can have", globals,
                          instances, maxSlots);
    VARI_SetGlobalObjectCounts(globals, instances);
    const uint32_t records = uint32_t((chunk.size - 12 + 19) / 20);
    Variable_InitTables(int(std::min(globals, records)), int(records));
    for (at += 12; chunk.End() - at >= 20; at += 20) {
        const uint8_t* record = chunk.base + at;
        const uint32_t nameOffset = ReadU32LE(record);
        if (nameOffset == 0)
            break;
        const char* name = nullptr;
        if (!chunk.Text(nameOffset, name, "variable name"))
            return false;
        const int32_t id = Variable_DefineInstance(name);
        if (id < 0) {
            RuntimeError("Error on load\nUnable to find variable %s\n%s", name,
                         NamedPlaceLine(chunk, at, name).c_str());
            g_GameDataLoadFailed = true;
            return false;
        }
        if (!chains.Add(name, at, id, ReadU32LE(record + 16), ReadU32LE(record + 12)))
            return false;
    }
    return chains.Run();
}

const uint8_t OpcodeRemapTable[32] = {
    0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F,
};

bool Code_RewriteOlderFormat(const ChunkReader& chunk)
{
    if (g_NewCodeFormat)
        return true;
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "code list"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = ReadU32LE(offsets + 4 * size_t(i));
        if (!chunk.Need(entry, 8, "code entry"))
            return false;
        const uint32_t length = ReadU32LE(chunk.base + entry + 4);
        if (!chunk.Need(entry + 8, length, "bytecode"))
            return false;
        uint8_t* code = chunk.base + entry + 8;
        for (uint32_t position = 0; position < length;) {
            if (length - position < 4)
                return chunk.Fail(entry + 8 + position, "code entry %u ends inside an instruction word", i);
            const uint32_t word = ReadU32LE(code + position);
            const uint32_t slot = OpcodeRemapTable[(word >> 24) & 0x1f];
            uint32_t rewritten = (word & ~0x1F000000u) | slot << 24;
            if (slot == 0x15)
                rewritten = (rewritten & ~0x0000FF00u) | (((word >> 24) - 16) & 0xff) << 8;
            WriteU32LE(code + position, rewritten);
            uint32_t step = 4;
            if (word & 0x40000000u)
                step += uint32_t(VM_OperandSize(int((word >> 16) & 0xff)));
            if (step > length - position)
                return chunk.Fail(entry + 8 + position, "the operand of an instruction of code entry %u runs past its end", i);
            position += step;
        }
    }
    return true;
}
