/*
 * Builds the SPRT chunk and the binary parts that go into it: packed collision masks, the alpha
 * they are made from, and skeleton payloads. ReadPngAlpha yields one byte per pixel, which
 * PackMask turns into bits; SkeletonPayload yields the bytes a kind 2 sprite carries, and Write
 * copies such parts out as given. Write goes over the sprites three times: for the offsets, for
 * the entries, and for the sequence and nine-slice records. The passes are tied together by
 * labels, so the conditions for naming a label and for defining it have to agree.
 */
#include "SpritesChunk.h"

#include "Program.h"
#include "TexturePagesChunk.h"

#include <png.h>

namespace tools {

// At width 10 a row takes (10 + 7) / 8 = 2 bytes, and pixel x = 9 sets 0x80 >> 1 = 0x40 in the
// second one; the unused bits stay 0. If alpha is shorter than width * height, at() throws.
std::vector<uint8_t> PackMask(int32_t width, int32_t height, const std::vector<uint8_t>& alpha, uint8_t threshold)
{
    const size_t rowBytes = static_cast<size_t>(width + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * static_cast<size_t>(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (alpha.at(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) > threshold)
                packed[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return packed;
}

std::vector<uint8_t> ReadPngAlpha(const std::filesystem::path& path, int32_t* width, int32_t* height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str()))
        throw ToolError("cannot read PNG " + path.string());
    // The format has to be set between the two libpng calls: the second converts what the file
    // holds to this format, and PNG_IMAGE_SIZE computes the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        throw ToolError("cannot decode PNG " + path.string());
    *width = static_cast<int32_t>(image.width);
    *height = static_cast<int32_t>(image.height);
    // Alpha is the fourth byte of a pixel, so pixel 2 comes from byte 4 * 2 + 3 = 11.
    std::vector<uint8_t> alpha(rgba.size() / 4);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = rgba[4 * i + 3];
    return alpha;
}

// The key stream depends on nothing but the length, so a text has to be scrambled whole: doing it
// in pieces gives other bytes. The 32-bit wraparound of the key is part of the sequence.
void ScrambleSkeletonText(uint8_t* bytes, size_t length)
{
    // A running key seeded by the text's length; the runner undoes it the same way.
    uint32_t key = static_cast<uint32_t>(length) * 2654435761u + 0x5bd1e995u;
    for (size_t i = 0; i < length; ++i) {
        key = key * 1103515245u + 12345u;
        bytes[i] ^= static_cast<uint8_t>(key >> 16);
    }
}

std::vector<uint8_t> SkeletonPayload(int32_t subVersion, const std::string& json, const std::string& atlas,
                                     const std::vector<SkeletonPage>& pages)
{
    std::vector<uint8_t> out;
    // Little-endian whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    auto word = [&out](int32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    // Scrambles just the bytes it has appended, so the sizes stay readable. The pointer is taken
    // after the insert, which may move the buffer.
    auto text = [&out](const std::string& t) {
        const size_t at = out.size();
        out.insert(out.end(), t.begin(), t.end());
        ScrambleSkeletonText(out.data() + at, t.size());
    };
    word(subVersion);
    word(0);
    word(static_cast<int32_t>(json.size()));
    word(static_cast<int32_t>(atlas.size()));
    // The older form puts the page's byte count and dimensions before the texts and its image
    // after them. With no pages, the empty default gives three zero words and no image bytes.
    if (subVersion < 2) {
        const SkeletonPage none;
        const SkeletonPage& page = pages.empty() ? none : pages.front();
        word(static_cast<int32_t>(page.image.size()));
        word(page.width);
        word(page.height);
        text(json);
        text(atlas);
        out.insert(out.end(), page.image.begin(), page.image.end());
        return out;
    }
    word(static_cast<int32_t>(pages.size()));
    text(json);
    text(atlas);
    // Here the byte count comes after the dimensions, not before them as in the older form. A
    // reader needs it to find where the next page starts.
    for (const SkeletonPage& page : pages) {
        word(page.width);
        word(page.height);
        word(static_cast<int32_t>(page.image.size()));
        out.insert(out.end(), page.image.begin(), page.image.end());
    }
    return out;
}

namespace {

std::string Label(size_t index, const char* what)
{
    return "SPRT." + std::to_string(index) + "." + what;
}

} // namespace

void SpritesChunk::Write(GameDataWriter& out) const
{
    out.U32(static_cast<uint32_t>(m_sprites.size()));
    for (size_t i = 0; i < m_sprites.size(); ++i) {
        if (m_sprites[i])
            out.OffsetOf(Label(i, "entry"));
        else
            out.U32(0);
    }
    for (size_t i = 0; i < m_sprites.size(); ++i) {
        if (!m_sprites[i])
            continue;
        const SpriteSpec& s = *m_sprites[i];
        out.Define(Label(i, "entry"));
        out.TextRef(s.name);
        // The box goes out as left, right, bottom, top, which is not the order SpriteSpec
        // declares.
        for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop})
            out.I32(v);
        out.I32(s.transparent);
        out.I32(s.smooth);
        out.I32(s.preload);
        out.I32(s.bboxMode);
        out.I32(s.collisionKind);
        out.I32(s.xOrigin);
        out.I32(s.yOrigin);
        const int32_t frames = static_cast<int32_t>(s.frames.size());
        int32_t kind = s.kind;
        // The old layout has no field for the kind, so such a sprite is written as a bitmap
        // whatever its spec says.
        if (s.oldLayout) {
            out.I32(frames);
            kind = 0;
        } else {
            // Stands where the old layout has its frame count; no real count is negative, so it
            // marks the extended layout.
            out.I32(-1);
            out.I32(s.version);
            out.I32(s.kind);
            if (m_version2) {
                out.F32(s.playbackSpeed);
                out.I32(s.playbackSpeedUnit);
                // From this version on the offset word is present even without a record, as 0,
                // because the fields after it are found by position.
                if (s.version >= 2) {
                    if (s.sequence)
                        out.OffsetOf(Label(i, "sequence"));
                    else
                        out.U32(0);
                }
                if (s.version >= 3) {
                    if (s.nineSlice)
                        out.OffsetOf(Label(i, "nineslice"));
                    else
                        out.U32(0);
                }
            }
        }
        if (kind == 1) {
            out.I32(s.vectorVersion);
            // Below version 8 the page entries are left out, and frames has no effect on the
            // sprite.
            if (s.vectorVersion >= 8) {
                out.I32(frames);
                for (int32_t entry : s.frames) {
                    if (entry < 0)
                        out.U32(0);
                    else
                        out.OffsetOf(TexturePageEntryLabel(static_cast<size_t>(entry)));
                }
            }
            out.Bytes(s.vectorPayload.data(), s.vectorPayload.size());
            out.Align(4);
            continue;
        }
        if (kind == 2) {
            out.Bytes(s.skeletonPayload.data(), s.skeletonPayload.size());
            out.Align(4);
            continue;
        }
        if (kind != 0)
            continue;
        // The extended layout has frames only with version-2 data, after a count word.
        const bool writesFrames = s.oldLayout || m_version2;
        if (!s.oldLayout && m_version2)
            out.I32(frames);
        // An extended sprite without version-2 data takes the empty list, so its mask count
        // follows the head directly.
        for (int32_t entry : writesFrames ? s.frames : std::vector<int32_t>{}) {
            if (entry < 0)
                out.U32(0);
            else
                out.OffsetOf(TexturePageEntryLabel(static_cast<size_t>(entry)));
        }
        // The masks follow one another without padding; only the end is aligned. From an aligned
        // start, two masks of 3 bytes take 6 bytes and 2 of padding.
        out.I32(static_cast<int32_t>(s.masks.size()));
        for (const std::vector<uint8_t>& mask : s.masks)
            out.Bytes(mask.data(), mask.size());
        out.Align(4);
    }
    for (size_t i = 0; i < m_sprites.size(); ++i) {
        if (!m_sprites[i])
            continue;
        const SpriteSpec& s = *m_sprites[i];
        // These repeat the conditions under which the entry named the labels. If the two drift
        // apart, an entry refers to a label that is not defined, or a record is written that no
        // entry points to.
        const bool writesSequence = m_version2 && !s.oldLayout && s.version >= 2 && s.sequence;
        const bool writesNineSlice = m_version2 && !s.oldLayout && s.version >= 3 && s.nineSlice;
        if (writesSequence) {
            // A word nothing reads, then the entry.
            out.Define(Label(i, "sequence"));
            out.U32(1);
            // Used only when the spec brings no sequenceEntry; a given one is written with its own
            // speed and origin.
            SequenceDef entry;
            entry.playbackSpeed = s.playbackSpeed;
            entry.playbackSpeedType = s.playbackSpeedUnit;
            entry.xOrigin = s.xOrigin;
            entry.yOrigin = s.yOrigin;
            WriteSequenceEntry(out, s.sequenceEntry ? *s.sequenceEntry : entry, Label(i, "sequence.entry"));
        }
        if (writesNineSlice) {
            const NineSliceSpec& n = *s.nineSlice;
            out.Define(Label(i, "nineslice"));
            for (int32_t v : {n.left, n.top, n.right, n.bottom, static_cast<int32_t>(n.enabled)})
                out.I32(v);
            for (int32_t mode : n.tileModes)
                out.I32(mode);
        }
    }
}

} // namespace tools
