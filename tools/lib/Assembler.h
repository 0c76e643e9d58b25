#pragma once
// Assembler from the readable text form (tools/README.md describes it) to bytecode blocks.
#include "Program.h"

#include <string_view>

namespace tools {

// Assembles a whole text. Raises ToolError with "<source>:<line>: <message>" on the first fault.
Program Assemble(std::string_view text, std::string_view sourceName = "<asm>");

// Adds the blocks, scripts and lists of `more` to `into`; code entry names stay unique.
void AppendProgram(Program& into, Program&& more);

} // namespace tools
