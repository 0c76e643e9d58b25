// Sprite-table operations of sprites made while a game runs: added from files, replaced, assigned
// and duplicated.
#include "sprite/Sprite_Runtime.h"

#include "gfx/Texture_Table.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/RuntimeError.h"

#include <cstdlib>
#include <cstring>
#include <vector>

SpriteChangedHook g_SpriteChanged = nullptr;
SpriteDownloadHook g_SpriteDownload = nullptr;

namespace {

bool IsAddress(const char* name)
{
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// Without the hook, every file counts as missing.
bool FileFound(const char* name)
{
    return g_SpriteFiles.exists != nullptr && g_SpriteFiles.exists(name);
}

void SpriteChanged(int32_t index)
{
    if (g_SpriteChanged != nullptr)
        g_SpriteChanged(index);
}

// The slot's own index and name, after a load or a copy replaced the sprite's fields.
void TakeSlotIdentity(CSprite* sprite, int32_t index)
{
    sprite->index = index;
    // Points to the table's own copy of the name, which the table frees, so the sprite does not
    // own it.
    sprite->name = Sprite_SlotName(index);
}

// The sprite at index stays as it is until the download's completion fills it.
void QueueDownload(const char* url, int32_t index, int imageCount, bool precise, bool transparent, bool smooth,
                   bool preload, int xOrigin, int yOrigin)
{
    // With no hook installed, or no memory for the request, nothing is queued and the sprite keeps
    // its present contents.
    if (g_SpriteDownload == nullptr)
        return;
    // Allocated with malloc because the download takes it over and frees it. The four options are
    // packed into bits: precise and smooth together give 1 + 4 = 5.
    auto* request = static_cast<SpriteLoadRequest*>(std::malloc(sizeof(SpriteLoadRequest)));
    if (request == nullptr)
        return;
    *request = SpriteLoadRequest{index, imageCount, xOrigin, yOrigin,
                                 (precise ? 1 : 0) | (transparent ? 2 : 0) | (smooth ? 4 : 0) | (preload ? 8 : 0)};
    g_SpriteDownload(url, request);
}

} // namespace

int32_t Sprite_Add(const char* name, int imageCount, bool precise, bool transparent, bool smooth, bool preload,
                   int xOrigin, int yOrigin)
{
    if (name == nullptr)
        return -1;
    if (IsAddress(name)) {
        const int32_t index = Sprite_AddEmpty();
        QueueDownload(name, index, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin);
        return index;
    }
    // Checked before a slot is made, so a missing file leaves the table unchanged.
    if (!FileFound(name))
        return -1;
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    const size_t length = std::strlen(name);
    bool loaded;
    // A decoder's fatal error goes on to the caller, without the slot made for the sprite.
    try {
        // The ending is matched in any case, and a name that is just ".zqs" does not count as a
        // vector file.
        if (length > 4 && strcasecmp(name + length - 4, ".zqs") == 0) {
            loaded = sprite->LoadVectorFile(name, xOrigin, yOrigin);
        } else {
            const SpriteLoadOptions options{imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin,
                                            !transparent};
            loaded = sprite->LoadFromFile(name, options);
        }
    } catch (const ZqTQLException&) {
        // Removes the right slot only while the new sprite is the last one, so loading must not
        // append further sprites.
        Sprite_TakeBackLast();
        throw;
    }
    if (!loaded) {
        Sprite_TakeBackLast();
        return -1;
    }
    TakeSlotIdentity(sprite, index);
    return index;
}

SpriteLoadRequest* Sprite_AddAsyncRequest(int32_t* outIndex, int xOrigin, int yOrigin, int imageCount, int flags)
{
    const int32_t index = Sprite_AddEmpty();
    // The index is written even when the request cannot be allocated; the empty sprite then stays
    // in the table and the result is null.
    if (outIndex != nullptr)
        *outIndex = index;
    auto* request = static_cast<SpriteLoadRequest*>(std::malloc(sizeof(SpriteLoadRequest)));
    if (request != nullptr)
        *request = SpriteLoadRequest{index, imageCount, xOrigin, yOrigin, flags};
    return request;
}

bool Sprite_Replace(int32_t index, const char* name, int imageCount, bool precise, bool transparent, bool smooth,
                    bool preload, int xOrigin, int yOrigin)
{
    if (index < 0 || index >= Sprite_TableSize() || name == nullptr)
        return false;
    // An empty slot gets a blank sprite before the address test, because a download needs one to
    // fill. The null name leaves the slot's name and the hash alone.
    if (Sprite_Data(index) == nullptr)
        Sprite_SetSlot(index, new CSprite(), nullptr);
    if (IsAddress(name)) {
        QueueDownload(name, index, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin);
        // False here means not loaded yet; the sprite keeps its old image until the download
        // completes.
        return false;
    }
    if (!FileFound(name))
        return false;
    CSprite* sprite = Sprite_Data(index);
    const SpriteLoadOptions options{imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin, !transparent};
    const bool loaded = sprite->LoadFromFile(name, options);
    // From here on the steps run whether or not the load succeeded: the identity is restored, the
    // name is hashed again and the change hook is told. The object itself is reused, so pointers
    // to the sprite stay valid.
    TakeSlotIdentity(sprite, index);
    Sprite_RehashSlot(index);
    SpriteChanged(index);
    return loaded;
}

bool Sprite_Assign(int32_t target, int32_t source)
{
    // A source outside the table and an empty one both come back as null, so one test covers them.
    if (target < 0 || target >= Sprite_TableSize() || Sprite_Data(source) == nullptr)
        return false;
    if (Sprite_Data(target) == nullptr)
        Sprite_SetSlot(target, new CSprite(), nullptr);
    CSprite* sprite = Sprite_Data(target);
    sprite->Assign(Sprite_Data(source));
    // Must follow Assign, so that the target answers to its own slot rather than to the source's.
    TakeSlotIdentity(sprite, target);
    return true;
}

int32_t Sprite_Duplicate(int32_t index)
{
    CSprite* source = Sprite_Data(index);
    if (source == nullptr)
        return -1;
    // The source pointer survives this call, because growing the table moves only the array of
    // pointers and not the sprites.
    const int32_t copyIndex = Sprite_AddEmpty();
    CSprite* copy = Sprite_Data(copyIndex);
    copy->Assign(source);
    // A copy that already holds bitmaps, or whose frames cannot be read back, skips this block and
    // keeps what Assign gave it.
    if (copy->bitmapCount == 0 && copy->ReadBackBitmaps()) {
        // Frames read back from a page that stores them reduced come back at the stored size;
        // the copy's own entries report the size the shared ones did.
        std::vector<TexturePageEntry> old(size_t(copy->frameCount));
        for (int32_t i = 0; i < copy->frameCount; ++i)
            if (const TexturePageEntry* e = copy->FrameEntry(i))
                old[size_t(i)] = *e;
        // The old entries were copied by value above because they are let go here. New textures
        // are then made from the bitmaps read back, and page entries after them.
        copy->DropSharedEntries();
        copy->CreateTextures();
        copy->CreatePageEntries();
        for (int32_t i = 0; i < copy->frameCount; ++i) {
            TexturePageEntry* e = copy->FrameEntry(i);
            const TexturePageEntry& before = old[size_t(i)];
            // Also keeps the division below from dividing by zero.
            if (e == nullptr || before.w <= 0)
                continue;
            // The same ratio that ReadBackBitmaps divided by. An old crop of 64 stored as 32 gives
            // 2, so a new crop of 32 is reported as 64 again; w and h keep the stored size.
            const int factor = before.cropWidth / before.w;
            e->cropWidth = int16_t(e->cropWidth * factor);
            e->cropHeight = int16_t(e->cropHeight * factor);
            e->boundingWidth = int16_t(e->boundingWidth * factor);
            e->boundingHeight = int16_t(e->boundingHeight * factor);
        }
    }
    TakeSlotIdentity(copy, copyIndex);
    return copyIndex;
}
