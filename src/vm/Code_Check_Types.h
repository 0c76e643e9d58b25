#pragma once
// The load-time check of what each instruction takes off the value stack against what the code
// before it leaves there (see Code_Check_Types.cpp).

#include <cstdint>
#include <span>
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

// What a call entered at one entry of a block has on its stack below the values each instruction
// takes, from the bottom up, as every path from the entry leaves them (a try's catch and finally
// landings start from what the try leaves): where an error leaves the call, those are the values
// it still holds. Built once per entry by the walk, then looked up.
class CodeStackFloors
{
public:
    // False, and nothing known, when the block cannot be walked from startOffset.
    bool Build(const uint8_t* code, uint32_t size, int32_t startOffset);
    // False when some path leaves values the walk does not follow, or none reaches the offset.
    bool Below(uint32_t offset, std::span<const StackValueKind>& kinds) const;

private:
    struct Span {
        uint32_t begin;
        uint32_t count;
    };
    std::vector<int32_t> m_span; // per word: index into m_spans, -1 for none
    std::vector<Span> m_spans;
    std::vector<StackValueKind> m_kinds;
};
