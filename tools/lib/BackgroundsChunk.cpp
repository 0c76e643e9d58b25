/*
 * Writes the BGND chunk: a count, one offset per background with 0 for an absent one, and then the
 * entries in the same order. Each entry points to its texture page entry through the label that
 * the texture pages chunk shares.
 */
#include "BackgroundsChunk.h"

#include "TexturePagesChunk.h"

namespace tools {

void BackgroundsChunk::Write(GameDataWriter& out) const
{
    const std::string p = "bgnd.";
    out.U32(static_cast<uint32_t>(m_backgrounds.size()));
    for (size_t i = 0; i < m_backgrounds.size(); ++i) {
        if (m_backgrounds[i].present)
            out.OffsetOf(p + std::to_string(i));
        else
            out.U32(0);
    }
    for (size_t i = 0; i < m_backgrounds.size(); ++i) {
        const BackgroundDef& b = m_backgrounds[i];
        if (!b.present)
            continue;
        out.Define(p + std::to_string(i));
        out.TextRef(b.name);
        out.U32(b.transparent);
        out.U32(b.smooth);
        out.U32(b.preload);
        if (b.pageEntry < 0)
            out.U32(0);
        else
            out.OffsetOf(TexturePageEntryLabel(static_cast<size_t>(b.pageEntry)));
        out.I32(b.tilesetVersion);
        for (int w : {b.tileWidth, b.tileHeight, b.borderX, b.borderY, b.columns, b.framesPerTile, b.tileCount, 0})
            out.I32(w);
        // The 64-bit frame time goes out as two words, low half first.
        out.U32(static_cast<uint32_t>(static_cast<uint64_t>(b.frameTime)));
        out.U32(static_cast<uint32_t>(static_cast<uint64_t>(b.frameTime) >> 32));
        if (!b.frames.empty()) {
            for (uint32_t f : b.frames)
                out.U32(f);
        } else {
            // The default table repeats each tile's own number: 2 tiles with 3 frames give 0, 0,
            // 0, 1, 1, 1.
            for (int t = 0; t < b.tileCount; ++t)
                for (int f = 0; f < b.framesPerTile; ++f)
                    out.U32(static_cast<uint32_t>(t));
        }
    }
}

} // namespace tools
