#pragma once
// Services of the resource built-in family that the rest of the runner uses: assets found by name
// and named by index, tag-list arguments, and the instances a changed sprite affects.
#include <cstdint>
#include <vector>

struct RValue;

// Asset types, as asset_get_type answers and the tag store keys them.
enum : int32_t {
    ASSET_OBJECT = 0,
    ASSET_SPRITE = 1,
    ASSET_SOUND = 2,
    ASSET_ROOM = 3,
    ASSET_BACKGROUND = 4, // game data of major version 1
    ASSET_PATH = 5,
    ASSET_SCRIPT = 6,
    ASSET_FONT = 7,
    ASSET_TIMELINE = 8,
    ASSET_TILESET = 9, // the background table, in game data of major version 2 or later
    ASSET_SHADER = 10,
    ASSET_SEQUENCE = 11,
    ASSET_ANIMCURVE = 12,
};

// The index of the first table (in a fixed order) holding the exact name, or -1; type is written
// only when something is found.
int32_t Asset_FindByName(const char* name, int32_t* type);
// The asset's name, or null for an unknown type or an index its table does not hold. Script names
// come without their code-entry prefix.
const char* Asset_GetName(int32_t index, int32_t type);

// The tags a built-in argument gives: one string, or the string elements of an array. Anything
// else writes the built-in's console message and gives false. argNumber is 1-based.
bool TagListFromArg(const RValue* arg, int argNumber, const char* builtin, std::vector<const char*>& tags);

// Every instance of the current room (active, then deactivated) showing the sprite gets its
// bounding box marked out of date and joins the collision tree's moved list.
void Instances_SpriteChanged(int32_t spriteIndex);

// The asset tables kept above the game (sounds by the audio folder, backgrounds by the room
// folder, fonts by the drawing folder, sequences, animation curves and timelines by the sequence folder), as the asset
// lookups see them; each owner fills its entry when it is linked in. Until then the kind holds no
// names.
struct AssetTableHooks
{
    // The index of the asset with that name, or -1.
    int32_t (*find)(const char* name);
    // The name of the asset of an index, null when there is none.
    const char* (*name)(int32_t index);
};
extern AssetTableHooks g_SoundAssets;
extern AssetTableHooks g_BackgroundAssets;
extern AssetTableHooks g_FontAssets;
extern AssetTableHooks g_SequenceAssets;
extern AssetTableHooks g_AnimCurveAssets;
extern AssetTableHooks g_TimelineAssets;

// Registers the family's built-ins (the order of the names fixes their ids).
void Function_Resource_Init();
