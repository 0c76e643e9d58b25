#pragma once
// Texture pages (TXTR), their page entries (TPAG), texture groups (TGIN) and embedded images
// (EMBI) of the game data. The readers take one chunk of the loaded image: every count, offset
// and text is checked against the image before it is read, and a reader that finds its chunk
// damaged answers false.
#include <cstddef>
#include <cstdint>

struct TexturePageEntry;

// One chunk's payload inside the whole game data image (offsets in the file are absolute).
struct TextureChunk
{
    uint8_t* base;
    size_t fileSize;
    size_t start;
    size_t size;
};

// Texture indices by TXTR page number.
struct TexturePageMap
{
    int32_t* indices;
    int32_t length;
};
extern TexturePageMap g_TexturePageTextures;

struct TextureGroup
{
    const char* name;
    int32_t pageCount;
    int32_t spriteCount;
    int32_t skeletonCount;
    int32_t fontCount;
    int32_t tilesetCount;
    int32_t* pages;          // owned: file pages first (page numbers, then texture indices), then atlas textures
    const uint8_t* sprites;  // little-endian 32-bit asset indices in the game data
    const uint8_t* skeletons;
    const uint8_t* fonts;
    const uint8_t* tilesets;
    int32_t filePageCount;   // how many of pages came from the file's page list
};
extern TextureGroup* g_TextureGroups;
extern int32_t g_TextureGroupCount;

struct EmbeddedImage
{
    const char* name;
    TexturePageEntry* entry;
};
extern EmbeddedImage* g_EmbeddedImages;
extern int32_t g_EmbeddedImageCount;

// TPAG: only remembered; its entries are rewritten when TXTR is read.
bool TexturePageEntriesRecord(const TextureChunk& chunk);
bool TexturePagesLoad(const TextureChunk& chunk);
bool TextureGroupsLoad(const TextureChunk& chunk);
bool EmbeddedImagesLoad(const TextureChunk& chunk);
void TextureGroupsResolvePages();
// A page entry at a file offset, or null when it does not lie (2-byte aligned) inside the image.
TexturePageEntry* TexturePageEntryAt(uint8_t* base, size_t fileSize, uint32_t offset);

TextureGroup* TextureGroupFind(const char* name);
TextureGroup* TextureGroupOfTexture(int index);
EmbeddedImage* EmbeddedImageFind(const char* text, bool contains);
// Forgets the page map, the remembered TPAG chunk, the groups and the embedded images.
void TexturePages_Free();
