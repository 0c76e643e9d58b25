// Loading skeleton sprites from sprite entries and from ".json" files, their page textures and
// their release.
#include "sprite/Skeleton_Sprite.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "gfx/Image_Decode.h"
#include "gfx/Texture_Table.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Runtime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The page images of game data waiting for the create-texture callback, in atlas order. Empty
// while pages are read from files.
struct SpinePageQueue
{
    // Four parallel arrays: index i in each describes the same page. The image pointers are
    // borrowed from the caller's payload, so an entry is usable only while that payload is in
    // memory.
    const uint8_t** images = nullptr;
    int32_t* sizes = nullptr;
    int32_t* widths = nullptr;
    int32_t* heights = nullptr;
    int capacity = 0;
    int count = 0;
    int cursor = 0;

    // Grows all four arrays together to exactly n entries and never shrinks them. Loads reset
    // count rather than the arrays, so the storage is reused by later sprites.
    void Reserve(int n)
    {
        if (n <= capacity)
            return;
        images = static_cast<const uint8_t**>(MM_REALLOC(images, sizeof(*images) * size_t(n)));
        sizes = static_cast<int32_t*>(MM_REALLOC(sizes, sizeof(*sizes) * size_t(n)));
        widths = static_cast<int32_t*>(MM_REALLOC(widths, sizeof(*widths) * size_t(n)));
        heights = static_cast<int32_t*>(MM_REALLOC(heights, sizeof(*heights) * size_t(n)));
        capacity = n;
    }
    void Push(const uint8_t* image, int32_t size, int32_t width, int32_t height)
    {
        Reserve(count + 1);
        images[count] = image;
        sizes[count] = size;
        widths[count] = width;
        heights[count] = height;
        ++count;
    }
};

SpinePageQueue s_pageQueue;
bool s_disposingPages = false;

// Takes one of two sources by whether the queue holds anything: queued images for a load from game
// data, otherwise the file hook with the given path. A stale queue would therefore hijack a file
// load, which is why the loaders zero count.
void SpineCreatePageTexture(SkAtlasPage* page, const char* path)
{
    SpinePageQueue& q = s_pageQueue;
    if (q.count > 0) {
        const int i = q.cursor;
        // The size stored with the image replaces the one from the atlas text.
        page->width = q.widths[i];
        page->height = q.heights[i];
        page->texture = TextureCreateFromBlob(q.images[i], uint32_t(q.sizes[i]));
        // More pages than images: the extra pages repeat the last image.
        if (q.cursor < q.count - 1)
            ++q.cursor;
        return;
    }
    // Texture index 0 is a texture like any other, so a page without one holds -1. It keeps the
    // size its atlas text gives, which its regions' texture coordinates are worked out from.
    page->texture = -1;
    if (g_SpriteFiles.read == nullptr)
        return;
    size_t size = 0;
    uint8_t* bytes = g_SpriteFiles.read(path, &size);
    if (bytes == nullptr)
        return;
    int width = 0, height = 0;
    // The decoder takes a 32-bit length, so a larger file is treated as undecodable instead of
    // having its size cut short.
    const uint8_t* pixels = size <= UINT32_MAX ? Texture_ReadPNG(bytes, uint32_t(size), &width, &height, false) : nullptr;
    if (pixels != nullptr && width > 0 && height > 0) {
        page->width = width;
        page->height = height;
        // Four bytes per pixel: a 256 x 128 page passes 131072 bytes.
        page->texture = TextureCreateFromMemory(width, height, pixels, uint32_t(width) * uint32_t(height) * 4);
    }
    // Comes after the texture is made from the pixels, and runs for a failed decode too.
    Texture_FreePNGCache();
    MM_FREE(bytes);
}

void SpineDisposePageTexture(SkAtlasPage* page)
{
    // Textures are freed only while Destroy holds the flag up; an atlas disposed by any other
    // route leaves its textures in the table. The test admits index 0 and skips the -1 of a page
    // without a texture.
    if (s_disposingPages && page->texture >= 0)
        TextureFree(page->texture);
}

