// Sprite information built-ins: what a sprite is made of, its frames' texture coordinates and
// their texture handles. They change nothing.
#include "draw/Function_Draw.h"

#include "game/Instance.h"
#include "gfx/Texture_Table.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/GC_Object.h"
#include "vm/Object_Property.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"

#include <cmath>

namespace {

// Adds the result and the caller to what a routine can use, since these built-ins answer with a
// value. The caller matters where a negative subimage means its current frame.
#define INFO_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance*, int, RValue* args)

void PutReal(ZqObjectBase* obj, const char* name, double value)
{
    RValue v;
    RValue_SetReal(&v, value);
    PutValue(obj, &v, name, false);
}

void PutBool(ZqObjectBase* obj, const char* name, bool value)
{
    RValue v;
    RValue_SetBool(&v, value);
    PutValue(obj, &v, name, false);
}

// Unlike the numeric helpers, this one has to free its temporary, because the value holds a
// string.
void PutString(ZqObjectBase* obj, const char* name, const char* text)
{
    RValue v;
    // Gives v a defined kind first, so RValue_SetString does not meet an uninitialised value.
    RValue_SetUndefined(&v);
    RValue_SetString(&v, text);
    PutValue(obj, &v, name, false);
    RValue_Free(&v);
}

// One frame's page entry as a struct; zeros and texture -1 for a frame without one.
void PutFrame(RValue* out, const TexturePageEntry* e)
{
    RValue_NewStruct(out);
    ZqObjectBase* frame = out->pObj;
    // Stays in force until the function returns and so spans all the puts below. The other
    // builders in the file open the same scope right after making their struct.
    ContextStackScope owner(frame);
    // An all-zero entry stands in for a missing one, so a single run of puts serves both cases.
    const TexturePageEntry none{};
    const TexturePageEntry& f = e != nullptr ? *e : none;
    PutReal(frame, "x", f.x);
    PutReal(frame, "y", f.y);
    PutReal(frame, "w", f.w);
    PutReal(frame, "h", f.h);
    PutReal(frame, "x_offset", f.xoffset);
    PutReal(frame, "y_offset", f.yoffset);
    PutReal(frame, "crop_width", f.cropWidth);
    PutReal(frame, "crop_height", f.cropHeight);
    PutReal(frame, "original_width", f.boundingWidth);
    PutReal(frame, "original_height", f.boundingHeight);
    PutReal(frame, "texture", e != nullptr ? f.tp : -1);
}

// "frames": one struct per frame, the array made at its full length and filled from the end; a
// sprite without frames keeps the real 0 there.
void PutFrames(ZqObjectBase* info, const CSprite* sprite)
{
    if (sprite->frameCount <= 0) {
        PutReal(info, "frames", 0);
        return;
    }
    RValue frames;
    frames.pArray = CreateArrayRef();
    frames.flags = 0;
    frames.kind = VALUE_ARRAY;
    // The array goes into the struct while still empty and is filled afterwards through the local
    // value. This relies on both sharing one array, so the local reference must be kept until the
    // loop has ended.
    PutValue(info, &frames, "frames", false);
    frames.pArray->Resize(sprite->frameCount);
    for (int32_t i = sprite->frameCount - 1; i >= 0; --i)
        PutFrame(&frames.pArray->m_elements[i], sprite->FrameEntry(i));
    // Gives up the local reference only now, since the loop above still writes through it.
    RValue_Free(&frames);
}

// An array of count elements made at its full length and filled from the last one down; a group
// without elements leaves the real 0 under its key.
template <typename Fill>
void PutArray(ZqObjectBase* info, const char* name, size_t count, Fill fill)
{
    if (count == 0) {
        PutReal(info, name, 0);
        return;
    }
    RValue array;
    array.pArray = CreateArrayRef();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    // Stored before it is filled, as in PutFrames, so the array already hangs on the info struct
    // while fill creates further values.
    PutValue(info, &array, name, false);
    array.pArray->Resize(int64_t(count));
    // The unsigned index is compared before it is decremented, so the last call gets element 0.
    // fill receives the element to write and its index, and runs before PutArray returns, which
    // lets callers capture locals by reference.
    for (size_t i = count; i-- > 0;)
        fill(&array.pArray->m_elements[i], i);
    RValue_Free(&array);
}

void PutBone(RValue* out, const SkBoneData* bone)
{
    RValue_NewStruct(out);
    ZqObjectBase* s = out->pObj;
    ContextStackScope owner(s);
    RValue parent;
    RValue_SetUndefined(&parent);
    // A root bone has no parent and keeps undefined under the key, which a script can tell from a
    // bone name.
    if (bone->parent != nullptr)
        RValue_SetString(&parent, bone->parent->name.c_str());
    PutValue(s, &parent, "parent", false);
    RValue_Free(&parent);
    PutString(s, "name", bone->name.c_str());
    PutReal(s, "index", bone->index);
    PutReal(s, "length", bone->length);
    PutReal(s, "x", bone->x);
    PutReal(s, "y", bone->y);
    PutReal(s, "rotation", bone->rotation);
    PutReal(s, "scale_x", bone->scaleX);
    PutReal(s, "scale_y", bone->scaleY);
    PutReal(s, "shear_x", bone->shearX);
    PutReal(s, "shear_y", bone->shearY);
    PutReal(s, "transform_mode", int(bone->transformMode));
}

// The texts differ from those of skeleton_slot_data: a missing bone is "(none)" here and empty
// there, and the attachment name is given as stored, even if empty.
void PutSlot(RValue* out, const SkSlotData* slot)
{
    RValue_NewStruct(out);
    ZqObjectBase* s = out->pObj;
    ContextStackScope owner(s);
    PutString(s, "name", slot->name.c_str());
    PutReal(s, "index", slot->index);
    PutString(s, "bone", slot->boneData != nullptr ? slot->boneData->name.c_str() : "(none)");
    PutString(s, "attachment", slot->attachmentName.c_str());
    PutReal(s, "red", slot->color.r);
    PutReal(s, "green", slot->color.g);
    PutReal(s, "blue", slot->color.b);
    PutReal(s, "alpha", slot->color.a);
    PutReal(s, "blend_mode", int(slot->blendMode));
    // The four dark keys exist only for slots that have a dark colour, so a script must check for
    // them before reading.
    if (slot->hasDarkColor) {
        PutReal(s, "dark_red", slot->darkColor.r);
        PutReal(s, "dark_green", slot->darkColor.g);
        PutReal(s, "dark_blue", slot->darkColor.b);
        PutReal(s, "dark_alpha", slot->darkColor.a);
    }
}

void PutSkeleton(ZqObjectBase* info, const CSkeletonSprite* skeleton)
{
    const int pages = skeleton->GetAtlasPageCount();
    PutReal(info, "num_atlas", pages);
    // The count is converted to an unsigned size, so it must not be negative. With 0 pages the key
    // holds the number 0 and not an array.
    PutArray(info, "atlas_textures", size_t(pages),
             [&](RValue* v, size_t i) { RValue_SetReal(v, skeleton->GetAtlasTexture(int(i))); });
    PutBool(info, "premultiplied", skeleton->GetPremultiplied());
    const SkSkeletonData* data = skeleton->GetSkeletonData();
    // The atlas keys are already in place here; without skeleton data the names, bones and slots
    // are simply absent.
    if (data == nullptr)
        return;
    PutArray(info, "animation_names", data->animations.size(), [&](RValue* v, size_t i) {
        RValue_SetString(v, data->animations[i]->name.c_str());
    });
    PutArray(info, "skin_names", data->skins.size(),
             [&](RValue* v, size_t i) { RValue_SetString(v, data->skins[i]->name.c_str()); });
    PutArray(info, "bones", data->bones.size(), [&](RValue* v, size_t i) { PutBone(v, data->bones[i]); });
    PutArray(info, "slots", data->slots.size(), [&](RValue* v, size_t i) { PutSlot(v, data->slots[i]); });
}

void PutSequence(ZqObjectBase* info, const SpriteSequenceInfo& sequence)
{
    // A flag without entries and no flag at all look different to a script: the first gives the
    // number 0 under "messages", the second gives no such key. "frame_info" follows the same rule.
    if (sequence.hasMessages)
        PutArray(info, "messages", sequence.messages.size(), [&](RValue* v, size_t i) {
            RValue_NewStruct(v);
            ContextStackScope owner(v->pObj);
            PutReal(v->pObj, "frame", sequence.messages[i].frame);
            // A message without text is reported as an empty string, so PutString does not get a
            // null pointer.
            PutString(v->pObj, "message", sequence.messages[i].text ? sequence.messages[i].text : "");
        });
    if (sequence.hasFrames)
        PutArray(info, "frame_info", sequence.frames.size(), [&](RValue* v, size_t i) {
            RValue_NewStruct(v);
            ContextStackScope owner(v->pObj);
            PutReal(v->pObj, "frame", sequence.frames[i].frame);
            PutReal(v->pObj, "duration", sequence.frames[i].duration);
            PutReal(v->pObj, "image_index", sequence.frames[i].imageIndex);
        });
}

// An unknown sprite raises no error: the routine returns without writing the result. Otherwise it
// builds one struct, with the common keys first and then those that depend on the sprite's kind
// and sequence.
INFO_ROUTINE(F_SpriteGetInfo)
{
    CSprite* sprite = Sprite_Data(ZqGI32(args, 0));
    if (sprite == nullptr)
        return;
    RValue_NewStruct(&result);
    ZqObjectBase* info = result.pObj;
    ContextStackScope owner(info);
    PutReal(info, "width", sprite->width);
    PutReal(info, "height", sprite->height);
    PutReal(info, "xoffset", sprite->xOrigin);
    PutReal(info, "yoffset", sprite->yOrigin);
    PutBool(info, "transparent", sprite->transparent);
    PutBool(info, "smooth", sprite->smooth);
    PutBool(info, "preload", sprite->preload);
    PutReal(info, "type", sprite->kind);
    PutReal(info, "bbox_left", sprite->bbox[0]);
    PutReal(info, "bbox_top", sprite->bbox[1]);
    PutReal(info, "bbox_right", sprite->bbox[2]);
    PutReal(info, "bbox_bottom", sprite->bbox[3]);
    PutString(info, "name", sprite->name != nullptr ? sprite->name : "");
    PutReal(info, "num_subimages", sprite->frameCount);
    // Without the sequence folder a sprite with a sequence reports its entry's speed and unit.
    SpriteSequenceInfo sequence;
    // The sprite's own speed and unit are written first so that the hook, when one is installed,
    // can replace them. Without a sequence the struct keeps its default values.
    if (sprite->sequence != nullptr) {
        sequence.speed = sprite->playbackSpeed;
        sequence.speedType = sprite->playbackSpeedUnit;
        if (g_SpriteSequenceHooks.describe)
            g_SpriteSequenceHooks.describe(sprite->sequence, &sequence);
    }
    PutReal(info, "frame_speed", sequence.speed);
    PutReal(info, "frame_type", sequence.speedType);
    PutBool(info, "use_mask", sprite->precise);
    // Reports 0 until the masks have been built; asking does not build them.
    PutReal(info, "num_masks", sprite->masksBuilt ? sprite->maskCount : 0);
    if (sprite->kind == SPRITE_KIND_SKELETON && sprite->skeleton != nullptr)
        PutSkeleton(info, sprite->skeleton);
    // Only bitmaps get a "frames" key. A skeleton sprite gets the keys from PutSkeleton instead,
    // and a vector sprite gets neither group.
    if (sprite->kind == SPRITE_KIND_BITMAP)
        PutFrames(info, sprite);
    RValue nine;
    // Wraps the sprite's existing object rather than making a new one, and nine is not freed
    // afterwards. Without one the key is still there, holding undefined.
    if (sprite->nineSlice != nullptr) {
        nine.pObj = sprite->nineSlice;
        nine.flags = 0;
        nine.kind = VALUE_OBJECT;
    } else {
        RValue_SetUndefined(&nine);
    }
    PutValue(info, &nine, "nineslice", false);
    PutSequence(info, sequence);
}

// A negative subimage is the caller's current frame; either is reduced into the frame count.
int Subimage(CInstance* self, const RValue* args, int frameCount)
{
    int frame = ZqGI32(args, 1);
    if (frame < 0) {
        CInstance* inst = InstanceOf(self);
        frame = inst != nullptr ? int(std::floor(inst->GetImageIndex())) : 0;
    }
    // The test keeps a count of 0 away from WrapFrame and gives subimage 0 for it.
    return frameCount > 0 ? WrapFrame(frame, frameCount) : 0;
}

// A null return means that the error has already been raised. Both texture built-ins share the
// message, so it does not name the one that was called.
CSprite* SpriteOrRaise(const RValue* args)
{
    CSprite* sprite = Sprite_Data(ZqGI32(args, 0));
    if (sprite == nullptr)
        RuntimeError("Trying to get texture from non-existing sprite.");
    return sprite;
}

INFO_ROUTINE(F_SpriteGetUVs)
{
    CSprite* sprite = SpriteOrRaise(args);
    if (sprite == nullptr)
        return;
    // Anything but a bitmap is turned away, skeleton sprites included, and the result is left
    // unwritten.
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        RuntimeError("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    const int frame = Subimage(self, args, sprite->frameCount);
    // What the script gets when there is no frame, no texture entry or no page size: the whole
    // page from 0, 0 to 1, 1, no offset, and full size in both directions.
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const TexturePageEntry* e = sprite->frameCount > 0 ? sprite->FrameEntry(frame) : nullptr;
    const TextureEntry* page = e != nullptr ? TextureGetEntry(e->tp) : nullptr;
    // Both sizes must be positive because they are the divisors below.
    if (page != nullptr && page->width > 0 && page->height > 0) {
        const float w = page->width, h = page->height;
        // Edges are fractions of the page. With x 64 and a crop width of 32 on a page 256 wide,
        // the left edge is 64 / 256 = 0.25 and the right edge is 96 / 256 = 0.375.
        uvs[0] = float(e->x) / w;
        uvs[1] = float(e->y) / h;
        uvs[2] = float(e->x + e->cropWidth) / w;
        uvs[3] = float(e->y + e->cropHeight) / h;
        uvs[4] = e->xoffset;
        uvs[5] = e->yoffset;
        // The share of the full frame width that the entry's w covers: 48 of 64 gives 0.75. The
        // cast to double keeps the fraction, and a bounding width of 0 gives 1.0 instead of a
        // division by zero.
        uvs[6] = e->boundingWidth != 0 ? double(e->w) / e->boundingWidth : 1.0;
        uvs[7] = e->boundingHeight != 0 ? double(e->h) / e->boundingHeight : 1.0;
    }
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.pArray->Resize(8);
    for (int i = 7; i >= 0; --i)
        RValue_SetReal(&result.pArray->m_elements[i], uvs[i]);
}

// Writes the fields directly, giving the script a value of pointer kind whose 64 bits are the
// texture handle and not a real number.
void SetPtr(RValue& result, int64_t value)
{
    result.flags = 0;
    result.kind = VALUE_PTR;
    result.v64 = value;
}

INFO_ROUTINE(F_SpriteGetTexture)
{
    CSprite* sprite = SpriteOrRaise(args);
    if (sprite == nullptr)
        return;
    if (sprite->kind == SPRITE_KIND_VECTOR || sprite->kind == SPRITE_KIND_SKELETON) {
        // Written before the error is raised, so the result is defined even if RuntimeError
        // returns. This -1 is a real, while the -1 for a sprite without frames is of pointer kind.
        RValue_SetReal(&result, -1);
        RuntimeError(sprite->kind == SPRITE_KIND_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                        : "sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    // Leaves before Subimage, so GetTexture is not asked for a frame the sprite does not have.
    if (sprite->frameCount <= 0) {
        SetPtr(result, -1);
        return;
    }
    SetPtr(result, sprite->GetTexture(Subimage(self, args, sprite->frameCount)));
}

#undef INFO_ROUTINE

// Ties the three script names to their routines.
constexpr BuiltinRoutine kSpriteInfoRoutines[] = {
    {"sprite_get_info", F_SpriteGetInfo},
    {"sprite_get_uvs", F_SpriteGetUVs},
    {"sprite_get_texture", F_SpriteGetTexture},
};

} // namespace

// Returns the static table, which outlives the call.
BuiltinRoutines SpriteInfo_Routines()
{
    return kSpriteInfoRoutines;
}
