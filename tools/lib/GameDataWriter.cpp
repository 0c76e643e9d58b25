/*
 * Collects the bytes of the file while offsets that are not known yet stay as zero placeholders.
 * OffsetOf records a placeholder, Define gives its label a position, and Finish patches the two
 * together, so they may come in either order. BeginPass starts the bytes over but keeps the texts,
 * which lets the string table of a later pass hold texts that an earlier pass met only after
 * writing it.
 */
#include "GameDataWriter.h"

#include <bit>
#include <cstring>

namespace tools {

void GameDataWriter::U16(uint16_t v)
{
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
}

void GameDataWriter::U32(uint32_t v)
{
    // Lowest byte first whatever the host's order: 0x11223344 is written as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        U8(static_cast<uint8_t>(v >> (8 * i)));
}

void GameDataWriter::U64(uint64_t v)
{
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

void GameDataWriter::F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
void GameDataWriter::F64(double v) { U64(std::bit_cast<uint64_t>(v)); }

void GameDataWriter::Bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

void GameDataWriter::Align(unsigned boundary)
{
    // At offset 13 a boundary of 4 adds three zeros. The boundary must not be 0.
    while (m_bytes.size() % boundary)
        U8(0);
}

void GameDataWriter::PatchU32(uint32_t at, uint32_t value)
{
    if (at + 4 > m_bytes.size())
        throw ToolError("patch outside the written bytes");
    for (int i = 0; i < 4; ++i)
        m_bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GameDataWriter::ReadU32(uint32_t at) const
{
    if (at + 4 > m_bytes.size())
        throw ToolError("read outside the written bytes");
    uint32_t v;
    std::memcpy(&v, m_bytes.data() + at, 4);
    return v;
}

uint32_t GameDataWriter::StringIndex(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        throw ToolError("a text of the game data cannot hold a zero byte");
    // The new number is the current length of m_strings, so map and list must grow together; a
    // known text keeps its old number.
    auto [it, added] = m_stringIndex.emplace(std::string(text), static_cast<uint32_t>(m_strings.size()));
    if (added) {
        // An earlier pass may still add texts here. In the final pass the table is already laid
        // out, so a new text would have no entry to point to.
        if (m_final && m_stringTableWritten)
            throw ToolError("text \"" + std::string(text) + "\" first used after the string table was written");
        m_strings.emplace_back(text);
    }
    return it->second;
}

void GameDataWriter::TextRef(std::string_view text)
{
    // The label marks the length word, so 4 is added to reach the characters: length word at 2000,
    // reference 2004.
    OffsetOf("string." + std::to_string(StringIndex(text)), 4);
}

void GameDataWriter::TextRefOrNone(const std::string* text)
{
    if (text)
        TextRef(*text);
    else
        U32(0);
}

void GameDataWriter::Define(const std::string& label)
{
    if (!m_labels.emplace(label, Offset()).second)
        throw ToolError("offset '" + label + "' defined twice");
}

void GameDataWriter::OffsetOf(const std::string& label, int32_t addend)
{
    // Recorded before the placeholder is written, while Offset() is still the placeholder's own
    // position.
    m_fixups.push_back(Fixup{Offset(), label, addend});
    U32(0);
}

void GameDataWriter::BeginPass(bool final)
{
    m_final = final;
    m_bytes.clear();
    m_labels.clear();
    m_fixups.clear();
    m_stringTableWritten = false;
}

void GameDataWriter::WriteStringTable()
{
    // Everything after this chunk must use texts the first pass already collected.
    m_stringTableWritten = true;
    U32(static_cast<uint32_t>(m_strings.size()));
    for (size_t i = 0; i < m_strings.size(); ++i)
        OffsetOf("string." + std::to_string(i));
    for (size_t i = 0; i < m_strings.size(); ++i) {
        Align(4); // keeps every length word aligned for readers that load it directly
        Define("string." + std::to_string(i));
        U32(static_cast<uint32_t>(m_strings[i].size()));
        Bytes(m_strings[i].data(), m_strings[i].size());
        U8(0);
    }
}

std::vector<uint8_t> GameDataWriter::Finish()
{
    for (const Fixup& fixup : m_fixups) {
        auto it = m_labels.find(fixup.label);
        if (it == m_labels.end()) {
            if (fixup.label.rfind("string.", 0) == 0)
                throw ToolError("texts are referenced but no STRG chunk is written");
            throw ToolError("nothing in the file defines '" + fixup.label + "'");
        }
        // Unsigned addition wraps, so a negative addend still moves the offset back.
        PatchU32(fixup.at, it->second + static_cast<uint32_t>(fixup.addend));
    }
    // The bytes are moved out, so BeginPass must come before any further writing.
    return std::move(m_bytes);
}

} // namespace tools
