#pragma once
// TPAG and TXTR chunks: texture pages (image blobs, usually PNG files) and the page entries that
// place images on them. The builder's chunk order puts TPAG before TXTR, as the runner needs.
#include "GameDataWriter.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tools {

struct TexturePage
{
    std::vector<uint8_t> blob; // "RAW ", PNG, "fioq" or "2zoq" bytes
    uint32_t flags = 0;        // bit 0: the page may be scaled down
    uint32_t mipCount = 0;

    // A page whose blob is the file's bytes (ToolError when it cannot be read).
    static TexturePage FromFile(const std::filesystem::path& path, uint32_t flags = 0);
};

struct TexturePageEntrySpec
{
    int16_t x = 0, y = 0, width = 0, height = 0;             // source rectangle on the page
    int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0; // inside the frame
    int16_t boundingWidth = 0, boundingHeight = 0;           // the whole frame
    int16_t page = 0;                                        // TXTR page number

    // An untrimmed image: the whole frame is stored at (x, y) on the page.
    static TexturePageEntrySpec Whole(int16_t page, int16_t x, int16_t y, int16_t width, int16_t height);
};

class TexturePageEntryChunk : public ChunkWriter
{
public:
    explicit TexturePageEntryChunk(std::vector<TexturePageEntrySpec> entries) : m_entries(std::move(entries)) {}
    std::string Tag() const override { return "TPAG"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<TexturePageEntrySpec> m_entries;
};

class TexturePageChunk : public ChunkWriter
{
public:
    explicit TexturePageChunk(std::vector<TexturePage> pages) : m_pages(std::move(pages)) {}
    std::string Tag() const override { return "TXTR"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<TexturePage> m_pages;
};

// The label of page entry i's file offset (for chunks that refer to entries, such as EMBI).
std::string TexturePageEntryLabel(size_t index);

} // namespace tools
