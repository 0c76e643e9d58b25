/*
 * Builds, queries and tears down what a sprite holds. CreateTextures makes one texture index per
 * frame from the bitmaps, and CreatePageEntries then copies those indices into page entries of the
 * sprite's own, so the two run in that order. ownsEntries tells such entries from shared ones,
 * which neither creator replaces and FreeOwnedEntries leaves alone. GetTexture and
 * GetFrameBoundingBox prefer a page entry and fall back to textures or bitmaps. Clear returns the
 * sprite to an empty bitmap sprite and serves constructor and destructor alike.
 */
#include "sprite/Sprite_Class.h"

#include "core/Memory_Manager.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/Texture_Table.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_GCProxy.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"

#include <algorithm>
#include <cmath>

SpriteSequenceHooks g_SpriteSequenceHooks = {};

bool g_PixelAlignedCollisions = false;

// The inner fmod keeps the sign of x, so n is added before the second one: x = -1 with n = 4 goes
// through -1 and 3 to 3.
float WrapFloat(float x, float n)
{
    return n > 0 ? std::fmod(std::fmod(x, n) + n, n) : x;
}

CSprite::CSprite()
{
    // Works on a fresh object because the member initialisers have already made the pointers null
    // and the counts zero.
    Clear();
}

CSprite::~CSprite()
{
    Clear();
}

void CSprite::FreeOwnedEntries()
{
    if (!ownsEntries)
        return;
    for (int32_t i = 0; i < ownedEntryCount; ++i)
        MM_FREE(frames[i]);
    MM_FREE(frames);
    frames = nullptr;
    ownedEntryCount = 0;
    ownsEntries = false;
}

void CSprite::Clear()
{
    FreeVectorData();
    delete skeleton;
    skeleton = nullptr;
    // Runs before the ownsFrameArray test below: it nulls frames when the entries are the sprite's
    // own, so that array is not freed a second time there.
    FreeOwnedEntries();
    for (int32_t i = 0; i < bitmapCount; ++i)
        delete bitmaps[i];
    if (sequence != nullptr && g_SpriteSequenceHooks.release)
        g_SpriteSequenceHooks.release(sequence);
    sequence = nullptr;
    // The link back is cut first, so the proxy holds no pointer to this sprite once the container
    // lets it go.
    if (proxy != nullptr) {
        proxy->m_pSprite = nullptr;
        GCContainerRemove(proxy);
        proxy = nullptr;
    }
    // With the collector on, only the pointer is dropped; otherwise the sprite owns the data and
    // deletes it.
    if (!g_GCEnabled)
        delete nineSlice;
    nineSlice = nullptr;
    // Walks textures up to textureCount, so it has to run before the array is freed and the count
    // zeroed.
    FreeTextures();
    MM_FREE(bitmaps);
    MM_FREE(textures);
    bitmaps = nullptr;
    textures = nullptr;
    bitmapCount = textureCount = frameCount = 0;

    bbox[0] = bbox[1] = bbox[2] = bbox[3] = 0;
    width = height = 1;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = BBOX_MODE_AUTOMATIC;
    precise = true;
    xOrigin = yOrigin = 0;
    if (ownsFrameArray)
        MM_FREE(frames);
    ownsFrameArray = false;
    frames = nullptr;
    FreeMasks();
    fileMasks = nullptr;
    fileMaskCount = 0;
    name = nullptr;
    index = 0;
    kind = SPRITE_KIND_BITMAP;
}

int64_t CSprite::GetTexture(int frame) const
{
    if (kind == SPRITE_KIND_VECTOR || frameCount <= 0)
        return -1;
    // With 4 frames, frame -1 reads frame 3.
    const int f = WrapFrame(frame, frameCount);
    if (frames != nullptr)
        return TexturePageEntry_ToScriptValue(frames[f]);
    return FrameTexture(f);
}

void CSprite::GetFrameBoundingBox(int frame, float box[4]) const
{
    box[0] = box[1] = box[2] = box[3] = 0;
    // No wrapping here, unlike GetTexture: a frame out of range keeps the zero box.
    if (frame < 0 || frame >= frameCount)
        return;
    if (kind == SPRITE_KIND_VECTOR) {
        GetVectorFrameBoundingBox(frame, box);
        return;
    }
    if (frames != nullptr) {
        const TexturePageEntry* e = frames[frame];
        if (e != nullptr) {
            box[0] = e->xoffset;
            box[1] = e->yoffset;
            // Right and bottom lie one past the last pixel: xoffset 3 and w 10 give 3 to 13.
            box[2] = float(e->xoffset) + float(e->w);
            box[3] = float(e->yoffset) + float(e->h);
        }
        return;
    }
    if (bitmaps != nullptr && frame < bitmapCount && bitmaps[frame] != nullptr) {
        float* opaque = bitmaps[frame]->GetBoundingBox();
        if (opaque != nullptr) {
            for (int i = 0; i < 4; ++i)
                box[i] = opaque[i];
            // GetBoundingBox hands over an allocated array, so it is released here after copying.
            MM_FREE(opaque);
        }
    }
}

