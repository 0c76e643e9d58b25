#pragma once
// The texture table: texture indices handed to the rest of the engine, each naming a device
// texture record with its image size and texel factors.
#include <cstdint>

struct GR_Texture;

struct TextureEntry
{
    GR_Texture* pTexture;
    int16_t width;
    int16_t height;
    float texelWidth;
    float texelHeight;
    uint8_t inUse;
};

extern TextureEntry** g_TextureTable;
extern int32_t g_TextureTableCount;

int TextureAllocEntry();
void TextureTableClear();
int TextureCreateFromMemory(int width, int height, const void* data, uint32_t size);
void FlushAllTextures(bool all);
TextureEntry* TextureGetUsedEntry(int index);
GR_Texture* TextureGet(int index);
void TextureFree(int index);
