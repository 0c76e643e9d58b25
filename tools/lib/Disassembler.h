#pragma once
// Disassembler: bytecode back to the assembler's text form (tests print it when a run goes
// wrong). What it prints assembles again to the same bytes.
#include "Program.h"

#include <cstdint>
#include <map>
#include <string>

namespace tools {

// Names for operands whose words do not hold them (reference chains, string indices), keyed by
// the byte offset of the instruction in its block.
struct DisasmNames
{
    std::map<uint32_t, std::string> functions;
    std::map<uint32_t, std::string> variables;
    std::map<uint32_t, std::string> strings; // the text of push.s
    // Lines printed before the instruction at an offset (".code" and ".entry" directives).
    std::multimap<uint32_t, std::string> directives;
    bool offsets = false; // end each instruction line with its offset as a comment
};

std::string Disassemble(const uint8_t* code, size_t size, const DisasmNames& names = {});

// A block with its code entries and the names the assembler recorded.
std::string DisassembleBlock(const CodeBlock& block, bool offsets = false);

// Every block, then the script, global-initialisation, game-end and function directives.
std::string DisassembleProgram(const Program& program);

} // namespace tools
