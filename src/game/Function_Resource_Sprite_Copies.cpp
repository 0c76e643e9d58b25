// Sprites made and changed while a game runs: added from files or addresses, replaced, duplicated,
// assigned, merged and given the alpha of another sprite.
#include "game/Function_Resource_Routines.h"

#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Runtime.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

namespace {

// The load flags of sprite_add and sprite_replace: the short form gives transparent and smooth
// only, the long form all four.
struct LoadFlags
{
    // The short form leaves precise and preload to the calling routine's defaults.
    bool precise, transparent, smooth, preload;
};

// A file name, image count, flags and origin from args[first]: "name, count, flag, flag, x, y"
// for short calls, "name, count, four flags, x, y" for long ones.
int32_t AddOrReplace(const RValue* args, int first, bool longForm, LoadFlags shortFlags, int32_t replaceIndex)
{
    // All positions count from first, which is 0 for sprite_add and 1 for sprite_replace, where
    // the sprite index comes before the name.
    const char* name = ZqGS(args, first);
    const int count = ZqGI32(args, first + 1);
    LoadFlags flags = shortFlags;
    // In the short form two flags follow the count, so the origin is at first + 4; in the long
    // form four flags move it to first + 6. With first 0 this makes 6 or 8 arguments, with first 1
    // it makes 7 or 9.
    int origin = first + 4;
    if (longForm) {
        flags = {Resource_FlagArg(args, first + 2), Resource_FlagArg(args, first + 3), Resource_FlagArg(args, first + 4), Resource_FlagArg(args, first + 5)};
        origin = first + 6;
    } else {
        // These two overwrite whatever the caller put into shortFlags.
        flags.transparent = Resource_FlagArg(args, first + 2);
        flags.smooth = Resource_FlagArg(args, first + 3);
    }
    const int x = ZqGI32(args, origin), y = ZqGI32(args, origin + 1);
    // A negative index means "add" and returns what Sprite_Add answers; otherwise the result is 1
    // or 0 for the success of the replacement.
    if (replaceIndex < 0)
        return Sprite_Add(name, count, flags.precise, flags.transparent, flags.smooth, flags.preload, x, y);
    return Sprite_Replace(replaceIndex, name, count, flags.precise, flags.transparent, flags.smooth, flags.preload, x,
                          y)
               ? 1
               : 0;
}

RESOURCE_ROUTINE(F_SpriteAdd)
{
    // Only exactly 8 arguments select the long form; any other count is read as the short one.
    RValue_SetReal(&result, double(AddOrReplace(args, 0, argc == 8, {false, false, false, false}, -1)));
}

RESOURCE_ROUTINE(F_SpriteReplace)
{
    // Stays the answer when the argument count or the index is refused.
    RValue_SetReal(&result, -1.0);
    const int32_t index = ZqGI32(args, 0);
    if ((argc != 7 && argc != 9) || index < 0 || index >= Sprite_TableSize())
        return;
    // Short calls default to precise and preload on, unlike sprite_add, where both are off.
    RValue_SetReal(&result, double(AddOrReplace(args, 1, argc == 9, {true, false, false, true}, index)));
}

RESOURCE_ROUTINE(F_SpriteDuplicate)
{
    // Stays the answer for a missing sprite and for the kinds refused below.
    RValue_SetReal(&result, -1.0);
    const int32_t index = ZqGI32(args, 0);
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return;
    if (sprite->kind == SPRITE_KIND_VECTOR) {
        RuntimeError("sprite_duplicate: not supported for vector sprites");
        return;
    }
    if (sprite->kind == SPRITE_KIND_SKELETON) {
        RuntimeError("sprite_duplicate: not supported for skeleton based sprites");
        return;
    }
    RValue_SetReal(&result, double(Sprite_Duplicate(index)));
}

// The checks sprite_assign and sprite_merge share, in their order; false after raising.
bool PairAllowed(const char* verb, const CSprite* destination, const CSprite* source)
{
    // Must come first, because the checks below read the kind through both pointers.
    if (destination == nullptr || source == nullptr) {
        RuntimeError("Cannot %s to or from non-existing sprite", verb);
        return false;
    }
    // The order decides which message appears: vector is tested before skeleton, and destination
    // before source. A skeleton destination with a vector source is therefore reported for its
    // source.
    const struct
    {
        const CSprite* sprite;
        int32_t kind;
        const char* refusal;
        const char* side;
    } checks[] = {
        {destination, SPRITE_KIND_VECTOR, "not supported for vector sprites", "destination sprite is a vector sprite"},
        {source, SPRITE_KIND_VECTOR, "not supported for vector sprites", "source sprite is a vector sprite"},
        {destination, SPRITE_KIND_SKELETON, "not supported for skeleton based sprites",
         "destination sprite is a skeleton sprite"},
        {source, SPRITE_KIND_SKELETON, "not supported for skeleton based sprites", "source sprite is a skeleton sprite"},
    };
    for (const auto& check : checks)
        if (check.sprite->kind == check.kind) {
            // For the verb "assign" and a vector source this reads "sprite_assign: not supported
            // for vector sprites - source sprite is a vector sprite".
            RuntimeError("sprite_%s: %s - %s", verb, check.refusal, check.side);
            return false;
        }
    return true;
}

RESOURCE_ROUTINE(F_SpriteAssign)
{
    const int32_t destination = ZqGI32(args, 0), source = ZqGI32(args, 1);
    // Sprite_Assign runs only for an allowed pair, so a refused pair raises its own message and
    // not this one too.
    if (PairAllowed("assign", Sprite_Data(destination), Sprite_Data(source)) && !Sprite_Assign(destination, source))
        RuntimeError("Error assigning a sprite.");
}

RESOURCE_ROUTINE(F_SpriteMerge)
{
    CSprite* destination = Sprite_Data(ZqGI32(args, 0));
    const CSprite* source = Sprite_Data(ZqGI32(args, 1));
    // Merge is called on the destination, and PairAllowed has already ruled out null for both.
    if (PairAllowed("merge", destination, source))
        destination->Merge(source);
}

RESOURCE_ROUTINE(F_SpriteSetAlphaFromSprite)
{
    CSprite* sprite = Sprite_Data(ZqGI32(args, 0));
    const CSprite* source = Sprite_Data(ZqGI32(args, 1));
    // A missing sprite is ignored without an error, unlike in sprite_assign and sprite_merge.
    if (sprite == nullptr || source == nullptr)
        return;
    // The two sides are tested separately so that the message can say which sprite is the vector
    // one.
    if (sprite->kind == SPRITE_KIND_VECTOR) {
        RuntimeError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector "
                     "sprite");
        return;
    }
    if (source->kind == SPRITE_KIND_VECTOR) {
        RuntimeError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency "
                     "from is a vector sprite");
        return;
    }
    sprite->SetAlphaFromSprite(source);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite},
    {"sprite_add", F_SpriteAdd},
    {"sprite_replace", F_SpriteReplace},
    {"sprite_duplicate", F_SpriteDuplicate},
    {"sprite_assign", F_SpriteAssign},
    {"sprite_merge", F_SpriteMerge},
};

} // namespace

// Hands out the table, which lives as long as the program.
BuiltinRoutines ResourceSpriteCopy_Routines()
{
    return kRoutines;
}
