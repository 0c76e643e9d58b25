#pragma once
// The load-time check of what each instruction takes off the value stack against what the code
// before it leaves there (see Code_Check_Types.cpp).

#include <cstdint>
#include <vector>

// Reports a refused block (entry, name, offset, printf-style detail) and answers false.
using CodeCheckRefuse = bool (*)(uint32_t entryIndex, const char* name, uint32_t offset, const char* format, ...);

// Walks every path of a block whose instruction starts are marked in starts (one mark per word),
// from each of its entry offsets; false (after the report) where an instruction takes a kind of
// value the code plainly did not leave on the stack.
bool Code_CheckStackTypes(uint32_t entryIndex, const char* name, const uint8_t* code, uint32_t size,
                          const std::vector<uint8_t>& starts, const std::vector<int32_t>& entryOffsets, CodeCheckRefuse refuse);

// What a value on the stack is, as the walk follows it: 4-byte numbers, 8-byte numbers, string
// handles, 16-byte variables and with-block records.
enum class StackValueKind : uint8_t { Narrow, Wide, String, Variable, With };

// The values that a call entered at startOffset of a block has on its stack below the arguments
// of the call instruction at offset (its own, from the bottom up), as every path from the entry
// leaves them; false when some path leaves values the walk does not follow.
bool Code_StackBelowCall(const uint8_t* code, uint32_t size, int32_t startOffset, uint32_t offset,
                         std::vector<StackValueKind>& below);