char* SpineReadFile(const char* path, int* length)
{
    *length = 0;
    if (g_SpriteFiles.read == nullptr)
        return nullptr;
    size_t size = 0;
    uint8_t* bytes = g_SpriteFiles.read(path, &size);
    // The length is handed back as an int, so a file above INT32_MAX counts as unreadable. Every
    // failure returns null with the length at 0.
    if (bytes == nullptr || size > INT32_MAX) {
        MM_FREE(bytes);
        return nullptr;
    }
    // The text is copied because the two buffers have different allocators: the hook's goes back
    // through MM_FREE, the returned one through SkFree. The extra byte holds a terminator that the
    // length leaves out.
    char* copy = static_cast<char*>(SkAlloc(size + 1));
    if (copy != nullptr) {
        std::memcpy(copy, bytes, size);
        copy[size] = 0;
        *length = int(size);
    }
    MM_FREE(bytes);
    return copy;
}

// The comma expression installs the three callbacks during static initialisation, so no load has
// to register them; the bool exists only to carry it.
const bool s_hostFilled = (g_SkAtlasHost.createPageTexture = SpineCreatePageTexture,
                           g_SkAtlasHost.disposePageTexture = SpineDisposePageTexture,
                           g_SkAtlasHost.readFile = SpineReadFile, true);

} // namespace

void Skeleton_Descramble(uint8_t* bytes, size_t length)
{
    // The game-data builder scrambles with the same key sequence.
    uint32_t key = uint32_t(length) * 2654435761u + 0x5bd1e995u;
    for (size_t i = 0; i < length; ++i) {
        key = key * 1103515245u + 12345u;
        bytes[i] ^= uint8_t(key >> 16);
    }
}

void CSkeletonSprite::LoadFromData(uint8_t* json, int jsonLength, int atlasLength, int imageSize, int pageWidth,
                                   int pageHeight)
{
    Destroy();
    s_pageQueue.count = 0;
    s_pageQueue.cursor = 0;
    // The parts lie end to end: with a jsonLength of 100 and an atlasLength of 40, the atlas text
    // starts at byte 100 and the image at byte 140. Only the two texts are scrambled.
    uint8_t* atlas = json + jsonLength;
    s_pageQueue.Push(atlas + atlasLength, imageSize, pageWidth, pageHeight);
    Skeleton_Descramble(json, size_t(jsonLength));
    Skeleton_Descramble(atlas, size_t(atlasLength));
    // The image must be queued and the atlas text de-scrambled by now, since creating the atlas is
    // what calls for the page textures.
    m_atlas = SkAtlas_Create(reinterpret_cast<const char*>(atlas), size_t(atlasLength), "");
    m_reader = SkJsonReader_Create(m_atlas);
    if (m_reader != nullptr)
        m_data = SkJsonReader_ReadData(m_reader, reinterpret_cast<const char*>(json), size_t(jsonLength));
    // Drops the borrowed image pointers and sends later page requests back to the file branch.
    s_pageQueue.count = 0;
}

void CSkeletonSprite::LoadFromData(uint8_t* json, int jsonLength, int atlasLength, int pageCount)
{
    Destroy();
    s_pageQueue.count = 0;
    s_pageQueue.cursor = 0;
    // Sizes the arrays once; otherwise each Push would reallocate all four.
    s_pageQueue.Reserve(pageCount);
    uint8_t* atlas = json + jsonLength;
    const uint8_t* record = atlas + atlasLength;
    for (int i = 0; i < pageCount; ++i) {
        int32_t w, h, size;
        // Copied bytewise because a record follows text and images of any length and may be
        // unaligned.
        std::memcpy(&w, record, 4);
        std::memcpy(&h, record + 4, 4);
        std::memcpy(&size, record + 8, 4);
        s_pageQueue.Push(record + 12, size, w, h);
        // Steps over the 12-byte head and the image: a 500-byte image puts the next record 512
        // bytes on.
        record += 12 + size_t(size);
    }
    Skeleton_Descramble(json, size_t(jsonLength));
    Skeleton_Descramble(atlas, size_t(atlasLength));
    m_atlas = SkAtlas_Create(reinterpret_cast<const char*>(atlas), size_t(atlasLength), "");
    m_reader = SkJsonReader_Create(m_atlas);
    if (m_reader != nullptr)
        m_data = SkJsonReader_ReadData(m_reader, reinterpret_cast<const char*>(json), size_t(jsonLength));
    s_pageQueue.count = 0;
}

