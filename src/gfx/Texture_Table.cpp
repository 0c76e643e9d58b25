#include "gfx/Texture_Table.h"

#include "gfx/Textures.h"

#include <cstdlib>

TextureEntry** g_TextureTable = nullptr;
int32_t g_TextureTableCount = 0;

int TextureAllocEntry()
{
    for (int i = 0; i < g_TextureTableCount; ++i) {
        if (!g_TextureTable[i]->inUse) {
            *g_TextureTable[i] = TextureEntry{};
            g_TextureTable[i]->inUse = 1;
            return i;
        }
    }
    TextureEntry** grown = static_cast<TextureEntry**>(std::realloc(g_TextureTable, sizeof(TextureEntry*) * (g_TextureTableCount + 1)));
    if (grown == nullptr)
        return -1;
    g_TextureTable = grown;
    g_TextureTable[g_TextureTableCount] = static_cast<TextureEntry*>(std::calloc(1, sizeof(TextureEntry)));
    g_TextureTable[g_TextureTableCount]->inUse = 1;
    return g_TextureTableCount++;
}

void TextureTableClear()
{
    for (int i = 0; i < g_TextureTableCount; ++i)
        std::free(g_TextureTable[i]);
    std::free(g_TextureTable);
    g_TextureTable = nullptr;
    g_TextureTableCount = 0;
}

int TextureCreateFromMemory(int width, int height, const void* data, uint32_t size)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return -1;
    GR_Texture* texture = nullptr;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    if (static_cast<uint64_t>(size) == static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4) {
        texture = TextureFromRGBA(static_cast<const uint8_t*>(data), width, height, nullptr);
        texelWidth = 1.0f / static_cast<float>(texture->width);
        texelHeight = 1.0f / static_cast<float>(texture->height);
    } else {
        GR_TextureDesc desc{};
        texture = CreateTextureFromData(data, size, &desc, false);
        if (texture == nullptr)
            return -1;
        texelWidth = desc.width > 0 ? 1.0f / static_cast<float>(desc.width) : 0.0f;
        texelHeight = desc.height > 0 ? 1.0f / static_cast<float>(desc.height) : 0.0f;
    }
    const int index = TextureAllocEntry();
    if (index < 0) {
        FreeTexture(texture);
        return -1;
    }
    TextureEntry* entry = g_TextureTable[index];
    entry->pTexture = texture;
    entry->width = static_cast<int16_t>(width);
    entry->height = static_cast<int16_t>(height);
    entry->texelWidth = texelWidth;
    entry->texelHeight = texelHeight;
    texture->textureIndex = index;
    return index;
}

void FlushAllTextures(bool all)
{
    for (GR_Texture* texture = g_TextureList; texture != nullptr; texture = texture->pNext)
        if (all || (texture->flags & TEX_KEEP_ON_FLUSH) == 0)
            FlushTexture(texture);
}

TextureEntry* TextureGetUsedEntry(int index)
{
    if (index < 0 || index >= g_TextureTableCount || !g_TextureTable[index]->inUse)
        return nullptr;
    return g_TextureTable[index];
}

GR_Texture* TextureGet(int index)
{
    TextureEntry* entry = TextureGetUsedEntry(index);
    return entry != nullptr ? entry->pTexture : nullptr;
}

void TextureFree(int index)
{
    TextureEntry* entry = TextureGetUsedEntry(index);
    if (entry == nullptr)
        return;
    FreeTexture(entry->pTexture);
    entry->pTexture = nullptr;
    entry->inUse = 0;
}
