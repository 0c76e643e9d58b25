#pragma once
// A hand-made game data file in the older code format (bytecode version 14), which the builder
// does not write: old opcode numbering, 12-byte FUNC and VARI records, bytecode after each entry.
#include <cstddef>
#include <cstdint>
#include <vector>

struct OlderGameData
{
    std::vector<uint8_t> image;
    size_t codeOffset = 0;     // file offset of the bytecode of code entry 0
    uint32_t codeLength = 0;
};

// The code: push.s "hello"; conv.s.v; call show_debug_message, 1; pop self.hits; push.i 1 and 2
// and the old "<" comparison; an old break (slot 0x1F); exit.
OlderGameData MakeOlderGameData();
