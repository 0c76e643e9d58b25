/*
 * Reads the texture page, page entry, texture group and embedded image chunks and ties them to
 * textures. TexturePageEntriesRecord only remembers the entry table; TexturePagesLoad then creates
 * the textures and replaces page numbers by texture indices, in the entries and in the groups
 * loaded so far. The entries must therefore be recorded before the pages are loaded, and groups
 * loaded afterwards need their own TextureGroupsResolvePages. Names, entries and most group lists
 * point into the file image, which has to stay in memory as long as they are used and be writable
 * for the entries.
 */
#include "gfx/Texture_Pages.h"

#include "core/Memory_Manager.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Graphics_Hooks.h"
#include "vm/RuntimeError.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "core/Console.h"

#include <cstring>

// Maps a page number of the file to a texture index; a page that got no texture holds -1.
TexturePageMap g_TexturePageTextures = {nullptr, 0};
TextureGroup* g_TextureGroups = nullptr;
int32_t g_TextureGroupCount = 0;
EmbeddedImage* g_EmbeddedImages = nullptr;
int32_t g_EmbeddedImageCount = 0;

namespace {

constexpr size_t kPageEntrySize = 22;

// The remembered TPAG chunk: its count and offset table, checked to lie inside the image.
struct
{
    uint8_t* base;
    size_t fileSize;
    const uint8_t* offsets;
    uint32_t count;
} g_PageEntries = {nullptr, 0, nullptr, 0};

// Assembles the value low byte first, so it works at odd addresses and on hosts of either byte
// order.
uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Compares the offset first and then subtracts, so nothing can wrap: in a file of 100 bytes,
// offset 90 leaves 10, and a length of 20 is refused.
bool Holds(size_t fileSize, uint64_t offset, uint64_t length)
{
    return offset <= fileSize && length <= fileSize - offset;
}

// The count at the payload's start and the table of count words after it, inside the payload.
bool WordTable(const TextureChunk& chunk, size_t at, uint32_t& count, const uint8_t*& words)
{
    const size_t end = chunk.start + chunk.size;
    // The order matters: once at is known not to pass end, end - at cannot wrap.
    if (at < chunk.start || at > end || end - at < 4 || end > chunk.fileSize)
        return false;
    count = ReadU32(chunk.base + at);
    // The product is taken in 64 bits, since a damaged count could wrap it to a small number. With
    // 12 bytes from at, a count of 2 just fits.
    if (static_cast<uint64_t>(count) * 4 > end - at - 4)
        return false;
    words = chunk.base + at + 4;
    return true;
}

// A list anywhere in the file: a count and that many words.
bool FileList(const TextureChunk& chunk, uint32_t offset, uint32_t& count, const uint8_t*& words)
{
    if (!Holds(chunk.fileSize, offset, 4))
        return false;
    count = ReadU32(chunk.base + offset);
    if (!Holds(chunk.fileSize, static_cast<uint64_t>(offset) + 4, static_cast<uint64_t>(count) * 4))
        return false;
    words = chunk.base + offset + 4;
    return true;
}

// A zero-terminated text at a file offset: null for offset 0; false when it does not end inside.
bool Text(const TextureChunk& chunk, uint32_t offset, const char*& out)
{
    out = nullptr;
    if (offset == 0)
        return true;
    // Finding the zero byte first lets later string calls run on the text without leaving the
    // image.
    if (offset >= chunk.fileSize || std::memchr(chunk.base + offset, 0, chunk.fileSize - offset) == nullptr)
        return false;
    out = reinterpret_cast<const char*>(chunk.base + offset);
    return true;
}

// Only the page lists and the array were allocated; the names and other lists point into the file
// image. Also used on a half-built array, where groups not yet reached hold null from the zeroed
// allocation.
void FreeGroups()
{
    for (int32_t i = 0; i < g_TextureGroupCount; ++i)
        MM_FREE(g_TextureGroups[i].pages);
    MM_FREE(g_TextureGroups);
    g_TextureGroups = nullptr;
    g_TextureGroupCount = 0;
}

// Names and entries lie in the file image, so freeing the array is enough.
void FreeImages()
{
    MM_FREE(g_EmbeddedImages);
    g_EmbeddedImages = nullptr;
    g_EmbeddedImageCount = 0;
}

// Replaces the page number in bytes 20 and 21 of the recorded entries with a texture index, low
// byte first: if page 5 became texture 274, bytes 05 00 turn into 12 01. It must run once per
// image, because a second pass would take the indices for page numbers.
void RewritePageEntries()
{
    for (uint32_t i = 0; i < g_PageEntries.count; ++i) {
        const uint32_t offset = ReadU32(g_PageEntries.offsets + 4 * static_cast<size_t>(i));
        if (!Holds(g_PageEntries.fileSize, offset, kPageEntrySize))
            continue;
        uint8_t* field = g_PageEntries.base + offset + 20;
        const int16_t page = static_cast<int16_t>(static_cast<uint16_t>(field[0] | (field[1] << 8)));
        // An entry naming an unknown page is logged and keeps its old number.
        if (page < 0 || page >= g_TexturePageTextures.length) {
            g_pDebugConsole->Printf("what!!!!\n");
            continue;
        }
        // A page without a texture has -1 in the map, which is stored as 0xFFFF.
        const uint16_t texture = static_cast<uint16_t>(g_TexturePageTextures.indices[page]);
        field[0] = static_cast<uint8_t>(texture);
        field[1] = static_cast<uint8_t>(texture >> 8);
    }
}

} // namespace

