// The skeleton payload of a sprite entry. Its lengths and page records are checked against the
// chunk before any byte is de-scrambled or parsed; broken texts inside it give an invalid
// skeleton, which is reported and kept.
#include "sprite/Skeleton_Sprite.h"

#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Sprite_Class.h"

#include <cstdio>
#include <cstring>

namespace {

void ReportInvalid(const char* name)
{
    // The last-error buffer is both source and destination, so the text is built in a local array
    // first: std::snprintf must not write over its own argument. A long result is cut to 1023
    // characters plus the terminator.
    char text[SKELETON_ERROR_SIZE];
    std::snprintf(text, sizeof text, "Spine Error Detected: %s - %s\n", name != nullptr ? name : "",
                  Skeleton_LastError());
    std::memcpy(Skeleton_LastError(), text, SKELETON_ERROR_SIZE);
    static const char kBar[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
    static_assert(sizeof kBar == 79);
    g_pErrorConsole->Printf("%s%s%s%s%s", kBar, kBar, text, kBar, kBar);
}

// A length word of the payload that must be neither negative nor run past the chunk.
bool Length(const ChunkReader& chunk, size_t at, size_t from, int32_t* out, const char* what)
{
    uint32_t word = 0;
    if (!chunk.Word(at, word, what))
        return false;
    *out = int32_t(word);
    // The word is taken as signed, so 0xFFFFFFFF becomes -1 and is refused here, before the cast
    // to size_t below could turn it into a huge length.
    if (*out < 0)
        return chunk.Fail(at, "%s %d is negative", what, *out);
    if (!chunk.Holds(from, size_t(*out)))
        return chunk.Fail(at, "%s %d runs past the end of the chunk at %zu", what, *out, chunk.End());
    return true;
}

} // namespace

// False means the lengths or records do not fit the chunk. The sprite takes the skeleton before
// the first check, so it holds one on either result.
bool Skeleton_LoadPayload(CSprite* sprite, const ChunkReader& chunk, size_t at, const char* name)
{
    auto* skeleton = new CSkeletonSprite();
    sprite->skeleton = skeleton;
    uint32_t subVersion = 0;
    if (!chunk.Word(at, subVersion, "skeleton sub-version"))
        return false;
    if (subVersion <= 3) {
        const bool onePage = subVersion < 2;
        // The one-page form has two more words, at offsets 20 and 24, ahead of its texts: with at
        // = 100 the JSON starts at 128, otherwise at 120.
        const size_t data = at + (onePage ? 28 : 20);
        if (!chunk.Need(at, data - at, "skeleton payload header"))
            return false;
        int32_t json = 0, atlas = 0, pages = 0;
        // The JSON length must pass first because it places the atlas; || stops at the first
        // failure, so a negative length never enters that sum.
        if (!Length(chunk, at + 8, data, &json, "skeleton JSON length") ||
            !Length(chunk, at + 12, data + size_t(json), &atlas, "skeleton atlas length"))
            return false;
        const size_t images = data + size_t(json) + size_t(atlas);
        if (onePage) {
            int32_t imageSize = 0;
            if (!Length(chunk, at + 16, images, &imageSize, "skeleton page image size"))
                return false;
            skeleton->LoadFromData(chunk.base + data, json, atlas, imageSize, int32_t(ReadU32LE(chunk.base + at + 20)),
                                   int32_t(ReadU32LE(chunk.base + at + 24)));
        } else {
            if (!Length(chunk, at + 16, images, &pages, "skeleton page count"))
                return false;
            size_t record = images;
            for (int32_t i = 0; i < pages; ++i) {
                if (!chunk.Need(record, 12, "skeleton page record"))
                    return false;
                int32_t size = 0;
                if (!Length(chunk, record + 8, record + 12, &size, "skeleton page image size"))
                    return false;
                // A record at 200 with an image size of 50 puts the next one at 262. The walk only
                // checks; LoadFromData gets just the page count.
                record += 12 + size_t(size);
            }
            skeleton->LoadFromData(chunk.base + data, json, atlas, pages);
        }
    }
    // A sub-version above 3 loads nothing and comes straight here.
    if (!skeleton->IsValid())
        ReportInvalid(name);
    return true;
}
