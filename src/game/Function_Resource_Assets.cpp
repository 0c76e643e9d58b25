// Assets found by name and named by index, and the asset-tag built-ins.
#include "game/Function_Resource.h"
#include "game/Function_Resource_Routines.h"

#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "game/Object_Type.h"
#include "game/Path_Main.h"
#include "game/Tag_Manager.h"
#include "game/Room.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Math.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"

#include <cstring>

namespace {

// Translates between asset names and indices and implements the asset-tag built-ins. A name is
// searched through the tables of kSearchOrder until one holds it, while an index is resolved by a
// switch on its type. Tables owned by higher folders are reached through the hook structs, which
// match nothing until their owner fills them. The tag built-ins turn their arguments into an asset
// reference, a list of strings or both, pass these to the tag store and write a number or array
// back. They set a default result before checking anything, so an early return still leaves a
// usable value.
int32_t BackgroundType()
{
    return g_IsVersion2Data ? ASSET_TILESET : ASSET_BACKGROUND;
}

// Shaders join the search as their table is built; until then they hold no names.
struct NameTable
{
    // The type reported for a match, except that ASSET_BACKGROUND is replaced by whichever
    // background type suits the loaded game data.
    int32_t type;
    // Must give a negative number when the name is absent; 0 is a valid index and ends the search.
    int32_t (*find)(const char* name);
};

// The hook is read at each call because its owner may fill it after this table of functions is set
// up. An empty hook answers like a name that was not found. The wrappers below work the same way.
int32_t FindSound(const char* name) { return g_SoundAssets.find ? g_SoundAssets.find(name) : -1; }
int32_t FindBackground(const char* name) { return g_BackgroundAssets.find ? g_BackgroundAssets.find(name) : -1; }
int32_t FindFont(const char* name) { return g_FontAssets.find ? g_FontAssets.find(name) : -1; }
int32_t FindSequence(const char* name) { return g_SequenceAssets.find ? g_SequenceAssets.find(name) : -1; }
int32_t FindAnimCurve(const char* name) { return g_AnimCurveAssets.find ? g_AnimCurveAssets.find(name) : -1; }
int32_t FindTimeline(const char* name) { return g_TimelineAssets.find ? g_TimelineAssets.find(name) : -1; }

// The order settles duplicate names: if a sprite and a sound share one, the sprite is found.
// Moving a row can change what existing scripts get.
const NameTable kSearchOrder[] = {
    {ASSET_OBJECT, FindObjectByName},   {ASSET_SPRITE, Sprite_Find},     {ASSET_SOUND, FindSound},
    {ASSET_BACKGROUND, FindBackground}, {ASSET_PATH, PathFind},          {ASSET_FONT, FindFont},
    {ASSET_TIMELINE, FindTimeline},     {ASSET_SCRIPT, Script_Find},     {ASSET_ROOM, Room_FindByName},
    {ASSET_SEQUENCE, FindSequence},     {ASSET_ANIMCURVE, FindAnimCurve},
};

} // namespace

// These start as null pointers by constant initialization, which happens before any dynamic
// initializer runs, so an owner filling its hook during startup is not overwritten.
AssetTableHooks g_SoundAssets = {};
AssetTableHooks g_BackgroundAssets = {};
AssetTableHooks g_FontAssets = {};
AssetTableHooks g_SequenceAssets = {};
AssetTableHooks g_AnimCurveAssets = {};
AssetTableHooks g_TimelineAssets = {};