// Returns a pointer into the image itself, not a copy, so changes made by RewritePageEntries show
// through it. Offset 0, odd offsets and entries running past the end give null.
TexturePageEntry* TexturePageEntryAt(uint8_t* base, size_t fileSize, uint32_t offset)
{
    if (offset == 0 || (offset & 1) != 0 || !Holds(fileSize, offset, kPageEntrySize))
        return nullptr;
    return reinterpret_cast<TexturePageEntry*>(base + offset);
}

bool TexturePageEntriesRecord(const TextureChunk& chunk)
{
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!WordTable(chunk, chunk.start, count, offsets))
        return false;
    // TXTR rewrites byte 20 of every entry: each one must lie inside the image.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(offsets + 4 * static_cast<size_t>(i));
        if (offset != 0 && !Holds(chunk.fileSize, offset, kPageEntrySize))
            return false;
    }
    // Stored only after the whole list has passed, so RewritePageEntries works from a checked
    // table.
    g_PageEntries = {chunk.base, chunk.fileSize, offsets, count};
    return true;
}

// A damaged page makes the result false but does not stop the loop, so the remaining pages still
// get their textures and the entries are still rewritten.
bool TexturePagesLoad(const TextureChunk& chunk)
{
    MM_FREE(g_TexturePageTextures.indices);
    g_TexturePageTextures = {nullptr, 0};
    uint32_t count = 0;
    const uint8_t* records = nullptr;
    if (!WordTable(chunk, chunk.start, count, records))
        return false;
    bool ok = true;
    if (count > 0) {
        g_TexturePageTextures.indices = static_cast<int32_t*>(MM_ALLOC(sizeof(int32_t) * count, false));
        if (g_TexturePageTextures.indices == nullptr)
            return false;
        g_TexturePageTextures.length = static_cast<int32_t>(count);
        for (uint32_t i = 0; i < count; ++i) {
            // Set before the checks, so that a skipped page has a defined value.
            g_TexturePageTextures.indices[i] = -1;
            const uint32_t record = ReadU32(records + 4 * static_cast<size_t>(i));
            if (!Holds(chunk.fileSize, record, 16)) {
                ok = false;
                continue;
            }
            const uint8_t* words = chunk.base + record;
            const uint32_t flags = ReadU32(words);
            const uint32_t mips = ReadU32(words + 4);
            const uint32_t size = ReadU32(words + 8);
            const uint32_t data = ReadU32(words + 12);
            // A page without data in the file, or whose data runs past it, gets no texture.
            if (data == 0 || !Holds(chunk.fileSize, data, size)) {
                ok = false;
                continue;
            }
            const int index = TextureCreateFromPage(chunk.base + data, size, (flags & 1) != 0);
            g_TexturePageTextures.indices[i] = index;
            GR_Texture* texture = TextureGet(index);
            if (mips != 0 && texture != nullptr) {
                texture->flags |= TEX_MIPS_WANTED;
                texture->mipLimit = static_cast<int32_t>(mips);
            }
        }
    }
    // Both calls read the finished page map, so they have to follow the loop.
    RewritePageEntries();
    TextureGroupsResolvePages();
    return ok;
}

