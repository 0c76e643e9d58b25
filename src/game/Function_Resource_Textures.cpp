// The texture and texture-group built-ins: textures and groups prefetched, flushed and tested,
// and the assets of a group listed.
#include "game/Function_Resource_Routines.h"

#include "core/Console.h"
#include "core/Little_Endian.h"
#include "gfx/Texture_Pages.h"
#include "gfx/Texture_Log.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

namespace {

// Carries out script calls on textures given by index and on texture groups given by name. The
// prefetch, flush and ready routines hand a small per-texture function to EachTexture, which
// resolves the first argument and gathers the answers. The listing routines put an empty array in
// the result first, then replace it with one sized to the group. DeviceTexture turns an index into
// a texture, giving null when the index has no used entry. The table at the end pairs script names
// with routines and leaves through ResourceTexture_Routines.
GR_Texture* DeviceTexture(int32_t index)
{
    const TextureEntry* entry = TextureGetUsedEntry(index);
    return entry ? entry->pTexture : nullptr;
}

// Applies a test or change to the texture of a number argument, or to every texture of the group a
// text names; false (after the console line) for an unknown group. all collects the answers.
bool EachTexture(RValue* args, const char* builtin, bool (*apply)(GR_Texture*), bool& all)
{
    all = true;
    if (RValue_Kind(&args[0]) != VALUE_STRING) {
        GR_Texture* texture = DeviceTexture(ZqGI32(args, 0));
        // The null test must come first, as IsLoaded reads through the pointer.
        all = texture != nullptr && apply(texture);
        return true;
    }
    const char* name = RValue_GetString(&args[0]);
    const TextureGroup* group = TextureGroupFind(name);
    if (group == nullptr) {
        g_pDebugConsole->Printf("%s(): Texture group %s not found\n", builtin, name);
        return false;
    }
    // A failure does not end the loop, so later pages are still prefetched or flushed: with pages
    // 3 and 7 and no texture for 3, page 7 is handled and all ends false. A group without pages
    // leaves all true.
    for (int32_t i = 0; i < group->pageCount; ++i) {
        GR_Texture* texture = DeviceTexture(group->pages[i]);
        if (texture == nullptr || !apply(texture))
            all = false;
    }
    return true;
}

bool Prefetch(GR_Texture* texture)
{
    PrefetchTexture(texture);
    return true;
}

bool Flush(GR_Texture* texture)
{
    FlushTexture(texture);
    return true;
}

bool IsLoaded(GR_Texture* texture)
{
    return texture->pObjects != nullptr;
}

RESOURCE_ROUTINE(F_TexturePrefetch)
{
    // The script gets -1 whether or not the group was found; what EachTexture reports is not used
    // here.
    RValue_SetReal(&result, -1.0);
    bool all = false;
    EachTexture(args, "texture_prefetch", Prefetch, all);
}

RESOURCE_ROUTINE(F_TextureFlush)
{
    RValue_SetReal(&result, -1.0);
    bool all = false;
    EachTexture(args, "texture_flush", Flush, all);
}

RESOURCE_ROUTINE(F_TextureDebugMessages)
{
    g_TextureDebugLevel = ZqGI32(args, 0);
}

RESOURCE_ROUTINE(F_TextureIsReady)
{
    bool all = false;
    const bool found = EachTexture(args, "texture_is_ready", IsLoaded, all);
    // Both flags are needed: EachTexture sets all to true before it looks up the group, so for an
    // unknown group only found is false.
    RValue_SetReal(&result, found && all ? 1.0 : 0.0);
}

// The group a text argument names, after the count check; null for an unknown group.
const TextureGroup* GroupArg(int argc, RValue* args, const char* builtin)
{
    if (argc != 1)
        RuntimeError("%s() - needs the name of the texture group", builtin);
    return TextureGroupFind(ZqGS(args, 0));
}

RESOURCE_ROUTINE(F_TextureGroupGetTextures)
{
    // Set before the argument is looked at, so an unknown group gives an array of length 0.
    Resource_NewArray(result, 0);
    const TextureGroup* group = GroupArg(argc, args, "texturegroup_get_textures");
    if (group == nullptr)
        return;
    RValue* out = Resource_NewArray(result, group->pageCount);
    for (int32_t i = 0; i < group->pageCount; ++i)
        RValue_SetReal(&out[i], double(group->pages[i]));
}

// The member pointers pick the list and its count at compile time, so one body serves sprites,
// fonts and tilesets. They must belong together, since the count bounds the reads from the list.
template <const uint8_t* TextureGroup::*List, int32_t TextureGroup::*Count>
void GroupAssets(RValue& result, int argc, RValue* args, const char* builtin)
{
    Resource_NewArray(result, 0);
    const TextureGroup* group = GroupArg(argc, args, builtin);
    if (group == nullptr || group->*List == nullptr)
        return;
    RValue* out = Resource_NewArray(result, group->*Count);
    // Ids are packed as 4-byte little-endian numbers, so entry 2 is read from bytes 8 to 11. The
    // step through int32_t keeps the sign: 0xFFFFFFFF becomes -1, not 4294967295.
    for (int32_t i = 0; i < group->*Count; ++i)
        RValue_SetReal(&out[i], double(int32_t(ReadU32LE(group->*List + 4 * size_t(i)))));
}

RESOURCE_ROUTINE(F_TextureGroupGetSprites)
{
    GroupAssets<&TextureGroup::sprites, &TextureGroup::spriteCount>(result, argc, args, "texturegroup_get_sprites");
}

RESOURCE_ROUTINE(F_TextureGroupGetFonts)
{
    GroupAssets<&TextureGroup::fonts, &TextureGroup::fontCount>(result, argc, args, "texturegroup_get_fonts");
}

RESOURCE_ROUTINE(F_TextureGroupGetTilesets)
{
    GroupAssets<&TextureGroup::tilesets, &TextureGroup::tilesetCount>(result, argc, args,
                                                                      "texturegroup_get_tilesets");
}

constexpr BuiltinRoutine kRoutines[] = {
    {"texture_is_ready", F_TextureIsReady},
    {"texture_prefetch", F_TexturePrefetch},
    {"texture_flush", F_TextureFlush},
    {"texture_debug_messages", F_TextureDebugMessages},
    {"texturegroup_get_textures", F_TextureGroupGetTextures},
    {"texturegroup_get_sprites", F_TextureGroupGetSprites},
    {"texturegroup_get_fonts", F_TextureGroupGetFonts},
    {"texturegroup_get_tilesets", F_TextureGroupGetTilesets},
};

} // namespace

BuiltinRoutines ResourceTexture_Routines()
{
    return kRoutines;
}
