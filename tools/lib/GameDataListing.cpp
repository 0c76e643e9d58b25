/*
 * Turns a built file back into assembler text. The chunk table is read first, then the strings,
 * the name chains of FUNC and VARI, and the CODE entries, because a block can be disassembled only
 * once its names are known. Positions are absolute file offsets until the last loop, which counts
 * them from the start of each block. Image checks the offsets it is given against the file size
 * and raises ToolError.
 */
#include "GameDataListing.h"

#include "Bytecode.h"
#include "Disassembler.h"
#include "Program.h"

#include <cstring>
#include <map>

namespace tools {

namespace {

class Image
{
public:
    explicit Image(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    uint32_t U32(uint64_t at) const
    {
        if (at + 4 > m_bytes.size())
            throw ToolError("offset " + std::to_string(at) + " lies outside the file");
        uint32_t v;
        std::memcpy(&v, m_bytes.data() + at, 4);
        return v;
    }

    // The zero-terminated text whose first character is at `at`.
    std::string Text(uint32_t at) const
    {
        // Offset 0 stands for no text, the same 0 that TextRefOrNone writes.
        if (at == 0)
            return {};
        size_t end = at;
        while (end < m_bytes.size() && m_bytes[end] != 0)
            ++end;
        if (end >= m_bytes.size())
            throw ToolError("text at " + std::to_string(at) + " runs past the end of the file");
        return std::string(reinterpret_cast<const char*>(m_bytes.data() + at), end - at);
    }

    const uint8_t* At(uint64_t at, uint64_t size) const
    {
        if (at + size > m_bytes.size())
            throw ToolError("block at " + std::to_string(at) + " lies outside the file");
        return m_bytes.data() + at;
    }

private:
    // A reference, not a copy: the caller's vector must outlive the Image.
    const std::vector<uint8_t>& m_bytes;
};

struct Block
{
    uint32_t size = 0;
    std::vector<std::pair<uint32_t, std::string>> entries; // start, directive line
};

} // namespace

std::string ListGameData(const std::vector<uint8_t>& file)
{
    Image image(file);
    if (file.size() < 8 || std::memcmp(file.data(), "FORM", 4) != 0)
        throw ToolError("not a game data file (no FORM)");
    std::map<std::string, std::pair<uint32_t, uint32_t>> chunks; // tag: payload offset, size
    // Starts past FORM and its size word. A chunk at 8 with size 20 has its payload at 16 and is
    // followed by the next chunk at 36. If a tag repeats, emplace keeps the first.
    for (uint64_t at = 8; at + 8 <= file.size();) {
        std::string tag(reinterpret_cast<const char*>(file.data() + at), 4);
        uint32_t size = image.U32(at + 4);
        chunks.emplace(tag, std::make_pair(static_cast<uint32_t>(at + 8), size));
        at += 8 + uint64_t(size);
    }
    // A chunk that is absent comes back with size 0, so the size tests below skip it.
    auto chunk = [&](const char* tag) -> std::pair<uint32_t, uint32_t> {
        auto it = chunks.find(tag);
        return it == chunks.end() ? std::make_pair(0u, 0u) : it->second;
    };

    std::vector<std::string> strings;
    if (auto [at, size] = chunk("STRG"); size >= 4) {
        uint32_t count = image.U32(at);
        // Each table word points at a text's length word; the characters start 4 bytes later.
        for (uint32_t i = 0; i < count; ++i)
            strings.push_back(image.Text(image.U32(at + 4 + 4ull * i) + 4));
    }

    // Names by absolute file offset of the instruction word.
    std::map<uint64_t, std::string> functionAt, variableAt;
    // Follows one name from use to use, each holding the distance to the next. For a function
    // `ref` is the operand word, so the instruction is at ref - 4; for a variable `ref` is the
    // instruction and the operand is at ref + 4. The file size also caps the steps, so a chain
    // that loops back ends even under a huge `count`.
    auto walk = [&](uint64_t ref, uint32_t count, const std::string& name, bool function) {
        for (uint64_t k = 0; k < count && k < file.size() && ref; ++k) {
            uint32_t word = image.U32(function ? ref : ref + 4);
            (function ? functionAt[ref - 4] : variableAt[ref]) = name;
            // A variable's distance fills the low 28 bits; the shifts drop the top 4 and carry the
            // sign down, so 0x0FFFFFF8 becomes -8.
            int32_t distance = function ? static_cast<int32_t>(word)
                                        : static_cast<int32_t>((word & 0x0FFFFFFF) << 4) >> 4;
            ref += distance;
        }
    };
    if (auto [at, size] = chunk("FUNC"); size >= 4) {
        uint32_t count = image.U32(at);
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t record = at + 4 + 12ull * i;
            walk(image.U32(record + 8), image.U32(record + 4), image.Text(image.U32(record)), true);
        }
    }
    if (auto [at, size] = chunk("VARI"); size >= 12) {
        for (uint64_t record = at + 12; record + 20 <= uint64_t(at) + size; record += 20) {
            if (image.U32(record) == 0)
                break;
            walk(image.U32(record + 16), image.U32(record + 12), image.Text(image.U32(record)), false);
        }
    }

