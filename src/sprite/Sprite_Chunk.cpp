// SPRT: the sprite table's slots, each entry's head, its kind's data and the version-2 records.
// Nothing in the chunk is trusted: every count, offset and size is checked against the chunk (or,
// for records other chunks hold, the file) before it is used, and a broken entry fails the load.
#include "sprite/Sprite_Main.h"

#include "core/Memory_Manager.h"
#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"
#include "core/Saturating_Convert.h"
#include "gfx/Texture_Pages.h"
#include "gfx/Texture_Table.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Vector_Data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr size_t kHeadSize = 60;
constexpr size_t kNineSliceSize = 40;

int32_t ReadI32(const uint8_t* at)
{
    return int32_t(ReadU32LE(at));
}

float ReadF32(const uint8_t* at)
{
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

} // namespace

void CSprite::ComputeBoundingRadius()
{
    const int32_t corners[4][2] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
    float radius = 0;
    for (const auto& c : corners) {
        const double dx = double(int64_t(c[0]) - xOrigin), dy = double(int64_t(c[1]) - yOrigin);
        radius = std::max(radius, std::ceil(std::sqrt(float(dx * dx + dy * dy))));
    }
    // An origin far outside the sprite can put a corner beyond the int range.
    boundingRadius = SaturatingTruncate<int32_t>(radius);
}

bool CSprite::LoadFromChunk(const ChunkReader& chunk, size_t entry, const char* name, uint64_t& maskBytesLeft)
{
    Clear();
    if (!chunk.Need(entry, kHeadSize, "sprite entry"))
        return false;
    const uint8_t* head = chunk.base + entry;
    auto word = [&](size_t offset) { return ReadI32(head + offset); };
    width = word(4);
    height = word(8);
    if (width < 0 || height < 0)
        return chunk.Fail(entry, "sprite size %d x %d is negative", width, height);
    bbox[0] = float(word(12)); // stored left, right, bottom, top
    bbox[2] = float(word(16));
    bbox[3] = float(word(20));
    bbox[1] = float(word(24));
    transparent = word(28) != 0;
    smooth = word(32) != 0;
    preload = word(36) != 0;
    bboxMode = word(40);
    precise = word(44) == 1;
    rotatedRect = word(44) == 2;
    xOrigin = word(48);
    yOrigin = word(52);
    frameCount = word(56);

    const bool extended = frameCount == -1;
    const bool version2 = g_IsVersion2Data;
    size_t at = entry + kHeadSize;
    int32_t version = 0;
    uint32_t sequenceOffset = 0, nineSliceOffset = 0;
    if (extended) {
        size_t fields = 2 + (version2 ? 2 : 0);
        if (!chunk.Need(at, 4 * fields, "sprite entry version fields"))
            return false;
        version = ReadI32(chunk.base + at);
        if (version2 && version >= 2)
            ++fields;
        if (version2 && version >= 3)
            ++fields;
        if (!chunk.Need(at, 4 * fields, "sprite entry version fields"))
            return false;
        kind = ReadI32(chunk.base + at + 4);
        if (version2) {
            playbackSpeed = ReadF32(chunk.base + at + 8);
            playbackSpeedUnit = ReadI32(chunk.base + at + 12);
            if (version >= 2)
                sequenceOffset = uint32_t(ReadI32(chunk.base + at + 16));
            if (version >= 3)
                nineSliceOffset = uint32_t(ReadI32(chunk.base + at + 20));
        }
        at += 4 * fields;
        frameCount = 0;
    } else if (frameCount < 0) {
        return chunk.Fail(entry + 56, "sprite frame count %d is negative", frameCount);
    }

    if (kind == SPRITE_KIND_BITMAP) {
        uint32_t word32 = 0;
        if (version2 && (extended || frameCount == 0)) {
            if (!chunk.Word(at, word32, "sprite frame count"))
                return false;
            frameCount = int32_t(word32);
            at += 4;
        }
        if (frameCount < 0)
            return chunk.Fail(at - 4, "sprite frame count %d is negative", frameCount);
        if (size_t(frameCount) > (chunk.End() - at) / 4)
            return chunk.Fail(at, "sprite frame count %d runs past the end of the chunk at %zu", frameCount, chunk.End());
        if (frameCount > 0) {
            frames = static_cast<TexturePageEntry**>(MM_ALLOC(sizeof(TexturePageEntry*) * size_t(frameCount), true));
            ownsFrameArray = true;
            for (int32_t i = 0; i < frameCount; ++i) {
                const uint32_t offset = uint32_t(ReadI32(chunk.base + at + 4 * size_t(i)));
                frames[i] = TexturePageEntryAt(chunk.base, chunk.fileSize, offset);
                if (offset != 0 && frames[i] == nullptr)
                    return chunk.Fail(at + 4 * size_t(i), "sprite frame %d names page entry %u outside the file", i, offset);
            }
        }
        at += 4 * size_t(frameCount);
        if (!chunk.Word(at, word32, "sprite mask count"))
            return false;
        const int32_t masks = int32_t(word32);
        if (masks < 0)
            return chunk.Fail(at, "sprite mask count %d is negative", masks);
        // One mask per frame at most: the count is checked on its own, since a sprite of no
        // width or height has masks of no bytes and the size check below lets any count through.
        if (masks > frameCount)
            return chunk.Fail(at, "sprite mask count %d is more than its %d frames", masks, frameCount);
        at += 4;
        fileMaskCount = masks;
        if (masks >= 1) {
            // Width and height are not negative here, so a row is at most 2^28 bytes and a mask
            // below 2^59; the masks together may pass 64 bits, so their count is held against
            // what the chunk has room for rather than multiplied out.
            const uint64_t maskBytes = (uint64_t(width) + 7) / 8 * uint64_t(height);
            if (maskBytes > 0 && uint64_t(masks) > uint64_t(chunk.End() - at) / maskBytes)
                return chunk.Fail(at, "%d sprite masks of %llu bytes run past the end of the chunk at %zu", masks,
                                  static_cast<unsigned long long>(maskBytes), chunk.End());
            separateMasks = masks == frameCount;
            fileMasks = chunk.base + at;
        }
        ComputeBoundingRadius();
    } else if (kind == SPRITE_KIND_SKELETON) {
        frameCount = SKELETON_FRAME_COUNT;
        if (!Skeleton_LoadPayload(this, chunk, at, name))
            return false;
    } else if (kind == SPRITE_KIND_VECTOR) {
        vectorFromData = true;
        uint32_t vectorVersion = 0;
        if (!chunk.Word(at, vectorVersion, "sprite vector data version"))
            return false;
        at += 4;
        uint32_t entryCount = 0;
        const uint8_t* offsets = nullptr;
        if (vectorVersion >= 8) {
            if (!chunk.WordTable(at, entryCount, offsets, "sprite vector page entries"))
                return false;
            at += 4 + 4 * size_t(entryCount);
        }
        std::string decoderError, maskError;
        if (!LoadVectorData(chunk.base + at, chunk.End() - at, xOrigin, yOrigin, &decoderError, &maskError, &maskBytesLeft)) {
            const std::string shown = GameData_ShownName(name);
            if (!decoderError.empty())
                return chunk.Fail(at, "sprite %s: vector image: %s", shown.c_str(), decoderError.c_str());
            if (!maskError.empty())
                return chunk.Fail(at, "sprite %s: vector %s", shown.c_str(), maskError.c_str());
            return chunk.Fail(at, "sprite %s: vector data does not fit its entry", shown.c_str());
        }
        vectorShapes->pageEntryCount = int32_t(entryCount);
        if (entryCount > 0) {
            // Frames without an entry of their own have none.
            const size_t slots = std::max(size_t(entryCount), size_t(frameCount));
            frames = static_cast<TexturePageEntry**>(MM_ALLOC(sizeof(TexturePageEntry*) * slots, true));
            ownsFrameArray = true;
            for (uint32_t i = 0; i < entryCount; ++i) {
                const uint32_t offset = uint32_t(ReadI32(offsets + 4 * size_t(i)));
                frames[i] = TexturePageEntryAt(chunk.base, chunk.fileSize, offset);
                if (offset != 0 && frames[i] == nullptr)
                    return chunk.Fail(at, "sprite vector page entry %u names %u outside the file", i, offset);
            }
        }
    }

    if (!version2)
        return true;
    if (sequenceOffset != 0) {
        if (sequenceOffset >= chunk.fileSize || chunk.fileSize - sequenceOffset < 4)
            return chunk.Fail(entry, "sprite sequence record at %u lies outside the file", sequenceOffset);
        if (g_SpriteSequenceHooks.read) {
            bool originRead = false;
            float x = 0.0f, y = 0.0f;
            sequence = g_SpriteSequenceHooks.read(chunk, sequenceOffset + 4, &originRead, &x, &y);
            // The record's integers reach us as floats: one near the top of the range rounds
            // to 2^31, which no int holds.
            if (originRead) {
                xOrigin = SaturatingTruncate<int32_t>(x);
                yOrigin = SaturatingTruncate<int32_t>(y);
            }
        }
    }
    if (nineSliceOffset != 0) {
        if (nineSliceOffset >= chunk.fileSize || chunk.fileSize - nineSliceOffset < kNineSliceSize)
            return chunk.Fail(entry, "sprite nine-slice record at %u lies outside the file", nineSliceOffset);
        const uint8_t* record = chunk.base + nineSliceOffset;
        auto* data = new CNineSliceData();
        data->m_left = ReadI32(record);
        data->m_top = ReadI32(record + 4);
        data->m_right = ReadI32(record + 8);
        data->m_bottom = ReadI32(record + 12);
        data->m_enabled = ReadI32(record + 16) != 0;
        for (int i = 0; i < NINESLICE_MODE_COUNT; ++i)
            data->m_tileModes[i] = ReadI32(record + 20 + 4 * size_t(i));
        SetNineSlice(data);
    }
    return true;
}

