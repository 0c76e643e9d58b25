#include "vm/VMBuffer.h"

#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Paths.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

const VMHandler g_SlotHandlers[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, DoPop, DoDup, DoConv,
    DoMul, DoDiv, DoRem, DoMod, DoAdd, DoSub, DoAnd, DoOr,
    DoXor, DoNeg, DoNot, DoShl, DoShr, DoSet, DoB, DoBT,
    DoBF, DoCall, DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopNull, DoPopNull,
};

namespace {

VMPaths s_paths;

// The buffer that decoded a block's code owns the tables; other buffers over the same code use
// them, and lose them when the owner goes.
struct Decoded {
    VMBuffer* owner;
    std::vector<VMBuffer*> sharers;
};

// Tables belong to the code of one length at one address, read with one locals layout: entries
// that share an address but not a length (an empty entry and the one after it) each get their
// own, as do blocks whose locals lie in different slots.
struct BlockKey {
    const uint8_t* code;
    int32_t size;
    int32_t localsLayout;
    bool operator==(const BlockKey&) const = default;
};

struct BlockKeyHash {
    size_t operator()(const BlockKey& k) const
    {
        return std::hash<const void*>()(k.code) ^ (size_t(uint32_t(k.size)) * 0x9E3779B97F4A7C15ull) ^
               (size_t(uint32_t(k.localsLayout)) << 20);
    }
};

std::unordered_map<BlockKey, Decoded, BlockKeyHash>& PredecodeCache()
{
    static std::unordered_map<BlockKey, Decoded, BlockKeyHash> cache;
    return cache;
}

BlockKey KeyOf(const VMBuffer* buffer)
{
    return BlockKey{buffer->m_pCode, buffer->m_size, buffer->m_localsLayout};
}

// The buffer decodes afresh when it next runs.
void ForgetTables(VMBuffer* buffer)
{
    buffer->m_pHandlers = nullptr;
    buffer->m_pOffsetMap = nullptr;
    buffer->m_pFused = nullptr;
    buffer->m_pNextOffset = nullptr;
    buffer->m_pInline = nullptr;
}

void FreeTables(VMBuffer* owner)
{
    delete[] owner->m_pHandlers;
    delete[] owner->m_pOffsetMap;
    VM_FreeFused(owner->m_pFused);
    delete[] owner->m_pNextOffset;
    delete[] owner->m_pInline;
    ForgetTables(owner);
}

// Frees an owner's tables and takes them from the buffers that shared them.
void DropDecoded(Decoded& decoded)
{
    for (VMBuffer* sharer : decoded.sharers)
        ForgetTables(sharer);
    FreeTables(decoded.owner);
}

// A local named by the operand alone: its scope in the immediate (bit 29), no instance-id offset
// (bit 30) and no element reference (bit 28).
bool PlainLocal(const uint8_t* operand)
{
    return (operand[3] & 0x70) == 0x20;
}

VMHandler ChooseHandler(uint32_t word, const uint8_t* operand)
{
    if (!s_paths.specialisedHandlers)
        return g_SlotHandlers[VM_Slot(word)];
    if (VM_IsOp(word, Opcode::Pop) && VM_FirstType(word) == VM_TYPE_VARIABLE && VM_SecondType(word) == VM_TYPE_VARIABLE &&
        VM_Immediate(word) == -7 && VM_HasOperand(word) && PlainLocal(operand))
        return VM::PopLocalFast;
    if (VM_IsOp(word, Opcode::Conv) && ((word >> 8) & 0xf) == 0 && VM_FirstType(word) == VM_TYPE_INT &&
        VM_SecondType(word) == VM_TYPE_VARIABLE)
        return VM::ConvIntToRealFast;
    if (VM_IsOp(word, Opcode::Call) && VM_FirstType(word) == VM_TYPE_INT && VM_HasOperand(word)) {
        const int32_t id = int32_t(uint32_t(operand[0]) | uint32_t(operand[1]) << 8 | uint32_t(operand[2]) << 16 |
                                   uint32_t(operand[3]) << 24);
        if (id < FUNCTION_ID_SCRIPT_BASE)
            return VM::CallBuiltin;
        if (id < FUNCTION_ID_EXTENSION_BASE && id != FUNCTION_ID_SCRIPT_INDIRECT)
            return VM::CallScriptById;
        return DoCall;
    }
    return g_SlotHandlers[VM_Slot(word)];
}

} // namespace

