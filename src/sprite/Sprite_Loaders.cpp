// Sprites made while a game runs: frames cut from decoded image files, surfaces read back,
// copies, merges and re-alpha-ed frames. Such sprites hold their frames as bitmaps and own their
// textures and page entries.
#include "sprite/Sprite_Class.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/Save_Area.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/Image_Decode.h"
#include "gfx/TBitmap.h"
#include "gfx/Texture_Table.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Runtime.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

bool SpriteFileExists(const char* name)
{
    return SaveFileExists(name) || ReadFileExists(name);
}

// A file in the save area wins over one of the same name on the read path, which is tried when the
// first is absent or fails to load. The caller owns the buffer and releases it with MM_FREE.
uint8_t* SpriteFileRead(const char* name, size_t* size)
{
    uint8_t* bytes = SaveFileExists(name) ? LoadFileFromSavePath(name, size) : nullptr;
    return bytes != nullptr ? bytes : LoadFileFromReadPath(name, size);
}

} // namespace

SpriteFileHooks g_SpriteFiles{SpriteFileExists, SpriteFileRead};

namespace {

// Decoders answer bytes red, green, blue, alpha; bitmaps hold blue, green, red, alpha.
void SwapRedBlue(uint8_t* pixels, int width, int height)
{
    // Widened before multiplying, so that a large image cannot overflow int.
    const size_t count = size_t(width) * size_t(height);
    // Works in place, four bytes a pixel: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (size_t i = 0; i < count; ++i)
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

bool StartsWith(const uint8_t* bytes, size_t size, const char* signature, size_t length)
{
    // The size is tested first so that memcmp never reads past the end of a short file.
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

bool IsJPEG(const uint8_t* bytes, size_t size)
{
    return StartsWith(bytes, size, "\xFF\xD8\xFF", 3);
}
bool IsGIF(const uint8_t* bytes, size_t size)
{
    // These four bytes are common to both GIF signatures, GIF87a and GIF89a.
    return StartsWith(bytes, size, "GIF8", 4);
}
bool IsPNG(const uint8_t* bytes, size_t size)
{
    return StartsWith(bytes, size, "\x89PNG", 4);
}

// The result is a new bitmap that the caller must place; CreateFromBitmap and AddFromBitmap give
// it to the sprite through AppendBitmap.
CBitmap32* Convert(const TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha)
{
    return keepAlpha ? CBitmap32::FromTBitmapAlpha(bitmap, transparent, smooth)
                     : CBitmap32::FromTBitmap(bitmap, transparent, smooth);
}

// The sprite takes over the bitmap. Only bitmapCount grows here; the caller must bring frameCount
// into line and then call Refresh.
void AppendBitmap(CSprite* sprite, CBitmap32* bitmap)
{
    MM_REALLOC_INTO(&sprite->bitmaps, sizeof(CBitmap32*) * size_t(sprite->bitmapCount + 1));
    sprite->bitmaps[sprite->bitmapCount++] = bitmap;
}

using Decoder = uint8_t* (*)(const uint8_t*, uint32_t, int*, int*);

// Common path for JPEG and GIF. The decoder's buffer is released here whatever LoadFromPixels
// answers, so the sprite must not keep a pointer into it.
bool LoadDecoded(CSprite* sprite, Decoder decode, const uint8_t* bytes, uint32_t size, const SpriteLoadOptions& options)
{
    int w = 0, h = 0;
    uint8_t* pixels = decode(bytes, size, &w, &h);
    if (pixels == nullptr)
        return false;
    SwapRedBlue(pixels, w, h);
    const bool loaded = sprite->LoadFromPixels(reinterpret_cast<const uint32_t*>(pixels), w, h, options);
    MM_FREE(pixels);
    return loaded;
}

} // namespace

// Rebuilds what is derived from the bitmaps, so bitmaps, size, frameCount and bboxMode must be set
// before the call. Assign and SetAlphaFromSprite run some of these steps themselves, also with
// textures before page entries.
void CSprite::Refresh()
{
    CreateTextures();
    CreatePageEntries();
    CalcBoundingBox();
    CreateMasks();
}

// Lets go of page entries the sprite does not own. At most the pointer array is freed, never the
// entries, because they belong to someone else. Owned entries are left alone.
void CSprite::DropSharedEntries()
{
    if (frames == nullptr || ownsEntries)
        return;
    if (ownsFrameArray)
        MM_FREE(frames);
    frames = nullptr;
    ownsFrameArray = false;
}

// Cuts one image into frames of equal width lying side by side. Clear runs first, so a failed load
// leaves the sprite cleared. Textures, box and masks are not built here; LoadFromPixels does that
// through Refresh.
bool CSprite::LoadStrip(IBitmapLoader* loader, bool transparentIn, bool smoothIn, int imageCount, bool keepAlpha)
{
    Clear();
    transparent = transparentIn;
    smooth = smoothIn;
    std::unique_ptr<IBitmap> image(loader != nullptr && loader->GetCount() > 0 ? loader->GetBitmap(0) : nullptr);
    // The cast gives null both for a missing image and for one of another class, so the single
    // test below covers both.
    const auto* bitmap = dynamic_cast<const TBitmap*>(image.get());
    if (bitmap == nullptr || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) {
        g_pDebugConsole->Printf("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    // A count of zero or less is treated as 1, which also keeps the division below valid.
    const int count = std::max(1, imageCount);
    // With keepAlpha the conversion is told neither to key out a colour nor to smooth, though the
    // sprite's own flags still record what was asked for.
    std::unique_ptr<CBitmap32> whole(keepAlpha ? CBitmap32::FromTBitmapAlpha(bitmap, false, false)
                                               : CBitmap32::FromTBitmap(bitmap, transparentIn, smoothIn));
    // Integer division drops leftover columns: 100 pixels in 3 frames gives 33 each, and the last
    // column is unused.
    width = whole->GetWidth() / count;
    height = whole->GetHeight();
    bitmaps = static_cast<CBitmap32**>(MM_ALLOC(sizeof(CBitmap32*) * size_t(count), true));
    for (int i = 0; i < count; ++i)
        bitmaps[i] = CBitmap32::FromPart(whole.get(), i * width, 0, width, height);
    bitmapCount = frameCount = count;
    return true;
}

bool CSprite::LoadFromPixels(const uint32_t* pixels, int pixelWidth, int pixelHeight, const SpriteLoadOptions& options)
{
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_FromPixels(pixels, pixelWidth, pixelHeight));
    LoadStrip(loader.get(), options.transparent, options.smooth, options.imageCount, options.keepAlpha);
    // Stored after LoadStrip, which begins with Clear, and before Refresh, which works out the box
    // and masks.
    precise = options.precise;
    xOrigin = options.xOrigin;
    yOrigin = options.yOrigin;
    bboxMode = BBOX_MODE_AUTOMATIC;
    preload = true;
    Refresh();
    return true;
}

// The answer of Texture_ReadPNG is only tested for null; the pixels themselves are taken from the
// PNG cache. The cache is released on both the failing and the succeeding path.
bool CSprite::LoadFromPNG(const uint8_t* bytes, uint32_t size, const SpriteLoadOptions& options)
{
    int w = 0, h = 0;
    if (Texture_ReadPNG(bytes, size, &w, &h, false) == nullptr) {
        Texture_FreePNGCache();
        return false;
    }
    // Taken before the cache is released, because from here on the pixels belong to this function,
    // which frees them with MM_FREE.
    uint8_t* pixels = Texture_TakePNGCachePixels();
    Texture_FreePNGCache();
    if (pixels == nullptr)
        return false;
    SwapRedBlue(pixels, w, h);
    const bool loaded = LoadFromPixels(reinterpret_cast<const uint32_t*>(pixels), w, h, options);
    MM_FREE(pixels);
    return loaded;
}

bool CSprite::LoadFromJPEG(const uint8_t* bytes, uint32_t size, const SpriteLoadOptions& options)
{
    return LoadDecoded(this, ReadJPEG, bytes, size, options);
}

bool CSprite::LoadFromGIF(const uint8_t* bytes, uint32_t size, const SpriteLoadOptions& options)
{
    return LoadDecoded(this, ReadGIF, bytes, size, options);
}

// A .json path is tried as a skeleton first. If that fails the sprite has not been changed yet,
// and the file goes on to the image route, where the leading bytes and not the extension choose
// the decoder.
bool CSprite::LoadFromFile(const char* path, const SpriteLoadOptions& options)
{
    if (path == nullptr)
        return false;
    const size_t length = std::strlen(path);
    // The length test keeps path + length - 5 inside the string; the shortest path that passes is
    // ".json" itself. Case is ignored.
    if (length > 4 && strcasecmp(path + length - 5, ".json") == 0) {
        auto* skeletonSprite = new CSkeletonSprite();
        if (skeletonSprite->LoadFromFiles(path) && skeletonSprite->IsValid()) {
            // Clear waits until the skeleton has loaded and proved valid, so a bad file does not
            // cost the sprite its contents. From the next line the sprite holds the object; on
            // failure it is deleted instead.
            Clear();
            skeleton = skeletonSprite;
            frameCount = SKELETON_FRAME_COUNT;
            kind = SPRITE_KIND_SKELETON;
            return true;
        }
        delete skeletonSprite;
    }
    if (g_SpriteFiles.read == nullptr)
        return false;
    size_t size = 0;
    uint8_t* bytes = g_SpriteFiles.read(path, &size);
    if (bytes == nullptr)
        return false;
    bool loaded = false;
    // The decoders take a 32-bit size, so a larger file fails to load instead of being cut short
    // by the cast.
    if (size <= UINT32_MAX) {
        const auto n = uint32_t(size);
        if (IsGIF(bytes, size))
            loaded = LoadFromGIF(bytes, n, options);
        else if (IsPNG(bytes, size))
            loaded = LoadFromPNG(bytes, n, options);
        else if (IsJPEG(bytes, size))
            loaded = LoadFromJPEG(bytes, n, options);
    }
    MM_FREE(bytes);
    return loaded;
}

// The bytes stay with the caller. The three signatures differ in their first byte, so at most one
// decoder runs, and the order of the tests does not affect the result.
bool CSprite::LoadFromImageBytes(const uint8_t* bytes, size_t size, const SpriteLoadOptions& options)
{
    if (bytes == nullptr || size > UINT32_MAX)
        return false;
    const auto n = uint32_t(size);
    bool loaded = IsJPEG(bytes, size) && LoadFromJPEG(bytes, n, options);
    if (!loaded && IsGIF(bytes, size))
        loaded = LoadFromGIF(bytes, n, options);
    if (!loaded && IsPNG(bytes, size))
        loaded = LoadFromPNG(bytes, n, options);
    return loaded;
}

bool CSprite::LoadVectorFile(const char* path, int xOriginIn, int yOriginIn)
{
    if (path == nullptr || g_SpriteFiles.read == nullptr)
        return false;
    size_t size = 0;
    uint8_t* bytes = g_SpriteFiles.read(path, &size);
    if (bytes == nullptr)
        return false;
    // Collects the decoder's message so that it can be raised after the file buffer is released.
    std::string decoderError;
    const bool loaded = LoadVectorData(bytes, size, xOriginIn, yOriginIn, &decoderError);
    MM_FREE(bytes);
    // The decoder's fatal error stays the caller's runtime error, raised once nothing is held.
    if (!decoderError.empty())
        RuntimeError("%s", decoderError.c_str());
    // Set only on success, so a failed load does not mark the sprite as a vector one.
    if (loaded)
        kind = SPRITE_KIND_VECTOR;
    return loaded;
}

void CSprite::CreateFromBitmap(const TBitmap* bitmap, bool preciseIn, bool transparentIn, bool smoothIn, bool preloadIn,
                               int xOriginIn, int yOriginIn, bool keepAlpha)
{
    // Held across Clear and put back, so the sprite keeps its name and index while its contents
    // are replaced.
    const char* keptName = name;
    const int32_t keptIndex = index;
    Clear();
    name = keptName;
    index = keptIndex;
    CBitmap32* frame = Convert(bitmap, transparentIn, smoothIn, keepAlpha);
    width = frame->GetWidth();
    height = frame->GetHeight();
    precise = preciseIn;
    transparent = transparentIn;
    smooth = smoothIn;
    preload = preloadIn;
    xOrigin = xOriginIn;
    yOrigin = yOriginIn;
    bboxMode = BBOX_MODE_AUTOMATIC;
    AppendBitmap(this, frame);
    frameCount = 1;
    Refresh();
}

void CSprite::AddFromBitmap(const TBitmap* bitmap, bool transparentIn, bool smoothIn, bool keepAlpha)
{
    CBitmap32* frame = Convert(bitmap, transparentIn, smoothIn, keepAlpha);
    // The first frame fixes the sprite's size and later ones are stretched to it: a 64 by 64 image
    // added to a 32 by 32 sprite is stored as 32 by 32.
    if (frameCount <= 0) {
        width = frame->GetWidth();
        height = frame->GetHeight();
    }
    frame->Stretch(width, height);
    FreeOwnedEntries();
    AppendBitmap(this, frame);
    frameCount = bitmapCount;
    Refresh();
}

void CSprite::Merge(const CSprite* source)
{
    if (source == nullptr)
        return;
    if (frameCount <= 0) {
        width = source->width;
        height = source->height;
    }
    if (bitmaps == nullptr) {
        RuntimeError("sprite_merge() requires the destination sprite to have been duplicated");
        return;
    }
    if (source->bitmaps == nullptr) {
        RuntimeError("sprite_merge() requires the source sprite to have been duplicated");
        return;
    }
    // Merging a sprite into itself appends a copy of each frame it had before.
    const int32_t count = source->bitmapCount, added = source->frameCount;
    // All copies are made before the first append. When source is this sprite, AppendBitmap
    // reallocates the very array being read.
    std::vector<CBitmap32*> copies;
    for (int32_t i = 0; i < count; ++i) {
        CBitmap32* copy = CBitmap32::FromCopy(source->bitmaps[i]);
        copy->Stretch(width, height);
        copies.push_back(copy);
    }
    for (CBitmap32* copy : copies)
        AppendBitmap(this, copy);
    frameCount += added;
    Refresh();
}

// Bitmaps and the nine-slice are copied, while page entries of the game data are shared. A null
// source, the sprite itself and sources that are not bitmap sprites are ignored, and the sprite
// stays as it was.
void CSprite::Assign(const CSprite* source)
{
    if (source == nullptr || source == this || source->kind != SPRITE_KIND_BITMAP)
        return;
    const char* keptName = name;
    const int32_t keptIndex = index;
    Clear();
    name = keptName;
    index = keptIndex;
    width = source->width;
    height = source->height;
    std::copy(source->bbox, source->bbox + 4, bbox);
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    bboxMode = source->bboxMode;
    precise = source->precise;
    xOrigin = source->xOrigin;
    yOrigin = source->yOrigin;
    frameCount = source->frameCount;
    boundingRadius = source->boundingRadius;
    if (source->frames != nullptr && !source->ownsEntries && frameCount > 0) {
        // Entries of the game data are shared, never owned by a copy.
        frames = static_cast<TexturePageEntry**>(MM_ALLOC(sizeof(TexturePageEntry*) * size_t(frameCount), true));
        std::copy(source->frames, source->frames + frameCount, frames);
        ownsFrameArray = true;
    }
    if (source->bitmapCount > 0) {
        bitmaps = static_cast<CBitmap32**>(MM_ALLOC(sizeof(CBitmap32*) * size_t(source->bitmapCount), true));
        // A null slot is copied as null, so frame numbers match in both sprites.
        for (int32_t i = 0; i < source->bitmapCount; ++i)
            bitmaps[i] = source->bitmaps[i] != nullptr ? CBitmap32::FromCopy(source->bitmaps[i]) : nullptr;
        bitmapCount = source->bitmapCount;
    }
    CreateTextures();
    // Skipped when the source uses shared entries, since the array copied above already supplies
    // them. The box is copied too, so CalcBoundingBox is not called.
    if (source->frames == nullptr || source->ownsEntries)
        CreatePageEntries();
    CreateMasks();
    if (source->nineSlice != nullptr)
        SetNineSlice(source->nineSlice->Copy());
}

void CSprite::SetAlphaFromSprite(const CSprite* source)
{
    if (source == nullptr || source->frameCount <= 0)
        return;
    // The alpha is written into bitmaps, so neither sprite may be one that draws from shared page
    // entries.
    if (frames != nullptr && !ownsEntries) {
        RuntimeError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (source->frames != nullptr && !source->ownsEntries) {
        RuntimeError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    for (int32_t i = 0; i < bitmapCount; ++i) {
        // Source frames repeat when there are fewer of them: five frames fed from two use 0, 1, 0,
        // 1, 0. Where either bitmap is missing, the frame keeps its alpha.
        const int32_t from = i % source->frameCount;
        if (bitmaps[i] != nullptr && from < source->bitmapCount && source->bitmaps[from] != nullptr)
            bitmaps[i]->SetAlphaFromBitmap(source->bitmaps[from]);
    }
    // Only textures and page entries are rebuilt; the bounding box and masks stay as they were
    // before the alpha changed.
    CreateTextures();
    CreatePageEntries();
}
