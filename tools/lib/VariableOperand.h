#pragma once
// Text form of a variable reference: "<scope>.<name><index>", for example "self.x",
// "global.score[]", "popped.#12[ref]" or "100005.hp".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

struct VariableOperand
{
    uint32_t immediate = 0;     // low 16 bits of the instruction word
    uint32_t operand = 0;       // the reference word: flag bits and, for "#id", the id
    bool scopeImmediate = true; // false for "popped": the scope comes from the stack
    int scope = 0;              // the scope code, 100000 added when bit 30 says so
    std::string name;           // empty when the text gave a numeric id
};

std::optional<VariableOperand> ParseVariableOperand(std::string_view text, std::string& error);

// The text of an instruction's reference; `name` stands for the id when given. Empty when the
// bits have no text form (bit 27 set).
std::string FormatVariableOperand(uint32_t word, uint32_t operand, std::string_view name);

} // namespace tools
