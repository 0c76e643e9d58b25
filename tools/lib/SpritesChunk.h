#pragma once
// SPRT: the sprite table. Each sprite names its frames by TPAG entry index and carries its
// collision masks packed one bit per pixel; version-2 entries add a playback speed, a sequence
// record and a nine-slice record.
#include "GameDataWriter.h"
#include "SequencesChunk.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct NineSliceSpec
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    int32_t tileModes[5] = {0, 0, 0, 0, 0}; // left, top, right, bottom edges, centre
};

struct SpriteSpec
{
    std::string name;
    int32_t width = 0, height = 0;
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    int32_t collisionKind = 1; // 1 precise, 2 rotated rectangle
    int32_t xOrigin = 0, yOrigin = 0;
    bool oldLayout = false;   // frame count in the head instead of the extended fields
    int32_t version = 3;      // extended layout: 2 adds the sequence offset, 3 the nine-slice offset
    int32_t kind = 0;         // 0 bitmap, 1 vector, 2 skeleton
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedUnit = 0;
    bool sequence = false;    // writes a sequence record (version 2 and later)
    // The record's entry; without one an entry without keys, with the sprite's speed and origin.
    std::optional<SequenceDef> sequenceEntry;
    std::optional<NineSliceSpec> nineSlice; // version 3 and later
    std::vector<int32_t> frames;             // TPAG entry indices; -1 gives a frame without an entry
    std::vector<std::vector<uint8_t>> masks; // packed: rows of ceil(width / 8) bytes, bit 7 first
    // Kind 1: the vector data version, its page entries (TPAG indices, from version 8) and payload.
    int32_t vectorVersion = 8;
    std::vector<uint8_t> vectorPayload;
    // Kind 2: the skeleton payload as written (SkeletonPayload makes one).
    std::vector<uint8_t> skeletonPayload;
};

// One page image of a skeleton payload: its size as recorded and its encoded bytes (PNG).
struct SkeletonPage
{
    int32_t width = 0, height = 0;
    std::vector<uint8_t> image;
};

// The skeleton payload of a sprite entry: sub-versions 0 and 1 carry one page (the first of
// pages), 2 and 3 a page list. The JSON and atlas texts are stored scrambled.
std::vector<uint8_t> SkeletonPayload(int32_t subVersion, const std::string& json, const std::string& atlas,
                                     const std::vector<SkeletonPage>& pages);
// The runner's scrambling of skeleton texts; applying it twice gives the text back.
void ScrambleSkeletonText(uint8_t* bytes, size_t length);

// Packs a mask from one alpha byte per pixel (row by row): a pixel above threshold is solid.
std::vector<uint8_t> PackMask(int32_t width, int32_t height, const std::vector<uint8_t>& alpha, uint8_t threshold = 0);
// The alpha bytes of a PNG file (ToolError when it cannot be read), with its size.
std::vector<uint8_t> ReadPngAlpha(const std::filesystem::path& path, int32_t* width, int32_t* height);

class SpritesChunk : public ChunkWriter
{
public:
    // The empty optional is an empty slot. version2Data says whether the header gives version-2
    // data, which decides the fields the runner reads.
    explicit SpritesChunk(std::vector<std::optional<SpriteSpec>> sprites, bool version2Data = true)
        : m_sprites(std::move(sprites)), m_version2(version2Data)
    {
    }
    std::string Tag() const override { return "SPRT"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<std::optional<SpriteSpec>> m_sprites;
    bool m_version2;
};

} // namespace tools
