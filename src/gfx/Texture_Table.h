#pragma once
// The texture table: texture indices handed to the rest of the engine, each naming a device
// texture record with its image size and texel factors.
#include <cstdint>

struct GR_Texture;
class CBitmap32;

struct TextureEntry
{
    GR_Texture* pTexture;
    int16_t width;
    int16_t height;
    float texelWidth;
    float texelHeight;
    uint8_t inUse;
};

// A texture-page entry (22 bytes in the game data, changed there in place): where one image
// lies on its page, and where it sits inside its untrimmed frame.
struct TexturePageEntry
{
    int16_t x, y, w, h;                   // source rectangle on the page
    int16_t xoffset, yoffset;             // target x, y inside the frame
    int16_t cropWidth, cropHeight;        // target width, height
    int16_t boundingWidth, boundingHeight; // the whole frame
    int16_t tp;                           // TXTR page number in the file; the texture index after loading
};
static_assert(sizeof(TexturePageEntry) == 22);

extern TextureEntry** g_TextureTable;
extern int32_t g_TextureTableCount;

int TextureAllocEntry();
void TextureTableClear();
int TextureCreateFromPage(const uint8_t* data, uint32_t size, bool allowScaling);
int TextureCreateFromBlob(const uint8_t* data, uint32_t size);
int TextureCreateFromMemory(int width, int height, const void* data, uint32_t size);
int TextureCreateFromBitmap(const CBitmap32* bitmap);
int TextureCreateFromAlpha(int width, int height, const uint8_t* alpha);
int TextureCreate(int width, int height, bool surface, uint32_t extraFlags, int formatKind);
int TextureAddExisting(GR_Texture* texture, int width, int height);
void FlushAllTextures(bool all);
int TextureExists(int index);
TextureEntry* TextureGetUsedEntry(int index);
TextureEntry* TextureGetEntry(int index);
GR_Texture* TextureGet(int index);
float TextureGetUMax(int index);
float TextureGetVMax(int index);
void TextureSetPriority(int index, float priority);
void TextureFree(int index);
void TexturesFreeAll();

// Script texture values that name a page entry (16385 and above) are indices into this table,
// never addresses. 0 for a null entry.
constexpr int64_t TPE_SCRIPT_VALUE_BASE = 16385;
int64_t TexturePageEntry_ToScriptValue(TexturePageEntry* entry);
// Null when the value names no registered entry.
TexturePageEntry* TexturePageEntry_FromScriptValue(int64_t value);
void TexturePageEntry_ClearScriptValues();

void Texture_FreeAll();
