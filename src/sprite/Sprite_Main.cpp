/*
 * Keeps the game's sprites in two parallel arrays, one of objects and one of names, that share an
 * index and a count, with a hash leading from a name back to its index. Adding a sprite grows both
 * arrays by one slot and hands one copied name to the hash, the name array and the sprite; the
 * table frees that copy. Deleting empties a slot without moving the others, so indices held
 * elsewhere keep their meaning. The chunk reader must size the table before it sets slots, since
 * setting one checks no bounds.
 */
#include "sprite/Sprite_Main.h"

#include "core/Memory_Manager.h"
#include "core/NameHashMap.h"
#include "core/Hash_String.h"
#include "sprite/Sprite_Class.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Skeleton_Sprite.h"

#include <cstdio>
#include <cstring>

namespace {

struct SpriteTable
{
    CSprite** sprites = nullptr;
    char** names = nullptr;
    int32_t count = 0;
};

SpriteTable g_Sprites;

// Built on the first call, so it does not depend on the order in which static objects of other
// files are constructed.
NameHashMap& NameHash()
{
    static NameHashMap map(128);
    return map;
}

char* CopyName(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MM_ALLOC(length + 1, false));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Takes the new total, not an increment: growing from 3 to 5 clears slots 3 and 4. The arrays may
// move, but the sprites are separate allocations, so a CSprite pointer taken earlier stays valid.
void GrowTable(int32_t count)
{
    MM_REALLOC_INTO(&g_Sprites.sprites, sizeof(CSprite*) * size_t(count));
    MM_REALLOC_INTO(&g_Sprites.names, sizeof(char*) * size_t(count));
    for (int32_t i = g_Sprites.count; i < count; ++i) {
        g_Sprites.sprites[i] = nullptr;
        g_Sprites.names[i] = nullptr;
    }
    g_Sprites.count = count;
}

void FreeTable()
{
    MM_FREE(g_Sprites.sprites);
    MM_FREE(g_Sprites.names);
    g_Sprites = SpriteTable{};
}

} // namespace

CSprite* Sprite_Data(int32_t index)
{
    return index >= 0 && index < g_Sprites.count ? g_Sprites.sprites[index] : nullptr;
}

bool Sprite_Exists(int32_t index)
{
    return Sprite_Data(index) != nullptr;
}

int32_t Sprite_Find(const char* name)
{
    return name != nullptr ? NameHash().Lookup(name, -1) : -1;
}

const char* Sprite_GetName(int32_t index)
{
    return Sprite_Exists(index) && g_Sprites.names[index] != nullptr ? g_Sprites.names[index] : "<undefined>";
}

int32_t Sprite_CountExisting()
{
    int32_t n = 0;
    for (int32_t i = 0; i < g_Sprites.count; ++i)
        n += g_Sprites.sprites[i] != nullptr;
    return n;
}

int32_t Sprite_TableSize()
{
    return g_Sprites.count;
}

int32_t Sprite_AddEmpty()
{
    const int32_t index = g_Sprites.count;
    GrowTable(index + 1);
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    char* copy = CopyName(name);
    NameHash().Insert(copy, index);
    CSprite* sprite = new CSprite();
    sprite->index = index;
    sprite->name = copy;
    g_Sprites.sprites[index] = sprite;
    g_Sprites.names[index] = copy;
    return index;
}

bool Sprite_Delete(int32_t index)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return false;
    // The sprite goes first, while the name it points to is still allocated; the table frees the
    // name below.
    delete sprite;
    g_Sprites.sprites[index] = nullptr;
    // The name is compared, not only its hash: another name with the same hash keeps its entry.
    char* name = g_Sprites.names[index];
    if (name != nullptr) {
        const NameHashMap::Entry* entry = NameHash().Find(name);
        // An entry leading to another index belongs to another slot with the same name and must
        // stay. The removal comes before the name is freed because it reads the text.
        if (entry != nullptr && entry->value == index)
            NameHash().Remove(name);
        MM_FREE(name);
    }
    g_Sprites.names[index] = nullptr;
    return true;
}

const char* Sprite_SlotName(int32_t index)
{
    return index >= 0 && index < g_Sprites.count ? g_Sprites.names[index] : nullptr;
}

void Sprite_RehashSlot(int32_t index)
{
    if (const char* name = Sprite_SlotName(index))
        NameHash().Insert(name, index);
}

void Sprite_TakeBackLast()
{
    if (g_Sprites.count <= 0)
        return;
    // The count falls even if the slot was already empty. The arrays are not shrunk, and GrowTable
    // clears the slot again when it is next used.
    Sprite_Delete(g_Sprites.count - 1);
    --g_Sprites.count;
}

void Sprite_Reset()
{
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        delete g_Sprites.sprites[i];
        MM_FREE(g_Sprites.names[i]);
    }
    FreeTable();
    NameHash().Clear();
    NineSlice_ForgetPrototype();
    Skeleton_UseMemoryManager();
}

void Sprite_Shutdown()
{
    for (int32_t i = 0; i < g_Sprites.count; ++i) {
        MM_FREE(g_Sprites.names[i]);
        g_Sprites.names[i] = nullptr;
        if (CSprite* sprite = g_Sprites.sprites[i]) {
            // The name was freed just above, so the sprite must not keep a pointer to it while it
            // is torn down.
            sprite->name = nullptr;
            sprite->FreeTextures();
            delete sprite;
        }
    }
    FreeTable();
    // The names just freed must not be found again; the hash is otherwise left to the next reset.
    NameHash().Clear();
}

void Sprite_InitTextures()
{
    for (int32_t i = 0; i < g_Sprites.count; ++i)
        if (CSprite* sprite = g_Sprites.sprites[i]) {
            sprite->CreateTextures();
            sprite->CreatePageEntries();
        }
}

// Slots of the chunk reader: only it fills a slot at a given index with a name of its own.
void Sprite_SetSlot(int32_t index, CSprite* sprite, const char* name)
{
    // The index must lie inside the table and the slot be empty, as nothing here checks the range
    // or frees a previous sprite. With a null name the sprite's own index and name stay unset, and
    // the caller fills them in.
    g_Sprites.sprites[index] = sprite;
    if (name == nullptr)
        return;
    char* copy = CopyName(name);
    NameHash().Insert(copy, index);
    g_Sprites.sprites[index] = sprite;
    g_Sprites.names[index] = copy;
    sprite->index = index;
    sprite->name = copy;
}

void Sprite_SizeTable(int32_t count)
{
    GrowTable(count);
}