int32_t Asset_FindByName(const char* name, int32_t* type)
{
    if (name == nullptr)
        return -1;
    for (const NameTable& table : kSearchOrder) {
        const int32_t index = table.find(name);
        if (index < 0)
            continue;
        // The type is written only on a match; F_AssetGetType counts on this to keep its preset -1
        // for unknown names.
        if (type != nullptr)
            *type = table.type == ASSET_BACKGROUND ? BackgroundType() : table.type;
        return index;
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t type)
{
    // The tables reached directly are asked whether the index exists before its name is read. The
    // hooks take the index unchecked and answer null themselves for one they do not hold.
    switch (type) {
    case ASSET_OBJECT:
        return ObjectExists(index) ? ObjectGetName(index) : nullptr;
    case ASSET_SPRITE:
        return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    case ASSET_SOUND:
        return g_SoundAssets.name ? g_SoundAssets.name(index) : nullptr;
    case ASSET_ROOM:
        return Room_Exists(index) ? Room_Name(index) : nullptr;
    // Both types lead to the same table whatever the data version, so a caller may pass either
    // one.
    case ASSET_BACKGROUND:
    case ASSET_TILESET:
        return g_BackgroundAssets.name ? g_BackgroundAssets.name(index) : nullptr;
    case ASSET_PATH:
        return PathExists(index) ? PathGetName(index) : nullptr;
    case ASSET_SCRIPT:
        return Script_Exists(index) ? Script_GetName(index) : nullptr;
    case ASSET_FONT:
        return g_FontAssets.name ? g_FontAssets.name(index) : nullptr;
    case ASSET_TIMELINE:
        return g_TimelineAssets.name ? g_TimelineAssets.name(index) : nullptr;
    case ASSET_SEQUENCE:
        return g_SequenceAssets.name ? g_SequenceAssets.name(index) : nullptr;
    case ASSET_ANIMCURVE:
        return g_AnimCurveAssets.name ? g_AnimCurveAssets.name(index) : nullptr;
    // ASSET_SHADER has no case and so gives null like an unknown type.
    default:
        return nullptr;
    }
}

bool TagListFromArg(const RValue* arg, int argNumber, const char* builtin, std::vector<const char*>& tags)
{
    // Cleared before any check, so a false return leaves an empty list and never tags from an
    // earlier use.
    tags.clear();
    const uint32_t kind = RValue_Kind(arg);
    if (kind == VALUE_STRING) {
        tags.push_back(RValue_GetString(arg));
        return true;
    }
    if (kind != VALUE_ARRAY) {
        g_pDebugConsole->Printf("%s: parameter %d should be string or array of strings\n", builtin, argNumber);
        return false;
    }
    const RefDynamicArrayOfRValue* array = arg->pArray;
    // Missing element storage is accepted only for length 0; an empty array is valid and returns
    // true with no tags.
    if (array == nullptr || (array->m_length > 0 && array->m_elements == nullptr)) {
        g_pDebugConsole->Printf("%s: array parameter %d invalid\n", builtin, argNumber);
        return false;
    }
    // Elements that are not strings are skipped silently, so ["a", 5, "b"] yields two tags. The
    // list stores bare pointers and must not outlive the strings behind them.
    for (int32_t i = 0; i < array->m_length; ++i)
        if (RValue_Kind(&array->m_elements[i]) == VALUE_STRING)
            tags.push_back(RValue_GetString(&array->m_elements[i]));
    return true;
}

// Puts a new array of n elements in result and returns its storage for the caller to fill. The
// pointer is read after Resize, which may replace the storage. When n is 0 there is nothing to
// index.
RValue* Resource_NewArray(RValue& result, int32_t n)
{
    CreateRealArray(&result, 0);
    if (n > 0)
        result.pArray->Resize(n);
    return result.pArray->m_elements;
}

namespace {

struct AssetRef
{
    // Both fields stay -1 when a name is not found, and that pair is passed on to the tag store as
    // it is.
    int32_t index = -1;
    int32_t type = -1;
};

// The asset argument: a name, or an index whose type follows at typeArg. The error texts name the
// built-in as its messages always have.
AssetRef AssetFromArgs(const char* shownName, int argc, RValue* args, int typeArg)
{
    AssetRef ref;
    // A name brings its own type from the search, so a type argument given along with it is
    // ignored.
    if (RValue_Kind(&args[0]) == VALUE_STRING) {
        ref.index = Asset_FindByName(RValue_GetString(&args[0]), &ref.type);
        return ref;
    }
    // typeArg is a 0-based position: asset_add_tags(index, tags, type) uses 2, so an index needs
    // at least 3 arguments.
    if (argc <= typeArg)
        RuntimeError("%s() - asset type argument is required", shownName);
    ref.index = ZqGI32(args, 0);
    ref.type = ZqGI32(args, typeArg);
    return ref;
}

RESOURCE_ROUTINE(F_AssetGetIndex)
{
    RValue_SetReal(&result, double(Asset_FindByName(ZqGS(args, 0), nullptr)));
}

RESOURCE_ROUTINE(F_AssetGetType)
{
    int32_t type = -1;
    Asset_FindByName(ZqGS(args, 0), &type);
    RValue_SetReal(&result, double(type));
}

enum class TagChange { Add, Remove, HasAll, HasAny };

// Common body of four built-ins taking an asset, its tags and an optional type. builtin appears in
// the console messages about the tag list, shownName in the raised errors.
void ChangeTags(RValue& result, int argc, RValue* args, const char* builtin, const char* shownName, TagChange change)
{
    RValue_SetReal(&result, 0.0);
    if (argc < 2 || argc > 3)
        RuntimeError("%s() - wrong number of arguments", shownName);
    const AssetRef asset = AssetFromArgs(shownName, argc, args, 2);
    std::vector<const char*> tags;
    if (!TagListFromArg(&args[1], 2, builtin, tags))
        return;
    const int count = int(tags.size());
    bool done = false;
    switch (change) {
    case TagChange::Add:
        done = Tags_Add(asset.index, asset.type, tags.data(), count);
        break;
    case TagChange::Remove:
        done = Tags_Remove(asset.index, asset.type, tags.data(), count);
        break;
    case TagChange::HasAll:
        // The last argument selects the test: true asks for all of the tags, false for at least
        // one.
        done = Tags_HasTags(asset.index, asset.type, tags.data(), count, true);
        break;
    case TagChange::HasAny:
        done = Tags_HasTags(asset.index, asset.type, tags.data(), count, false);
        break;
    }
    RValue_SetReal(&result, done ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_AssetAddTags)
{
    ChangeTags(result, argc, args, "asset_add_tags", "asset_add_tags", TagChange::Add);
}

RESOURCE_ROUTINE(F_AssetRemoveTags)
{
    ChangeTags(result, argc, args, "asset_remove_tags", "asset_remove_tags", TagChange::Remove);
}

RESOURCE_ROUTINE(F_AssetHasTags)
{
    // The two names differ here, so console messages say asset_has_tags while raised errors say
    // asset_has_tag.
    ChangeTags(result, argc, args, "asset_has_tags", "asset_has_tag", TagChange::HasAll);
}

RESOURCE_ROUTINE(F_AssetHasAnyTag)
{
    ChangeTags(result, argc, args, "asset_has_any_tag", "asset_has_any_tag", TagChange::HasAny);
}

RESOURCE_ROUTINE(F_AssetClearTags)
{
    RValue_SetReal(&result, 0.0);
    if (argc < 1 || argc > 2)
        RuntimeError("asset_clear_tags() - wrong number of arguments");
    // No tag argument sits in between, so the type is expected at position 1 rather than 2.
    const AssetRef asset = AssetFromArgs("asset_clear_tags", argc, args, 1);
    RValue_SetReal(&result, Tags_Clear(asset.index, asset.type) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_AssetGetTags)
{
    Resource_NewArray(result, 0);
    if (argc < 1 || argc > 2)
        RuntimeError("asset_get_tags() - wrong number of arguments");
    const AssetRef asset = AssetFromArgs("asset_get_tags", argc, args, 1);
    const TagList* list = Tags_Find(asset.index, asset.type);
    // An asset without a tag list returns the empty array made at the top.
    if (list == nullptr)
        return;
    RValue* out = Resource_NewArray(result, int32_t(list->tags.size()));
    for (size_t i = 0; i < list->tags.size(); ++i)
        RValue_SetString(&out[i], list->tags[i]);
}

RESOURCE_ROUTINE(F_TagGetAssetIds)
{
    Resource_NewArray(result, 0);
    if (argc != 2)
        RuntimeError("tag_get_asset_ids() - wrong number of arguments");
    std::vector<const char*> tags;
    if (!TagListFromArg(&args[0], 1, "tag_get_asset_ids", tags))
        return;
    // The type filter sits between the tags and their count in this call; the two integers are
    // easy to swap.
    const std::vector<int32_t> ids = Tags_GetAssetIds(tags.data(), ZqGI32(args, 1), int(tags.size()));
    RValue* out = Resource_NewArray(result, int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        RValue_SetReal(&out[i], double(ids[i]));
}

RESOURCE_ROUTINE(F_TagGetAssets)
{
    Resource_NewArray(result, 0);
    if (argc != 1)
        RuntimeError("tag_get_assets() - wrong number of arguments");
    std::vector<const char*> tags;
    if (!TagListFromArg(&args[0], 1, "tag_get_assets", tags))
        return;
    const std::vector<const char*> names = Tags_GetAssetNames(tags.data(), int(tags.size()));
    RValue* out = Resource_NewArray(result, int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        RValue_SetString(&out[i], names[i]);
}

// The order in which names are registered fixes the built-in ids, so moving or inserting a row can
// shift them.
constexpr BuiltinRoutine kRoutines[] = {
    {"asset_get_index", F_AssetGetIndex},     {"asset_get_type", F_AssetGetType},
    {"tag_get_asset_ids", F_TagGetAssetIds},  {"tag_get_assets", F_TagGetAssets},
    {"asset_get_tags", F_AssetGetTags},       {"asset_add_tags", F_AssetAddTags},
    {"asset_remove_tags", F_AssetRemoveTags}, {"asset_has_tags", F_AssetHasTags},
    {"asset_has_any_tag", F_AssetHasAnyTag},  {"asset_clear_tags", F_AssetClearTags},
};

} // namespace

BuiltinRoutines ResourceAsset_Routines()
{
    return kRoutines;
}
