/*
 * Hands out integer indices for texture records and keeps, for each index, the image size and the
 * size of one texel. The create functions finish through Enter, which takes a slot, ties record
 * and index together, and frees the record when no slot can be had. Freed slots are reused, lowest
 * first, so an old index may come to name another texture. A separate pair of containers numbers
 * page entries for scripts.
 */
#include "gfx/Texture_Table.h"

#include "core/Memory_Manager.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/Graphics_FrontEnd.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Surface.h"
#include "vm/RuntimeError.h"
#include "gfx/Textures.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

// Each entry is its own allocation, so growing the array moves only the pointers: a TextureEntry
// pointer stays valid until TextureTableClear.
TextureEntry** g_TextureTable = nullptr;
int32_t g_TextureTableCount = 0;

namespace {

// The vector leads from value to entry and the map from entry to value. Both change together, so
// the vector's length gives the next free number.
std::vector<TexturePageEntry*> g_ScriptPageEntries;
std::unordered_map<TexturePageEntry*, int64_t> g_ScriptPageEntryValues;

// Fills a new slot for a record; frees the record when no slot can be had.
int Enter(GR_Texture* texture, int width, int height, float texelWidth, float texelHeight)
{
    if (texture == nullptr)
        return -1;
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

float Reciprocal(int size)
{
    return size > 0 ? 1.0f / static_cast<float>(size) : 0.0f;
}

int FromBlob(const uint8_t* data, uint32_t size, bool allowScaling, int width, int height, bool sizeFromHeader)
{
    GR_TextureDesc desc{};
    GR_Texture* texture = CreateTextureFromData(data, size, &desc, allowScaling);
    if (texture == nullptr)
        return -1;
    // A caller that gave its own size keeps it as the image size; the texel size below still comes
    // from the blob's header.
    if (sizeFromHeader) {
        width = desc.width;
        height = desc.height;
    }
    return Enter(texture, width, height, Reciprocal(desc.width), Reciprocal(desc.height));
}

} // namespace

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
    // The count rises only after both allocations succeed, so a null pointer left here lies beyond
    // the table's end and the next call overwrites it.
    g_TextureTable[g_TextureTableCount] = static_cast<TextureEntry*>(std::calloc(1, sizeof(TextureEntry)));
    if (g_TextureTable[g_TextureTableCount] == nullptr)
        return -1;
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

int TextureCreateFromPage(const uint8_t* data, uint32_t size, bool allowScaling)
{
    return FromBlob(data, size, allowScaling, 0, 0, true);
}

int TextureCreateFromBlob(const uint8_t* data, uint32_t size)
{
    return FromBlob(data, size, false, 0, 0, true);
}

int TextureCreateFromMemory(int width, int height, const void* data, uint32_t size)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return -1;
    // The byte count alone decides what data is: 64 x 64 with 16384 bytes is raw RGBA, and with
    // another length it is taken for an image blob.
    if (static_cast<uint64_t>(size) != static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4)
        return FromBlob(static_cast<const uint8_t*>(data), size, false, width, height, false);
    GR_Texture* texture = TextureFromRGBA(static_cast<const uint8_t*>(data), width, height, nullptr);
    // The texture may have been rounded up to powers of two: 100 x 60 pixels sit in 128 x 64, so
    // the entry holds 100 and 60 with texels of 1/128 and 1/64.
    return Enter(texture, width, height, Reciprocal(texture->width), Reciprocal(texture->height));
}

int TextureCreateFromBitmap(const CBitmap32* bitmap)
{
    if (bitmap == nullptr)
        return -1;
    uint32_t bytes = 0;
    const uint32_t* pixels = bitmap->GetData(&bytes);
    // CBitmap32 pixels are 0xAARRGGBB; textures take bytes red, green, blue, alpha.
    std::vector<uint32_t> rgba(pixels != nullptr ? bytes / 4 : 0);
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = pixels[i];
        // 0xFF112233 becomes 0xFF332211: alpha and green stay, red and blue change places. In
        // little-endian memory that is the bytes 11 22 33 FF.
        rgba[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16);
    }
    return TextureCreateFromMemory(bitmap->GetWidth(), bitmap->GetHeight(), rgba.data(), bytes);
}

int TextureCreateFromAlpha(int width, int height, const uint8_t* alpha)
{
    if (alpha == nullptr || width <= 0 || height <= 0)
        return -1;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint32_t* pixels = static_cast<uint32_t*>(MM_ALLOC(count * 4, false));
    if (pixels == nullptr)
        return -1;
    // The colour is white throughout; only alpha varies.
    for (size_t i = 0; i < count; ++i)
        pixels[i] = 0x00FFFFFFu | (static_cast<uint32_t>(alpha[i]) << 24);
    GR_Texture* texture = CreateTexture(width, height, 0, 0, 6);
    int index = Enter(texture, width, height, Reciprocal(texture->width), Reciprocal(texture->height));
    // The index is tested first because Enter has already freed the record when it is -1.
    if (index >= 0 && texture->pCPUCopy == nullptr) {
        TextureFree(index);
        index = -1;
    } else if (index >= 0) {
        SetTexturePixels(texture, width, height, reinterpret_cast<const uint8_t*>(pixels));
    }
    MM_FREE(pixels);
    return index;
}