    // By absolute code offset and length: an empty entry shares the address of the block after it.
    std::map<std::pair<uint64_t, uint32_t>, Block> blocks;
    if (auto [at, size] = chunk("CODE"); size >= 4) {
        uint32_t count = image.U32(at);
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t entry = image.U32(at + 4 + 4ull * i);
            std::string name = image.Text(image.U32(entry));
            uint32_t length = image.U32(entry + 4);
            uint32_t locals = image.U32(entry + 8) & 0xFFFF;
            uint32_t argWord = image.U32(entry + 8) >> 16;
            // The displacement is signed and counts from its own word: entry 1000 holding -200 at
            // 1012 has its code at 812.
            uint64_t code = entry + 12 + static_cast<int32_t>(image.U32(entry + 12));
            uint32_t start = image.U32(entry + 16);
            // Entries with equal address and length share one block; the first is listed as .code,
            // later ones as .entry.
            Block& block = blocks[{code, length}];
            block.size = length;
            std::string line = (block.entries.empty() ? ".code " : ".entry ") + name + " locals=" +
                               std::to_string(locals);
            // The low 13 bits are the count and the top 3 the flags: 0xA002 gives args=2
            // argflags=5.
            if (argWord & 0x1FFF)
                line += " args=" + std::to_string(argWord & 0x1FFF);
            if (argWord >> 13)
                line += " argflags=" + std::to_string(argWord >> 13);
            block.entries.emplace_back(start, "; code index " + std::to_string(i) + "\n" + line);
        }
    }

    std::string out;
    for (const auto& [key, block] : blocks) {
        const uint64_t code = key.first;
        const uint8_t* bytes = image.At(code, block.size);
        DisasmNames names;
        for (const auto& [start, line] : block.entries)
            names.directives.emplace(start, line);
        // Picks the uses inside this block and counts them from its start: with code at 1000, a
        // use at 1040 gets key 40.
        for (auto it = functionAt.lower_bound(code); it != functionAt.end() && it->first < code + block.size; ++it)
            names.functions[static_cast<uint32_t>(it->first - code)] = it->second;
        for (auto it = variableAt.lower_bound(code); it != variableAt.end() && it->first < code + block.size; ++it)
            names.variables[static_cast<uint32_t>(it->first - code)] = it->second;
        // Steps by whole instructions so that an operand word is not taken for an opcode. A text
        // push needs two words, hence the 8 bytes.
        for (uint32_t at = 0; at + 8 <= block.size; at += InstructionSize(image.U32(code + at))) {
            uint32_t word = image.U32(code + at);
            if (word >> 24 == uint32_t(Opcode::Push) && ((word >> 16) & 0xF) == kTypeString) {
                uint32_t index = image.U32(code + at + 4);
                if (index < strings.size())
                    names.strings[at] = strings[index];
            }
        }
        out += Disassemble(bytes, block.size, names);
    }
    return out;
}

} // namespace tools
