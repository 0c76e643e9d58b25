#pragma once
// The opcodes of the bytecode: the byte in bits 24-31 of an instruction word. Bit 6 of the byte
// says an operand follows the word. The interpreter dispatches on the low five bits, the handler
// slot, so the forms that differ only in that bit (push and pushv, pop and popv, call and callv)
// share a handler. The assembler and the disassembler under tools/ write and read these same
// names, so this header includes nothing of the engine.

#include <cstdint>

enum class Opcode : uint8_t {
    Push = 0xC0,
    PushImmScope = 0x80, // push without an operand word: the scope in the immediate
    PushLocal = 0xC1,
    PushGlobal = 0xC2,
    PushBuiltin = 0xC3,
    PushShort = 0x84,    // the 16-bit immediate
    Pop = 0x45,
    PopImmScope = 0x05,  // pop without an operand word
    Dup = 0x86,
    Conv = 0x07,
    Mul = 0x08,
    Div = 0x09,
    Rem = 0x0A,
    Mod = 0x0B,
    Add = 0x0C,
    Sub = 0x0D,
    And = 0x0E,
    Or = 0x0F,
    Xor = 0x10,
    Neg = 0x11,
    Not = 0x12,
    Shl = 0x13,
    Shr = 0x14,
    Set = 0x15,
    B = 0xB6,
    Bt = 0xB7,
    Bf = 0xB8,
    Call = 0xD9,
    CallValue = 0x99,    // call of the value on the stack
    PushEnv = 0xBA,
    PopEnv = 0xBB,
    Ret = 0x9C,
    Exit = 0x9D,
    Popz = 0x9E,
    Break = 0xFF,
};

// The handler slot an opcode runs in.
constexpr int Opcode_Slot(Opcode op) { return int(op) & 0x1f; }