bool CSkeletonSprite::LoadFromFiles(const char* path)
{
    Destroy();
    // The extension starts at the last "."; the directory ends at the separator before it. A
    // path without a separator names its files by the text before the extension.
    const size_t length = std::strlen(path);
    size_t extension = length, nameStart = 0;
    // Scans backwards, so the first "." met is the last one, and a "." in a directory name is
    // never reached. For "sprites/hero.v2.json" the extension is at 15 and the name starts at 8,
    // giving "sprites/" and "hero.v2".
    for (size_t i = length; i-- > 0;) {
        if (path[i] == '/' || path[i] == '\\') {
            nameStart = i + 1;
            break;
        }
        if (path[i] == '.' && extension == length)
            extension = i;
    }
    const std::string directory(path, nameStart);
    const std::string name(path + nameStart, extension - nameStart);
    s_pageQueue.count = 0;
    int atlasLength = 0, jsonLength = 0;
    char* atlasText = SpineReadFile((directory + name + ".atlas").c_str(), &atlasLength);
    char* jsonText = SpineReadFile((directory + name + ".json").c_str(), &jsonLength);
    // Both texts are required; with either missing, the sprite stays empty as Destroy left it.
    if (atlasText != nullptr && jsonText != nullptr) {
        m_atlas = SkAtlas_Create(atlasText, size_t(atlasLength), directory.c_str());
        if (m_atlas != nullptr && m_atlas->regions != nullptr && m_atlas->pages != nullptr) {
            const SkAtlasRegion* region = m_atlas->regions;
            const SkAtlasPage* page = m_atlas->pages;
            g_pDebugConsole->Printf("First region name: %s, x: %d, y: %d\n", region->name.c_str(), region->x, region->y);
            g_pDebugConsole->Printf("First page name: %s, size: %d, %d\n", page->name.c_str(), page->width, page->height);
        }
        m_reader = SkJsonReader_Create(m_atlas);
        if (m_reader != nullptr)
            m_data = SkJsonReader_ReadData(m_reader, jsonText, size_t(jsonLength));
        if (m_data != nullptr)
            g_pDebugConsole->Printf("Default skin name: %s\n",
                                    m_data->defaultSkin != nullptr ? m_data->defaultSkin->name.c_str() : "");
        else
            g_pDebugConsole->Printf("Error: %s\n", m_reader != nullptr ? m_reader->error.c_str() : "");
    }
    SkFree(atlasText);
    SkFree(jsonText);
    // A false result can still leave an atlas and reader behind; IsValid rejects them, and the
    // next load or the destructor releases them.
    return m_data != nullptr;
}

bool CSkeletonSprite::IsValid() const
{
    return m_reader != nullptr && m_data != nullptr && m_atlas != nullptr;
}

// Releases in reverse order of creation: data, reader, then atlas. Each pointer is nulled, so
// repeated calls are harmless, as when a load follows an explicit Destroy.
void CSkeletonSprite::Destroy()
{
    SkSkeletonData_Dispose(m_data);
    m_data = nullptr;
    SkJsonReader_Dispose(m_reader);
    m_reader = nullptr;
    if (m_clipper != nullptr)
        SkClipping_Dispose(m_clipper);
    m_clipper = nullptr;
    if (m_atlas != nullptr) {
        // Raised just around this call so that SpineDisposePageTexture frees the page textures.
        s_disposingPages = true;
        SkAtlas_Dispose(m_atlas);
        s_disposingPages = false;
    }
    m_atlas = nullptr;
    m_premultiplied = false;
}

int CSkeletonSprite::GetAtlasPageCount() const
{
    return m_atlas != nullptr ? SkAtlas_PageCount(m_atlas) : 0;
}

int CSkeletonSprite::GetAtlasTexture(int n) const
{
    if (m_atlas == nullptr || m_atlas->pages == nullptr)
        return -1;
    const SkAtlasPage* page = m_atlas->pages;
    for (int i = 0; i < n && page != nullptr; ++i)
        page = page->next;
    // A page number outside the list falls back to the first page: with three pages, both -1 and 5
    // give page 0's texture. Only a missing atlas or an empty page list gives -1.
    return (n <= 0 || page == nullptr ? m_atlas->pages : page)->texture;
}

int SkeletonSprite_AtlasPageCount(int index)
{
    CSprite* sprite = Sprite_Data(index);
    return sprite != nullptr && sprite->skeleton != nullptr ? sprite->skeleton->GetAtlasPageCount() : 0;
}

int SkeletonSprite_GetAtlasTexture(int index, int page)
{
    CSprite* sprite = Sprite_Data(index);
    // The -1 stands for no sprite or no skeleton, since 0 is a valid texture index.
    return sprite != nullptr && sprite->skeleton != nullptr ? sprite->skeleton->GetAtlasTexture(page) : -1;
}