bool TextureGroupsLoad(const TextureChunk& chunk)
{
    // The old groups go first, so a failed load leaves an empty list, not a stale one.
    FreeGroups();
    const size_t end = chunk.start + chunk.size;
    if (chunk.size < 4 || end > chunk.fileSize)
        return false;
    const int32_t version = static_cast<int32_t>(ReadU32(chunk.base + chunk.start));
    if (version > 1)
        return false;
    uint32_t count = 0;
    const uint8_t* records = nullptr;
    if (!WordTable(chunk, chunk.start + 4, count, records))
        return false;
    if (count == 0)
        return true;
    TextureGroup* groups = static_cast<TextureGroup*>(MM_ALLOC(sizeof(TextureGroup) * count, true));
    if (groups == nullptr)
        return false;
    // Published before being filled, so that FreeGroups can release the page lists already made if
    // a later record is damaged.
    g_TextureGroups = groups;
    g_TextureGroupCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        TextureGroup& group = groups[i];
        const uint32_t record = ReadU32(records + 4 * static_cast<size_t>(i));
        uint32_t counts[5] = {};
        const uint8_t* lists[5] = {};
        // A record is six words, 24 bytes: the name, then the offsets of the page, sprite,
        // skeleton, font and tileset lists. The range check comes first because the reads after it
        // depend on it.
        bool ok = Holds(chunk.fileSize, record, 24) && Text(chunk, ReadU32(chunk.base + record), group.name);
        for (int l = 0; ok && l < 5; ++l)
            ok = FileList(chunk, ReadU32(chunk.base + record + 4 + 4 * l), counts[l], lists[l]);
        if (!ok || counts[0] > 0x7FFFFFFF) {
            FreeGroups();
            return false;
        }
        // The total covers the file's pages and the atlas pages of the group's skeletons: 3 file
        // pages and skeletons with 2 and 0 atlas pages give 5.
        uint64_t pages = counts[0];
        for (uint32_t s = 0; s < counts[2]; ++s) {
            const int atlas = g_GraphicsHooks.skeletonAtlasPageCount(static_cast<int>(ReadU32(lists[2] + 4 * static_cast<size_t>(s))));
            pages += atlas > 0 ? static_cast<uint64_t>(atlas) : 0;
        }
        if (pages > 0x7FFFFFFF) {
            FreeGroups();
            return false;
        }
        group.pageCount = static_cast<int32_t>(pages);
        // Marks how many leading entries of pages are page numbers from the file; those after them
        // are texture indices already.
        group.filePageCount = static_cast<int32_t>(counts[0]);
        group.spriteCount = static_cast<int32_t>(counts[1]);
        group.skeletonCount = static_cast<int32_t>(counts[2]);
        group.fontCount = static_cast<int32_t>(counts[3]);
        group.tilesetCount = static_cast<int32_t>(counts[4]);
        group.sprites = lists[1];
        group.skeletons = lists[2];
        group.fonts = lists[3];
        group.tilesets = lists[4];
        if (pages == 0)
            continue;
        group.pages = static_cast<int32_t*>(MM_ALLOC(sizeof(int32_t) * pages, false));
        if (group.pages == nullptr) {
            FreeGroups();
            return false;
        }
        size_t n = 0;
        for (uint32_t p = 0; p < counts[0]; ++p)
            group.pages[n++] = static_cast<int32_t>(ReadU32(lists[0] + 4 * static_cast<size_t>(p)));
        for (uint32_t s = 0; s < counts[2]; ++s) {
            const int sprite = static_cast<int>(ReadU32(lists[2] + 4 * static_cast<size_t>(s)));
            const int atlas = g_GraphicsHooks.skeletonAtlasPageCount(sprite);
            // The bound on n keeps the list from overflowing should the hook report more atlas
            // pages than it did during counting.
            for (int a = 0; a < atlas && n < pages; ++a)
                group.pages[n++] = g_GraphicsHooks.skeletonAtlasTexture(sprite, a);
        }
    }
    return true;
}