bool Sprite_Load(const ChunkReader& chunk)
{
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "sprite slots"))
        return false;
    Sprite_SizeTable(int32_t(count));
    uint64_t maskBytesLeft = kVectorMaskBytesLimit;
    for (uint32_t i = 0; i < count; ++i) {
        chunk.record = size_t(offsets - chunk.base) + 4 * size_t(i);
        const uint32_t entry = uint32_t(ReadI32(offsets + 4 * size_t(i)));
        if (entry == 0)
            continue;
        const char* stored = nullptr;
        if (!chunk.Need(entry, kHeadSize, "sprite entry"))
            return false;
        chunk.record = entry;
        if (!chunk.Text(uint32_t(ReadI32(chunk.base + entry)), stored, "sprite name"))
            return false;
        // The name is taken as the file stores it before the entry is read: a skeleton's payload is
        // de-scrambled where it lies in the image, and a name whose text lies inside it would change
        // there and could lose its end.
        const std::string copy = stored != nullptr ? stored : "";
        const char* name = stored != nullptr ? copy.c_str() : nullptr;
        // The table holds the sprite while it loads: a failed load may unwind past this frame.
        auto* sprite = new CSprite();
        Sprite_SetSlot(int32_t(i), sprite, nullptr);
        if (!sprite->LoadFromChunk(chunk, entry, name, maskBytesLeft))
            return false;
        Sprite_SetSlot(int32_t(i), sprite, name);
    }
    return true;
}
