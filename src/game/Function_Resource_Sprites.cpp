// The sprite built-ins: a sprite's frames, origin, collision box and mask, playback speed,
// nine-slice data and textures; and the instances that follow a changed sprite.
#include "game/Function_Resource.h"
#include "game/Function_Resource_Routines.h"

#include "core/Console.h"
#include "game/Collision_Tree.h"
#include "game/Instance.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "game/Room.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "sprite/Sprite_Runtime.h"
#include "vm/RuntimeError.h"

// Reads and changes sprites for scripts, and keeps instances in step with them. Routines that
// alter the origin or the collision box finish by calling Instances_SpriteChanged, which marks
// every instance showing that sprite in the current room; it is also installed as g_SpriteChanged,
// so sprite code elsewhere can trigger the same refresh. The nine-slice routines share objects
// between scripts and sprites. Prefetching and flushing use one walk over a sprite's textures and
// differ only in the function applied to each.
void Instances_SpriteChanged(int32_t spriteIndex)
{
    // Without a current room there are no instance lists to go through.
    if (g_pCurrentRoom == nullptr)
        return;
    // Deactivated instances are included, so that they do not come back with an outdated box.
    for (const InstanceChain* list : {&g_pCurrentRoom->m_active, &g_pCurrentRoom->m_deactivated})
        for (CInstance* inst = list->head; inst != nullptr; inst = inst->m_pNextDepth)
            if (inst->i_spriteindex == spriteIndex) {
                // The flag marks the instance's own box as outdated, while the call tells the
                // collision code; both are needed for the change to be noticed.
                inst->m_instFlags |= INST_BBOX_DIRTY;
                Collision_MarkMoved(inst);
            }
}

namespace {
// Sprites changed at run time (replaced, downloaded, merged) refresh the boxes of the instances
// that show them.
const bool s_SpriteChangedHookInstalled = (g_SpriteChanged = Instances_SpriteChanged, true);
} // namespace

namespace {

// The quiet lookup: null for a missing sprite and nothing on the console, unlike SpriteOrReport.
CSprite* SpriteArg(RValue* args, int at = 0)
{
    return Sprite_Data(ZqGI32(args, at));
}

// The sprite of argument 0, or null after the console line a bad index writes.
CSprite* SpriteOrReport(RValue* args)
{
    const int32_t index = ZqGI32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        g_pDebugConsole->Printf("Sprite id %d not found\n", index);
    return sprite;
}

RESOURCE_ROUTINE(F_SpriteExists)
{
    RValue_SetReal(&result, Sprite_Exists(ZqGI32(args, 0)) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_SpriteGetName)
{
    RValue_SetString(&result, Sprite_GetName(ZqGI32(args, 0)));
}

// Field selects which integer member is read. Since an origin can itself be -1, that answer does
// not prove that the sprite is missing.
template <int32_t CSprite::*Field> RESOURCE_ROUTINE(F_SpriteGetInt)
{
    const CSprite* sprite = SpriteArg(args);
    RValue_SetReal(&result, sprite ? double(sprite->*Field) : -1.0);
}

// Edge indexes bbox in the order left, top, right, bottom, so the right edge is 2 and the top is
// 1, as the table uses them.
template <int Edge> RESOURCE_ROUTINE(F_SpriteGetBBox)
{
    const CSprite* sprite = SpriteArg(args);
    RValue_SetReal(&result, sprite ? double(sprite->bbox[Edge]) : -1.0);
}

// Takes the place of built-ins that have no effect here, so that scripts calling them still get a
// number.
RESOURCE_ROUTINE(F_SpriteZero)
{
    RValue_SetReal(&result, 0.0);
}

RESOURCE_ROUTINE(F_SpriteSetOffset)
{
    const int32_t index = ZqGI32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return;
    sprite->xOrigin = ZqGI32(args, 1);
    sprite->yOrigin = ZqGI32(args, 2);
    // Runs after both origin values are set, so that the box is worked out from the new ones, and
    // before the instances are marked.
    sprite->CalcBoundingBox();
    Instances_SpriteChanged(index);
}

RESOURCE_ROUTINE(F_SpriteSetBBoxMode)
{
    const int32_t index = ZqGI32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return;
    // The sprite is updated before its instances are told, here as in sprite_set_bbox.
    sprite->SetBBoxMode(ZqGI32(args, 1));
    Instances_SpriteChanged(index);
}

RESOURCE_ROUTINE(F_SpriteSetBBox)
{
    const int32_t index = ZqGI32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr)
        return;
    sprite->SetBBox(ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4));
    Instances_SpriteChanged(index);
}