// Turns the file page numbers into texture indices in place. Run it once per loaded group list,
// since a second pass would look the indices up as page numbers. Atlas textures after
// filePageCount are not touched, and numbers outside the map stay as they are.
void TextureGroupsResolvePages()
{
    for (int32_t g = 0; g < g_TextureGroupCount; ++g) {
        TextureGroup& group = g_TextureGroups[g];
        for (int32_t p = 0; p < group.filePageCount; ++p) {
            const int32_t page = group.pages[p];
            if (page >= 0 && page < g_TexturePageTextures.length)
                group.pages[p] = g_TexturePageTextures.indices[page];
        }
    }
}

bool EmbeddedImagesLoad(const TextureChunk& chunk)
{
    FreeImages();
    const size_t end = chunk.start + chunk.size;
    if (chunk.size < 4 || end > chunk.fileSize || ReadU32(chunk.base + chunk.start) != 1)
        return false;
    if (chunk.size < 8)
        return false;
    const uint32_t count = ReadU32(chunk.base + chunk.start + 4);
    // Each image takes 8 bytes, a name offset and an entry offset, after the version and count. A
    // payload of 24 bytes leaves 16 and so holds at most 2.
    if (static_cast<uint64_t>(count) * 8 > chunk.size - 8)
        return false;
    if (count == 0)
        return true;
    EmbeddedImage* images = static_cast<EmbeddedImage*>(MM_ALLOC(sizeof(EmbeddedImage) * count, true));
    if (images == nullptr)
        return false;
    const uint8_t* pairs = chunk.base + chunk.start + 8;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t name = ReadU32(pairs + 8 * static_cast<size_t>(i));
        const uint32_t entry = ReadU32(pairs + 8 * static_cast<size_t>(i) + 4);
        // Entry offset 0 is allowed and gives an image without an entry; any other offset must
        // lead to a valid one. The array is still local here, so one bad pair discards it and the
        // global list stays empty.
        if (!Text(chunk, name, images[i].name) || (entry != 0 && TexturePageEntryAt(chunk.base, chunk.fileSize, entry) == nullptr)) {
            MM_FREE(images);
            return false;
        }
        images[i].entry = TexturePageEntryAt(chunk.base, chunk.fileSize, entry);
    }
    g_EmbeddedImages = images;
    g_EmbeddedImageCount = static_cast<int32_t>(count);
    return true;
}

TextureGroup* TextureGroupFind(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < g_TextureGroupCount; ++i)
        if (g_TextureGroups[i].name != nullptr && std::strcmp(g_TextureGroups[i].name, name) == 0)
            return &g_TextureGroups[i];
    return nullptr;
}

// Compares texture indices, so the groups must have been resolved first. Pages without a texture
// hold -1, which is why LogTexture turns that index away before asking.
TextureGroup* TextureGroupOfTexture(int index)
{
    for (int32_t i = 0; i < g_TextureGroupCount; ++i)
        for (int32_t p = 0; p < g_TextureGroups[i].pageCount; ++p)
            if (g_TextureGroups[i].pages[p] == index)
                return &g_TextureGroups[i];
    return nullptr;
}

// Returns the first match in file order. With contains set, a part of the name is enough, and an
// empty text then matches the first image that has a name.
EmbeddedImage* EmbeddedImageFind(const char* text, bool contains)
{
    if (text == nullptr)
        return nullptr;
    for (int32_t i = 0; i < g_EmbeddedImageCount; ++i) {
        const char* name = g_EmbeddedImages[i].name;
        if (name != nullptr && (contains ? std::strstr(name, text) != nullptr : std::strcmp(name, text) == 0))
            return &g_EmbeddedImages[i];
    }
    return nullptr;
}

// Also forgets the entry table, whose pointers lead into the file image. The textures themselves
// are not released here.
void TexturePages_Free()
{
    MM_FREE(g_TexturePageTextures.indices);
    g_TexturePageTextures = {nullptr, 0};
    g_PageEntries = {nullptr, 0, nullptr, 0};
    FreeGroups();
    FreeImages();
}