int TextureCreate(int width, int height, bool surface, uint32_t extraFlags, int formatKind)
{
    uint32_t flags = 0;
    if (surface) {
        flags = CREATE_RENDER_TARGET;
        if (g_SurfaceDepthEnabled)
            flags |= CREATE_DEPTH;
        flags |= extraFlags << 3;
    }
    const int format = formatKind == 1 ? 12 : formatKind == 2 ? 13 : 6;
    GR_Texture* texture = CreateTexture(width, height, 0, flags, format);
    return Enter(texture, width, height, Reciprocal(texture->width), Reciprocal(texture->height));
}

int TextureAddExisting(GR_Texture* texture, int width, int height)
{
    return Enter(texture, width, height, Reciprocal(width), Reciprocal(height));
}

void FlushAllTextures(bool all)
{
    // FlushTexture drops the device objects but leaves the record on the list, so pNext can be
    // followed afterwards.
    for (GR_Texture* texture = g_TextureList; texture != nullptr; texture = texture->pNext)
        if (all || (texture->flags & TEX_KEEP_ON_FLUSH) == 0)
            FlushTexture(texture);
}

int TextureExists(int index)
{
    return TextureGetUsedEntry(index) != nullptr ? 1 : 0;
}

TextureEntry* TextureGetUsedEntry(int index)
{
    if (index < 0 || index >= g_TextureTableCount || !g_TextureTable[index]->inUse)
        return nullptr;
    return g_TextureTable[index];
}

TextureEntry* TextureGetEntry(int index)
{
    // Unlike TextureGetUsedEntry, this also returns free slots, so the caller has to look at
    // inUse.
    if (index < 0 || index >= g_TextureTableCount)
        return nullptr;
    return g_TextureTable[index];
}

GR_Texture* TextureGet(int index)
{
    TextureEntry* entry = TextureGetUsedEntry(index);
    return entry != nullptr ? entry->pTexture : nullptr;
}

float TextureGetUMax(int index)
{
    const TextureEntry* entry = TextureGetUsedEntry(index);
    // How far across the texture the image reaches: width 100 with texels of 1/128 gives 0.78125.
    // An unused index answers 1, the whole texture.
    return entry != nullptr ? static_cast<float>(entry->width) * entry->texelWidth : 1.0f;
}

float TextureGetVMax(int index)
{
    const TextureEntry* entry = TextureGetUsedEntry(index);
    return entry != nullptr ? static_cast<float>(entry->height) * entry->texelHeight : 1.0f;
}

void TextureSetPriority(int index, float priority)
{
    // The device keeps no residency priorities.
    (void)index;
    (void)priority;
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

void TexturesFreeAll()
{
    for (int i = 0; i < g_TextureTableCount; ++i) {
        if (g_TextureTable[i]->inUse) {
            FreeTexture(g_TextureTable[i]->pTexture);
            g_TextureTable[i]->pTexture = nullptr;
            g_TextureTable[i]->inUse = 0;
        }
    }
    TextureTableClear();
    g_WhiteTextureIndex = -1;
    g_pWhiteTextureEntry = nullptr;
    TexturePageEntry_ClearScriptValues();
    // Runs once the table is empty, so a texture index looked up from there finds no entry.
    SurfaceFreeAll();
}

void Texture_FreeAll()
{
    TexturesFreeAll();
}

int64_t TexturePageEntry_ToScriptValue(TexturePageEntry* entry)
{
    if (entry == nullptr)
        return 0;
    // An entry already numbered keeps its number, so a script sees the same value each time. The
    // first entry gets 16385, the second 16386.
    auto found = g_ScriptPageEntryValues.find(entry);
    if (found != g_ScriptPageEntryValues.end())
        return found->second;
    const int64_t value = TPE_SCRIPT_VALUE_BASE + static_cast<int64_t>(g_ScriptPageEntries.size());
    g_ScriptPageEntries.push_back(entry);
    g_ScriptPageEntryValues.emplace(entry, value);
    return value;
}

TexturePageEntry* TexturePageEntry_FromScriptValue(int64_t value)
{
    // With two entries registered, only 16385 and 16386 pass.
    if (value < TPE_SCRIPT_VALUE_BASE || value - TPE_SCRIPT_VALUE_BASE >= static_cast<int64_t>(g_ScriptPageEntries.size()))
        return nullptr;
    return g_ScriptPageEntries[static_cast<size_t>(value - TPE_SCRIPT_VALUE_BASE)];
}

void TexturePageEntry_ClearScriptValues()
{
    // Swapping with empty containers also gives their memory back. Numbering restarts at 16385, so
    // values handed out earlier must not be kept.
    std::vector<TexturePageEntry*>().swap(g_ScriptPageEntries);
    std::unordered_map<TexturePageEntry*, int64_t>().swap(g_ScriptPageEntryValues);
}