RESOURCE_ROUTINE(F_SpriteCollisionMask)
{
    CSprite* sprite = SpriteArg(args);
    // A sprite without frames has nothing to build a mask from.
    if (sprite == nullptr || sprite->frameCount < 1)
        return;
    if (sprite->kind == SPRITE_KIND_VECTOR)
        RuntimeError("sprite_collision_mask: not supported for vector sprites");
    sprite->precise = true;
    // The last argument moves into the top byte of a 32-bit value: 255 becomes 0xFF000000.
    // Argument 1 counts as true only above 0.
    sprite->CollisionMask(ZqGR(args, 1) > 0.0, ZqGI32(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5),
                          ZqGF(args, 6), ZqGI32(args, 7), ZqGU32(args, 8) << 24);
}

RESOURCE_ROUTINE(F_SpriteGetSpeed)
{
    // Written first, so a missing sprite leaves -1 behind along with its console line.
    RValue_SetReal(&result, -1.0);
    if (const CSprite* sprite = SpriteOrReport(args))
        RValue_SetReal(&result, double(sprite->playbackSpeed));
}

RESOURCE_ROUTINE(F_SpriteGetSpeedType)
{
    RValue_SetReal(&result, -1.0);
    if (const CSprite* sprite = SpriteOrReport(args))
        RValue_SetReal(&result, double(sprite->playbackSpeedUnit));
}

RESOURCE_ROUTINE(F_SpriteSetSpeed)
{
    if (CSprite* sprite = SpriteOrReport(args)) {
        sprite->playbackSpeed = ZqGF(args, 1);
        // Speed and unit are stored together and unchecked. No instance is marked, since neither
        // affects a box.
        sprite->playbackSpeedUnit = ZqGI32(args, 2);
    }
}

