#pragma once
// The instruction word of the runner's bytecode as the assembler and the disassembler see it:
// type codes, scope codes and the variable-reference bits. The opcodes are the one list the
// interpreter dispatches on; the rest is kept apart from the engine's interpreter headers, so
// that the tools write files the engine is then tested against.
#include "vm/VM_Opcode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Type codes of the first-type (bits 16-19) and second-type (bits 20-23) fields.
enum TypeCode : uint8_t
{
    kTypeDouble = 0,
    kTypeFloat = 1,
    kTypeInt = 2,
    kTypeLong = 3,
    kTypeBool = 4,
    kTypeVariable = 5,
    kTypeString = 6,
    kTypeDebugString = 7,
    kTypeDelete = 8,
    kTypeUndefined = 9,
    kTypeImmediate = 15,
};

// The opcode bytes are the interpreter's own names (bits 24-31 of the word).
using ::Opcode;

// Variable-reference operand bits.
constexpr uint32_t kVarIdMask = 0x07FFFFFF;
constexpr uint32_t kVarElementRef = 1u << 28;
constexpr uint32_t kVarScopeImmediate = 1u << 29;
constexpr uint32_t kVarInstanceOffset = 1u << 30;
constexpr uint32_t kVarNoIndex = 1u << 31;

// The popenv word that leaves a with-block early.
constexpr uint32_t kPopEnvExitBits = 0xF0u << 16;
// pushenv's struct form.
constexpr uint32_t kPushEnvStructBit = 1u << 23;

// Bytes that follow the word for a type code when bit 30 is set: 8, 4 or 0.
unsigned OperandSize(unsigned type);
// Length of the instruction that starts with this word.
inline unsigned InstructionSize(uint32_t word)
{
    return 4 + ((word & 0x40000000u) ? OperandSize((word >> 16) & 0xF) : 0);
}

// ".d", ".i" and so on without the dot; "t10" to "t14" for the codes that have no suffix.
std::string TypeSuffix(unsigned type);
std::optional<unsigned> ParseTypeSuffix(std::string_view text);

// Mnemonic of an opcode byte ("push", "pushv", "callv", ...); empty for a byte the tools do not
// write.
std::string_view OpcodeMnemonic(uint8_t opcode);
std::optional<Opcode> ParseMnemonic(std::string_view text);

// Scope codes by name ("self" -1 ... "static" -16); empty for codes without a name.
std::string_view ScopeName(int scope);
std::optional<int> ParseScopeName(std::string_view text);

// Comparison kinds of set as operators ("<" 1 ... "!==" 15); empty for others.
std::string_view ComparisonName(int kind);
std::optional<int> ParseComparisonName(std::string_view text);

// Break sub-operations by name ("chkindex" -1 ... "restorearef" -9).
std::string_view BreakName(int subop);
std::optional<int> ParseBreakName(std::string_view text);

// Branch offset field: a signed 23-bit count of words.
inline int32_t BranchWords(uint32_t word)
{
    int32_t v = static_cast<int32_t>(word & 0x7FFFFF);
    return (v & 0x400000) ? v - 0x800000 : v;
}

} // namespace tools
