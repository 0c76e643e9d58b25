/*
 * Writes the page entries (TPAG) and the texture pages with their image bytes (TXTR). Both chunks
 * start with a count and an offset table whose labels are defined further on.
 * TexturePageEntryLabel is the shared name by which other chunks, such as the sprites, point at an
 * entry.
 */
#include "TexturePagesChunk.h"

#include "Program.h"

#include <fstream>
#include <iterator>

namespace tools {

TexturePage TexturePage::FromFile(const std::filesystem::path& path, uint32_t flags)
{
    // Binary mode keeps the image bytes free of newline translation.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw ToolError("cannot read " + path.string());
    TexturePage page;
    page.blob.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    page.flags = flags;
    return page;
}

TexturePageEntrySpec TexturePageEntrySpec::Whole(int16_t page, int16_t x, int16_t y, int16_t width, int16_t height)
{
    TexturePageEntrySpec e;
    e.x = x;
    e.y = y;
    // With source, target and bounding sizes equal and the target position left at 0, nothing
    // counts as trimmed.
    e.width = e.targetWidth = e.boundingWidth = width;
    e.height = e.targetHeight = e.boundingHeight = height;
    e.page = page;
    return e;
}

std::string TexturePageEntryLabel(size_t index)
{
    return "TPAG.entry." + std::to_string(index);
}

void TexturePageEntryChunk::Write(GameDataWriter& out) const
{
    out.U32(static_cast<uint32_t>(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i)
        out.OffsetOf(TexturePageEntryLabel(i));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const TexturePageEntrySpec& e = m_entries[i];
        // An entry is 11 values of 2 bytes, 22 in all, so the next one needs 2 bytes of padding.
        // Aligning before Define makes the label point at the entry and not at the padding.
        out.Align(4);
        out.Define(TexturePageEntryLabel(i));
        for (int16_t v : {e.x, e.y, e.width, e.height, e.targetX, e.targetY, e.targetWidth, e.targetHeight, e.boundingWidth,
                          e.boundingHeight, e.page})
            out.U16(static_cast<uint16_t>(v));
    }
    out.Align(4);
}

void TexturePageChunk::Write(GameDataWriter& out) const
{
    out.U32(static_cast<uint32_t>(m_pages.size()));
    for (size_t i = 0; i < m_pages.size(); ++i)
        out.OffsetOf("TXTR.page." + std::to_string(i));
    for (size_t i = 0; i < m_pages.size(); ++i) {
        out.Define("TXTR.page." + std::to_string(i));
        out.U32(m_pages[i].flags);
        out.U32(m_pages[i].mipCount);
        out.U32(static_cast<uint32_t>(m_pages[i].blob.size()));
        out.OffsetOf("TXTR.data." + std::to_string(i));
    }
    // The image bytes come after the whole set of page records, each blob starting on a 16-byte
    // boundary; its exact size, without padding, is in the record.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        out.Align(16);
        out.Define("TXTR.data." + std::to_string(i));
        out.Bytes(m_pages[i].blob.data(), m_pages[i].blob.size());
    }
    out.Align(4);
}

} // namespace tools
