#pragma once
// The load-time check of every code entry's bytecode. The interpreter trusts what it runs: it
// reads operands, follows branches and indexes the string, function and variable tables without
// checking. So before a game may load, every block is walked once and refused when an instruction
// or its operand runs past the block, a branch lands outside it or inside an operand, a string
// operand indexes past the string table, a call names no function, or a built-in variable
// reference names no built-in variable, or an instruction takes a kind of value off the stack
// that the code before it plainly did not leave there.

#include <cstdint>

// Checks every entry of the code list; false (after the report) on the first bad one.
bool Code_CheckAll();

// Checks one block; entryIndex and name only make the message.
bool Code_CheckBlock(uint32_t entryIndex, const char* name, const uint8_t* code, uint32_t size, int32_t startOffset);

