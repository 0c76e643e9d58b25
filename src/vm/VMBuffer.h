#pragma once
// The bytecode block of one code entry and its predecoding into one handler per instruction.

#include "vm/VM_Opcode.h"

#include <cstddef>
#include <cstdint>

struct VMFrame;
struct VMFusedStep;

// Every instruction handler: the word, the stack pointer, the operand after the word and the
// running frame; returns the new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);

// Instruction word fields.
inline int VM_Slot(uint32_t word) { return int((word >> 24) & 0x1f); }
inline uint32_t VM_OpcodeByte(uint32_t word) { return word >> 24; }
inline int VM_FirstType(uint32_t word) { return int((word >> 16) & 0xf); }
inline int VM_SecondType(uint32_t word) { return int((word >> 20) & 0xf); }
inline bool VM_HasOperand(uint32_t word) { return (word & 0x40000000u) != 0; }
inline int16_t VM_Immediate(uint32_t word) { return int16_t(word & 0xffff); }
// Branch offset: bits 0-22 sign-extended, in 4-byte words from the branch itself.
inline int32_t VM_BranchWords(uint32_t word) { return int32_t(word << 9) >> 9; }

// Type codes of the instruction word.
enum : int {
    VM_TYPE_DOUBLE = 0, VM_TYPE_FLOAT = 1, VM_TYPE_INT = 2, VM_TYPE_LONG = 3, VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5, VM_TYPE_STRING = 6, VM_TYPE_DEBUG_STRING = 7, VM_TYPE_ERROR = 15,
};

// Whether the word runs in the handler slot of op (either form of push, pop or call).
inline bool VM_IsOp(uint32_t word, Opcode op) { return VM_Slot(word) == Opcode_Slot(op); }

// Bytes of the operand that follows a word with bit 30 set, by its first type: 8 for double and
// int64, 4 for float, int32, bool, variable, string and debugger string, 0 for the rest.
inline int VM_OperandSize(int type)
{
    constexpr uint8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return type >= 0 && type < 16 ? kSizes[type] : 0;
}
// 4, plus the operand when bit 30 is set.
inline uint32_t VM_InstructionLength(uint32_t word)
{
    return 4u + (VM_HasOperand(word) ? uint32_t(VM_OperandSize(VM_FirstType(word))) : 0u);
}

class VMBuffer
{
public:
    VMBuffer() = default;
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
    virtual ~VMBuffer();

    // Fills the handler array and the offset map once (shared with any buffer over the same code).
    void Predecode();

    int32_t m_size = 0;
    int32_t m_locals = 0;
    int32_t m_arguments = 0;
    uint8_t* m_pCode = nullptr;
    VMHandler* m_pHandlers = nullptr;
    int32_t* m_pOffsetMap = nullptr;
    // The byte offset after each instruction, by instruction index.
    int32_t* m_pNextOffset = nullptr;
    // The records of the fused handlers, by instruction index.
    VMFusedStep* m_pFused = nullptr;
    // What the dispatch loop runs in place, by instruction index (see VMInlineKind).
    uint8_t* m_pInline = nullptr;
    // Where the locals of the code entries that run this block live (see Locals_Layout.h), how
    // many slots their locals object has, and whether a call makes it on entry (otherwise the
    // first store into a local does).
    int32_t m_localsLayout = 0;
    int32_t m_localsSlots = 0;
    bool m_localsAtEntry = false;
    // The code bytes are this buffer's own (not inside the game data image): freed with it.
    bool m_ownsCode = false;
};

// The buffer whose tables a buffer over the same code, length and locals layout shares, or null.
VMBuffer* VM_PredecodeOwner(const VMBuffer& buffer);