const VMPaths& VM_Paths() { return s_paths; }

void VM_SetPaths(const VMPaths& paths)
{
    s_paths = paths;
    auto& cache = PredecodeCache();
    for (auto& [code, decoded] : cache)
        DropDecoded(decoded);
    cache.clear();
    // The fused calls' remembered callees went with the tables; nothing keyed to the code's
    // generation may outlive them either.
    Code_Changed();
}

VMBuffer* VM_PredecodeOwner(const VMBuffer& buffer)
{
    auto& cache = PredecodeCache();
    auto found = cache.find(KeyOf(&buffer));
    return found != cache.end() ? found->second.owner : nullptr;
}

void VMBuffer::Predecode()
{
    if (m_pHandlers != nullptr)
        return;
    auto& cache = PredecodeCache();
    auto found = cache.find(KeyOf(this));
    if (found != cache.end() && found->second.owner != this) {
        const VMBuffer* owner = found->second.owner;
        m_pHandlers = owner->m_pHandlers;
        m_pOffsetMap = owner->m_pOffsetMap;
        m_pFused = owner->m_pFused;
        m_pNextOffset = owner->m_pNextOffset;
        m_pInline = owner->m_pInline;
        found->second.sharers.push_back(this);
        return;
    }
    cache[KeyOf(this)] = Decoded{this, {}};

    // The loader's check has made sure that every instruction, operands included, lies inside
    // the block; a block made elsewhere is walked with the same bound.
    const uint32_t size = m_size > 0 ? uint32_t(m_size) : 0u;
    uint32_t count = 0;
    for (uint32_t offset = 0; offset + 4 <= size; ++count)
        offset += VM_InstructionLength(uint32_t(m_pCode[offset]) | uint32_t(m_pCode[offset + 1]) << 8 |
                                       uint32_t(m_pCode[offset + 2]) << 16 | uint32_t(m_pCode[offset + 3]) << 24);
    m_pHandlers = new VMHandler[count + 1]();
    m_pOffsetMap = new int32_t[size / 4 + 1];
    m_pNextOffset = new int32_t[count + 1]();
    for (uint32_t i = 0; i < size / 4; ++i)
        m_pOffsetMap[i] = -1;
    m_pOffsetMap[size / 4] = 0;
    uint32_t n = 0;
    for (uint32_t offset = 0; offset + 4 <= size && n < count; ++n) {
        const uint8_t* p = m_pCode + offset;
        const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        const uint32_t length = VM_InstructionLength(word);
        m_pOffsetMap[offset / 4] = int32_t(n);
        m_pNextOffset[n] = int32_t(offset + length);
        m_pHandlers[n] = offset + length <= size ? ChooseHandler(word, p + 4) : g_SlotHandlers[VM_Slot(word)];
        offset += length;
    }
    m_pFused = VM_FuseBlock(m_pCode, size, count, m_pHandlers, s_paths, m_localsLayout);
    m_pInline = VM_InlineKinds(m_pCode, size, count, m_pHandlers, m_pFused, m_pOffsetMap, s_paths);
}

VMBuffer::~VMBuffer()
{
    auto& cache = PredecodeCache();
    auto found = cache.find(KeyOf(this));
    if (found != cache.end() && found->second.owner == this) {
        // The entry stops pointing here, so a later buffer at the same address decodes afresh.
        DropDecoded(found->second);
        cache.erase(found);
    } else if (found != cache.end()) {
        std::vector<VMBuffer*>& sharers = found->second.sharers;
        sharers.erase(std::remove(sharers.begin(), sharers.end(), this), sharers.end());
    }
    if (m_ownsCode)
        delete[] m_pCode;
}