// Frees what result held before overwriting it, then stores the pointer itself; the object is not
// copied.
void SetObjectResult(RValue& result, ZqObjectBase* object)
{
    RValue_Free(&result);
    result.pObj = object;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

RESOURCE_ROUTINE(F_SpriteGetNineSlice)
{
    if (argc != 1)
        RuntimeError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    CSprite* sprite = SpriteOrReport(args);
    if (sprite == nullptr) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    // Reading can change the sprite: one without nine-slice data gets a fresh object here, so that
    // a script always has something to edit.
    if (sprite->nineSlice == nullptr)
        sprite->SetNineSlice(new CNineSliceData());
    // The script receives the sprite's own object, so edits to it reach the sprite.
    SetObjectResult(result, sprite->nineSlice);
}

RESOURCE_ROUTINE(F_SpriteSetNineSlice)
{
    // This remains the result in every case, success included, so it tells a script nothing about
    // the outcome.
    RValue_SetReal(&result, -1.0);
    if (argc != 2)
        RuntimeError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    CSprite* sprite = SpriteOrReport(args);
    if (sprite == nullptr)
        return;
    const RValue& value = args[1];
    if (RValue_Kind(&value) == VALUE_OBJECT) {
        // The kind is checked before the cast below. An object of another kind falls through to
        // the console line at the end.
        if (value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_NINESLICE) {
            sprite->SetNineSlice(static_cast<CNineSliceData*>(value.pObj));
            return;
        }
    } else if (ZqGR(args, 1) == -1.0) {
        // The number -1 removes the nine-slice data; any other number is reported as invalid.
        sprite->SetNineSlice(nullptr);
        return;
    }
    g_pDebugConsole->Printf(
        "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

RESOURCE_ROUTINE(F_SpriteNineSliceCreate)
{
    // The new object belongs to no sprite until it is passed to sprite_set_nineslice.
    SetObjectResult(result, new CNineSliceData());
}

// The device texture that holds a frame, or null.
GR_Texture* FrameTexture(const CSprite* sprite, int frame)
{
    int index = sprite->FrameTexture(frame);
    // A frame with a texture page entry lives on that page, so the page's texture replaces the
    // frame's own index.
    if (const TexturePageEntry* entry = sprite->FrameEntry(frame))
        index = entry->tp;
    const TextureEntry* texture = TextureGetUsedEntry(index);
    return texture ? texture->pTexture : nullptr;
}

// Lets one walk serve four built-ins: the name for console messages and the action for each
// texture.
struct TextureWalk
{
    const char* prefix; // "sprite_prefetch" and its kin
    // Called once per frame, so frames that share a page pass the same texture again; it must
    // tolerate repeats. It is never given null.
    void (*apply)(GR_Texture*);
};

// Every frame's texture, or a skeleton's atlas pages; false when the sprite is refused.
bool WalkSprite(const TextureWalk& walk, const CSprite* sprite, int32_t index)
{
    if (sprite->kind == SPRITE_KIND_VECTOR) {
        g_pDebugConsole->Printf("%s: not supported for vector sprites (sprite id %d)\n", walk.prefix, index);
        return false;
    }
    if (sprite->kind == SPRITE_KIND_SKELETON) {
        if (sprite->skeleton == nullptr) {
            g_pDebugConsole->Printf("%s: spine sprite does not have skeleton (sprite id %d)\n", walk.prefix, index);
            return false;
        }
        for (int page = 0; page < sprite->skeleton->GetAtlasPageCount(); ++page) {
            const TextureEntry* texture = TextureGetUsedEntry(sprite->skeleton->GetAtlasTexture(page));
            // A bad atlas page is reported and skipped, and the pages after it are still handled.
            if (texture == nullptr || texture->pTexture == nullptr)
                g_pDebugConsole->Printf("%s: spine sprite atlas texture not valid (sprite id %d)\n", walk.prefix,
                                        index);
            else
                walk.apply(texture->pTexture);
        }
        return false;
    }
    // Frames without a device texture are passed over silently.
    for (int frame = 0; frame < sprite->frameCount; ++frame)
        if (GR_Texture* texture = FrameTexture(sprite, frame))
            walk.apply(texture);
    return true;
}

void WalkOne(RValue& result, RValue* args, const TextureWalk& walk)
{
    // An unknown sprite keeps this 0 and is only reported on the console; -1 is for a false from
    // WalkSprite.
    RValue_SetReal(&result, 0.0);
    const int32_t index = ZqGI32(args, 0);
    const CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) {
        g_pDebugConsole->Printf("%s: Sprite id %d not found\n", walk.prefix, index);
        return;
    }
    if (!WalkSprite(walk, sprite, index))
        RValue_SetReal(&result, -1.0);
}

void WalkMany(RValue& result, RValue* args, const TextureWalk& walk)
{
    // Becomes 0 only once the whole array has been walked.
    RValue_SetReal(&result, -1.0);
    if (RValue_Kind(&args[0]) != VALUE_ARRAY) {
        g_pDebugConsole->Printf("%s: parameter should be array of sprite indices\n", walk.prefix);
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].pArray;
    // An empty array may lack storage; it is valid and gives 0.
    if (array == nullptr || (array->m_length > 0 && array->m_elements == nullptr)) {
        g_pDebugConsole->Printf("%s: array parameter invalid\n", walk.prefix);
        return;
    }
    for (int32_t i = 0; i < array->m_length; ++i) {
        const int32_t index = ZqGI32(array->m_elements, i);
        const CSprite* sprite = Sprite_Data(index);
        if (sprite == nullptr) {
            g_pDebugConsole->Printf("%s: Sprite id %d not found\n", walk.prefix, index);
            continue;
        }
        // An unknown index is skipped, but a false here ends the walk. For a list of normal,
        // unknown, vector, normal, the first is handled, the second reported, the third stops the
        // loop and the fourth is never reached; the result is -1.
        if (!WalkSprite(walk, sprite, index))
            return;
    }
    RValue_SetReal(&result, 0.0);
}

RESOURCE_ROUTINE(F_SpritePrefetch)
{
    WalkOne(result, args, {"sprite_prefetch", PrefetchTexture});
}

RESOURCE_ROUTINE(F_SpriteFlush)
{
    // Has to come before the textures are flushed, because vertices still waiting may use them.
    FlushVerts();
    WalkOne(result, args, {"sprite_flush", FlushTexture});
}

RESOURCE_ROUTINE(F_SpritePrefetchMulti)
{
    WalkMany(result, args, {"sprite_prefetch_multi", PrefetchTexture});
}

RESOURCE_ROUTINE(F_SpriteFlushMulti)
{
    FlushVerts();
    WalkMany(result, args, {"sprite_flush_multi", FlushTexture});
}

RESOURCE_ROUTINE(F_SpriteDelete)
{
    const int32_t index = ZqGI32(args, 0);
    // Three answers: -1 when there is no such sprite, 0 when Sprite_Delete fails and 1 when it
    // succeeds.
    RValue_SetReal(&result, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1.0 : 0.0) : -1.0);
}

// The template arguments carry the meaning of each row, so a wrong member or edge number would
// compile and quietly return another value.
constexpr BuiltinRoutine kRoutines[] = {
    {"sprite_exists", F_SpriteExists},
    {"sprite_get_name", F_SpriteGetName},
    {"sprite_get_number", F_SpriteGetInt<&CSprite::frameCount>},
    {"sprite_get_width", F_SpriteGetInt<&CSprite::width>},
    {"sprite_get_height", F_SpriteGetInt<&CSprite::height>},
    {"sprite_get_xoffset", F_SpriteGetInt<&CSprite::xOrigin>},
    {"sprite_get_yoffset", F_SpriteGetInt<&CSprite::yOrigin>},
    {"sprite_get_bbox_mode", F_SpriteGetInt<&CSprite::bboxMode>},
    {"sprite_get_bbox_left", F_SpriteGetBBox<0>},
    {"sprite_get_bbox_right", F_SpriteGetBBox<2>},
    {"sprite_get_bbox_top", F_SpriteGetBBox<1>},
    {"sprite_get_bbox_bottom", F_SpriteGetBBox<3>},
    {"sprite_collision_mask", F_SpriteCollisionMask},
    {"sprite_set_cache_size", F_SpriteZero},
    {"sprite_set_cache_size_ext", F_SpriteZero},
    {"font_set_cache_size", F_SpriteZero},
    {"sprite_get_tpe", F_SpriteZero},
    {"sprite_set_offset", F_SpriteSetOffset},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode},
    {"sprite_set_bbox", F_SpriteSetBBox},
    {"sprite_delete", F_SpriteDelete},
    {"sprite_prefetch", F_SpritePrefetch},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti},
    {"sprite_flush", F_SpriteFlush},
    {"sprite_flush_multi", F_SpriteFlushMulti},
    {"sprite_set_speed", F_SpriteSetSpeed},
    {"sprite_get_speed_type", F_SpriteGetSpeedType},
    {"sprite_get_speed", F_SpriteGetSpeed},
    {"sprite_get_nineslice", F_SpriteGetNineSlice},
    {"sprite_set_nineslice", F_SpriteSetNineSlice},
    {"sprite_nineslice_create", F_SpriteNineSliceCreate},
};

} // namespace

// Gives access to the table above, which nothing outside this source file can name directly.
BuiltinRoutines ResourceSprite_Routines()
{
    return kRoutines;
}
