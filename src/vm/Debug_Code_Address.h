#pragma once
// Code addresses as the remote debugger sees them: a fixed base plus the bytecode's offset in the
// game data image, so that an address plus a byte offset still names a position of a 64-bit
// process in 32 bits.
#include <cstdint>

class CCode;

constexpr uint32_t kDebugCodeBase = 0x10000000u;

// The address of an entry's first bytecode byte; 0 for an entry whose code is not in the image.
uint64_t Debug_CodeAddress(const CCode* code);
// The length of an entry's bytecode in bytes (0 without code).
uint32_t Debug_CodeLength(const CCode* code);
// The instruction word an address names, when it is the start of an instruction inside a code
// entry; null otherwise.
uint8_t* Debug_InstructionAt(uint64_t address);
