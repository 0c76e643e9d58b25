#pragma once
// The output side of the game-data builder that every chunk writer works through: little-endian
// values, texts referenced through the one string table, and labels for file offsets that are
// only known once a later chunk (or a later part of the same chunk) is written.
#include "Program.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tools {

class ProgramLayout;

class GameDataWriter
{
public:
    explicit GameDataWriter(const ProgramLayout& layout) : m_layout(layout) {}

    // Absolute file offset of the next byte written.
    uint32_t Offset() const { return static_cast<uint32_t>(m_bytes.size()); }

    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void F64(double v);
    void Bytes(const void* data, size_t size);
    void Align(unsigned boundary); // zero bytes up to the next multiple of `boundary`
    void PatchU32(uint32_t at, uint32_t value);
    uint32_t ReadU32(uint32_t at) const;

    // A 4-byte file offset of the text's first character; the text is written once, in the string
    // table chunk.
    void TextRef(std::string_view text);
    // TextRef, or 0 (none) when `text` is null.
    void TextRefOrNone(const std::string* text);
    // The text's number in the string table (what push.s carries).
    uint32_t StringIndex(std::string_view text);

    // Names an offset: Define marks the current one; OffsetOf writes a 4-byte placeholder that
    // becomes the labelled offset plus `addend` once everything is written.
    void Define(const std::string& label);
    void OffsetOf(const std::string& label, int32_t addend = 0);

    const ProgramLayout& Layout() const { return m_layout; }

    // ---- used by the builder ----
    // Drops the bytes and labels and keeps the string table. Only the final pass insists that
    // every text is known before the string table is written.
    void BeginPass(bool final);
    void WriteStringTable();               // the STRG payload
    std::vector<uint8_t> Finish();         // resolves the placeholders and hands the bytes over

private:
    struct Fixup
    {
        uint32_t at;
        std::string label;
        int32_t addend;
    };

    const ProgramLayout& m_layout;
    std::vector<uint8_t> m_bytes;
    std::map<std::string, uint32_t> m_labels;
    std::vector<Fixup> m_fixups;
    std::vector<std::string> m_strings;
    std::unordered_map<std::string, uint32_t> m_stringIndex;
    bool m_final = false;
    bool m_stringTableWritten = false;
};

// One chunk of the file. The builder writes the tag and the size; Write adds the payload. A writer
// may be run twice (the first run collects the texts), so it must write the same thing each time.
class ChunkWriter
{
public:
    virtual ~ChunkWriter() = default;
    virtual std::string Tag() const = 0;
    virtual void Write(GameDataWriter& out) const = 0;
};

// A chunk given as its payload bytes.
class RawChunk : public ChunkWriter
{
public:
    RawChunk(std::string tag, std::vector<uint8_t> payload) : m_tag(std::move(tag)), m_payload(std::move(payload)) {}
    std::string Tag() const override { return m_tag; }
    void Write(GameDataWriter& out) const override { out.Bytes(m_payload.data(), m_payload.size()); }

private:
    std::string m_tag;
    std::vector<uint8_t> m_payload;
};

} // namespace tools
