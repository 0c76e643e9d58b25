#include "vm/VMBuffer.h"

#include "vm/Code_Function.h"
#include "vm/VM_Handlers.h"

#include <unordered_map>

const VMHandler g_SlotHandlers[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, DoPop, DoDup, DoConv,
    DoMul, DoDiv, DoRem, DoMod, DoAdd, DoSub, DoAnd, DoOr,
    DoXor, DoNeg, DoNot, DoShl, DoShr, DoSet, DoB, DoBT,
    DoBF, DoCall, DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopNull, DoPopNull,
};

namespace {

std::unordered_map<const uint8_t*, VMBuffer*>& PredecodeCache()
{
    static std::unordered_map<const uint8_t*, VMBuffer*> cache;
    return cache;
}

// A local named by the operand alone: its scope in the immediate (bit 29), no instance-id offset
// (bit 30) and no element reference (bit 28).
bool PlainLocal(const uint8_t* operand)
{
    return (operand[3] & 0x70) == 0x20;
}

VMHandler ChooseHandler(uint32_t word, const uint8_t* operand)
{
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
        if (id <= FUNCTION_ID_EXTENSION_BASE && id != FUNCTION_ID_SCRIPT_INDIRECT)
            return VM::CallScriptById;
        return DoCall;
    }
    return g_SlotHandlers[VM_Slot(word)];
}

} // namespace

VMBuffer* VM_PredecodeOwner(const uint8_t* code)
{
    auto& cache = PredecodeCache();
    auto found = cache.find(code);
    return found != cache.end() ? found->second : nullptr;
}

void VMBuffer::Predecode()
{
    if (m_pHandlers != nullptr)
        return;
    auto& cache = PredecodeCache();
    auto found = cache.find(m_pCode);
    if (found != cache.end() && found->second != this) {
        m_pHandlers = found->second->m_pHandlers;
        m_pOffsetMap = found->second->m_pOffsetMap;
        m_pFused = found->second->m_pFused;
        m_pNextOffset = found->second->m_pNextOffset;
        m_pInline = found->second->m_pInline;
        return;
    }
    cache[m_pCode] = this;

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
    m_pFused = VM_FuseBlock(m_pCode, size, count, m_pHandlers);
    m_pInline = VM_InlineKinds(m_pCode, size, count, m_pHandlers, m_pFused, m_pOffsetMap);
}

VMBuffer::~VMBuffer()
{
    auto& cache = PredecodeCache();
    auto found = cache.find(m_pCode);
    if (found != cache.end() && found->second == this) {
        // The entry stops pointing here, so a later buffer at the same address decodes afresh.
        cache.erase(found);
        delete[] m_pHandlers;
        delete[] m_pOffsetMap;
        VM_FreeFused(m_pFused);
        delete[] m_pNextOffset;
        delete[] m_pInline;
    }
    if (m_ownsCode)
        delete[] m_pCode;
}