TBitmap* CSprite::GetFrameBitmap(int frame) const
{
    if (kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= frameCount || frame >= bitmapCount ||
        bitmaps[frame] == nullptr)
        return nullptr;
    return bitmaps[frame]->ToTBitmap();
}

void CSprite::FreeTextures()
{
    for (int32_t i = 0; i < textureCount; ++i)
        if (textures[i] >= 0) {
            TextureFree(textures[i]);
            // Marks the slot as freed, so a second call skips it; the array and its count stay.
            textures[i] = -1;
        }
}

bool CSprite::FindSkeletonSlots(CInstance* inst, float x, float y, int list)
{
    if (kind != SPRITE_KIND_SKELETON || inst == nullptr || skeleton == nullptr || list < 0 ||
        g_SpriteReadInstance == nullptr || g_SkeletonInstanceHooks.skeletonOf == nullptr)
        return false;
    CSkeletonInstance* own = g_SkeletonInstanceHooks.skeletonOf(inst);
    SpriteInstanceState s;
    g_SpriteReadInstance(inst, &s);
    const float frame = own != nullptr ? WrapFloat(s.imageIndex, own->GetFrameCount(this, 0)) : s.imageIndex;
    skeleton->FindSlotsAtPoint(inst, frame, s.x, s.y, s.xscale, s.yscale, s.angle, x, y, list);
    // True means the search ran, not that it found a slot.
    return true;
}

bool CSprite::HasActiveNineSlice() const
{
    return nineSlice != nullptr && nineSlice->m_enabled;
}

void CSprite::SetNineSlice(CNineSliceData* data)
{
    // Passing the data already held must not delete it.
    if (!g_GCEnabled && nineSlice != nullptr && nineSlice != data)
        delete nineSlice;
    nineSlice = data;
    if (!g_GCEnabled)
        return;
    if (data != nullptr) {
        if (proxy == nullptr)
            proxy = new Sprite_GCProxy(this);
        GCWriteBarrier(proxy, data);
    } else if (proxy != nullptr) {
        proxy->m_pSprite = nullptr;
        GCContainerRemove(proxy);
        proxy = nullptr;
    }
}

void CSprite::CreateTextures()
{
    FreeTextures();
    if (frames != nullptr && !ownsEntries)
        return;
    MM_FREE(textures);
    textures = nullptr;
    textureCount = frameCount;
    if (textureCount <= 0) {
        textureCount = 0;
        return;
    }
    textures = static_cast<int32_t*>(MM_ALLOC(sizeof(int32_t) * size_t(textureCount), true));
    for (int32_t i = 0; i < textureCount; ++i) {
        // Frames beyond the held bitmaps get -1, since textureCount follows frameCount rather than
        // bitmapCount.
        textures[i] = i < bitmapCount ? TextureCreateFromBitmap(bitmaps[i]) : -1;
        if (preload && textures[i] >= 0)
            TextureGetEntry(textures[i]);
    }
}

void CSprite::CreatePageEntries()
{
    if (frames != nullptr && !ownsEntries)
        return;
    FreeOwnedEntries();
    if (bitmapCount <= 0)
        return;
    frames = static_cast<TexturePageEntry**>(MM_ALLOC(sizeof(TexturePageEntry*) * size_t(bitmapCount), true));
    for (int32_t i = 0; i < bitmapCount; ++i) {
        auto* entry = static_cast<TexturePageEntry*>(MM_ALLOC(sizeof(TexturePageEntry), true));
        const int16_t w = int16_t(bitmaps[i] ? bitmaps[i]->GetWidth() : 0);
        const int16_t h = int16_t(bitmaps[i] ? bitmaps[i]->GetHeight() : 0);
        entry->w = entry->cropWidth = entry->boundingWidth = w;
        entry->h = entry->cropHeight = entry->boundingHeight = h;
        entry->tp = int16_t(i < textureCount ? textures[i] : -1);
        frames[i] = entry;
    }
    ownsEntries = true;
    // FreeOwnedEntries frees this many entries, so it must match the array just filled, not
    // frameCount.
    ownedEntryCount = bitmapCount;
}
