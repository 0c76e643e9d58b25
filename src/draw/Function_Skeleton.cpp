// Skeleton built-ins of the graphics family: the calling instance's animations, tracks, skins,
// attachments, bones, slots and bounding boxes, the lists of a skeleton sprite's data, and the
// draw_skeleton family. Without a skeleton each leaves its preset result and does nothing else.
#include "draw/Function_Draw.h"

#include "core/Console.h"
#include "data/DS_Native.h"
#include "data/Function_DS_Routines.h"
#include "game/Instance.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <cmath>
#include <vector>

namespace {

// Gives the built-ins below one signature, the one kSkeletonRoutines stores. The second instance
// has no name, so no routine can use it. Most routines write a preset result before their first
// check, so an early return still hands the script a defined value.
#define SKELETON_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)

void Real(RValue& result, double value)
{
    RValue_SetReal(&result, value);
}

void Text(RValue& result, const char* text)
{
    RValue_SetString(&result, text);
}

// Null stands for two cases, a caller that is not an instance and an instance without a skeleton,
// so the routines need just one test. A non-null return also proves that InstanceOf(self) is not
// null, which F_SkeletonFindSlot relies on.
CSkeletonInstance* SelfSkeleton(CInstance* self)
{
    CInstance* inst = InstanceOf(self);
    return inst != nullptr ? inst->GetSkeletonInstance() : nullptr;
}

// The sprite when it is a skeleton sprite with its skeleton object.
CSprite* SkeletonSprite(int32_t index)
{
    CSprite* sprite = Sprite_Data(index);
    // The kind alone is not enough: the skeleton pointer is tested too, so callers may go through
    // sprite->skeleton after a single null check on the sprite.
    return sprite != nullptr && sprite->kind == SPRITE_KIND_SKELETON && sprite->skeleton != nullptr ? sprite : nullptr;
}

// Any argument that is not a string, such as the number -1, becomes null here instead of going to
// ZqGS. That is how a script leaves out a name in the draw_skeleton family.
const char* OptionalName(const RValue* args, int index)
{
    return RValue_Kind(&args[index]) == VALUE_STRING ? ZqGS(args, index) : nullptr;
}

// The temporary value belongs to this function: it is built, added and then freed, so the text
// reference held by v ends with the call.
void AppendText(CDS_List* list, const char* text)
{
    RValue v;
    v.flags = 0;
    RValue_InitString(&v, text);
    list->Add(&v);
    RValue_Free(&v);
}

// Image index and track 0 start again when an animation replaced another without a mix.
void RestartFrame(CInstance* self, CSkeletonInstance* skeleton)
{
    if (CInstance* inst = InstanceOf(self))
        inst->i_imageindex = 0;
    skeleton->SetTrackFrame(0, 0);
}

// The script gets 1 whenever there is a skeleton. The return of SetAnimation is not passed on;
// false only leads to RestartFrame.
SKELETON_ROUTINE(F_SkeletonAnimationSet)
{
    Real(result, 0);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr)
        return;
    Real(result, 1);
    if (!skeleton->SetAnimation(ZqGS(args, 0), InstanceOf(self)))
        RestartFrame(self, skeleton);
}

// Like F_SkeletonAnimationSet but for a chosen track, and with -1 instead of 0 when there is no
// skeleton.
SKELETON_ROUTINE(F_SkeletonAnimationSetExt)
{
    Real(result, -1);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr)
        return;
    Real(result, 1);
    const int track = ZqGI32(args, 1);
    // The call has to stay on the left of the &&: with the track test first, an animation for any
    // other track would not be set at all. On track 2 a false return changes nothing more, while
    // on track 0 it also resets the image index and the track's frame.
    if (!skeleton->SetAnimationExt(ZqGS(args, 0), track, InstanceOf(self)) && track == 0)
        RestartFrame(self, skeleton);
}

// Serves two names in the table, with and without a track argument.
SKELETON_ROUTINE(F_SkeletonAnimationGet)
{
    Text(result, nullptr);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    // The argument count picks the track: exactly one argument is read as the track number, any
    // other count means track 0 and args is not touched.
    if (skeleton != nullptr)
        Text(result, skeleton->GetAnimationName(argc == 1 ? ZqGI32(args, 0) : 0));
}

// The 1 tells the script that a skeleton was there to take the mix, not that both animation names
// were found.
SKELETON_ROUTINE(F_SkeletonAnimationMix)
{
    Real(result, -1);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self)) {
        skeleton->SetMix(ZqGS(args, 0), ZqGS(args, 1), ZqGF(args, 2));
        Real(result, 1);
    }
}

// The result is 0 with or without a skeleton, so a script cannot learn from it whether a track was
// cleared.
SKELETON_ROUTINE(F_SkeletonAnimationClear)
{
    Real(result, 0);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        skeleton->ClearTrack(ZqGI32(args, 0));
}

// Without a skeleton the duration is 0, the same number an animation of no length would give.
SKELETON_ROUTINE(F_SkeletonAnimationGetDuration)
{
    Real(result, 0);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        Real(result, skeleton->GetAnimationDuration(ZqGS(args, 0)));
}

SKELETON_ROUTINE(F_SkeletonAnimationGetFrames)
{
    Real(result, 0);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        Real(result, skeleton->GetAnimationFrames(ZqGS(args, 0)));
}

// The preset is -1 rather than 0 because frame 0 is a real position, the one RestartFrame goes
// back to.
SKELETON_ROUTINE(F_SkeletonAnimationGetFrame)
{
    Real(result, -1);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        Real(result, skeleton->GetTrackFrame(ZqGI32(args, 0)));
}

// Uses the same SetTrackFrame as RestartFrame, but does not itself write the instance's image
// index. The result is 0 either way.
SKELETON_ROUTINE(F_SkeletonAnimationSetFrame)
{
    Real(result, 0);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        skeleton->SetTrackFrame(ZqGI32(args, 0), ZqGF(args, 1));
}

// Builds an array in every case instead of presetting a number, so the script can read element 0
// without testing the result first.
SKELETON_ROUTINE(F_SkeletonAnimationGetEventFrames)
{
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    std::vector<float> frames;
    // The two names are read from the arguments only when there is a skeleton to ask.
    if (skeleton != nullptr)
        frames = skeleton->GetEventFrames(ZqGS(args, 0), ZqGS(args, 1));
    // No skeleton and no matching event end alike: an array with the single element -1.
    if (frames.empty())
        frames.push_back(-1);
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.pArray->Resize(int64_t(frames.size()));
    // The index is unsigned, so the test compares before it decrements. With three frames the body
    // sees 2, 1 and 0 and then stops; a test for i >= 0 would hold forever.
    for (size_t i = frames.size(); i-- > 0;)
        RValue_SetReal(&result.pArray->m_elements[i], frames[i]);
}

// The list built-ins: the list is checked first, then the sprite.
template <typename Fill>
bool FillList(RValue& result, const RValue* args, const char* notSkeleton, Fill fill)
{
    // The -1 covers both ways to fail, yet they differ for the script: a missing list ends
    // quietly, while a sprite without skeleton data raises an error.
    Real(result, -1);
    const int32_t sprite = ZqGI32(args, 0);
    CDS_List* list = DsList_Get(ZqGI32(args, 1));
    if (list == nullptr)
        return false;
    CSprite* data = SkeletonSprite(sprite);
    // A skeleton sprite whose data is null counts as no skeleton, so fill can use its data pointer
    // without testing it.
    const SkSkeletonData* skeleton = data != nullptr ? data->skeleton->GetSkeletonData() : nullptr;
    if (skeleton == nullptr) {
        // The message goes through "%s" so that a percent sign in it would be printed and not
        // taken as a format.
        RuntimeError("%s", notSkeleton);
        // Leaves before fill even if RuntimeError returns, since fill would go through the null
        // data pointer.
        return false;
    }
    // The list is not cleared first, so the new entries follow whatever the script already had in
    // it.
    fill(list, skeleton);
    // Filling does not touch the result. A routine that wants to report success replaces the -1
    // itself when it gets true, as F_SkeletonSlotData does; the name lists leave it as it is.
    return true;
}

// Names are appended in the order of data->animations. The skin, bone and slot lists below work
// the same way over their own vectors, so with a list that was empty, entry i belongs to element i
// of the vector.
SKELETON_ROUTINE(F_SkeletonAnimationList)
{
    FillList(result, args, "skeleton_animation_list: Sprite is not a Skeleton",
             [](CDS_List* list, const SkSkeletonData* data) {
                 for (const SkAnimation* a : data->animations)
                     AppendText(list, a->name.c_str());
             });
}

SKELETON_ROUTINE(F_SkeletonSkinList)
{
    FillList(result, args, "skeleton_skin_list: Sprite is not a Skeleton", [](CDS_List* list, const SkSkeletonData* data) {
        for (const SkSkin* s : data->skins)
            AppendText(list, s->name.c_str());
    });
}

SKELETON_ROUTINE(F_SkeletonBoneList)
{
    FillList(result, args, "skeleton_bone_list: Sprite is not a Skeleton", [](CDS_List* list, const SkSkeletonData* data) {
        for (const SkBoneData* b : data->bones)
            AppendText(list, b->name.c_str());
    });
}

SKELETON_ROUTINE(F_SkeletonSlotList)
{
    FillList(result, args, "skeleton_slot_list: Sprite is not a Skeleton", [](CDS_List* list, const SkSkeletonData* data) {
        for (const SkSlotData* s : data->slots)
            AppendText(list, s->name.c_str());
    });
}

// Describes one slot as a new map and appends the map's handle to the list. Nothing here keeps the
// handle or destroys the map, so the list entry is how the script reaches it.
void AppendSlotMap(CDS_List* list, const char* name, const char* bone, const char* attachment)
{
    // The leading 3 counts the groups that follow, each a key, a number and a text. A further key
    // needs that count raised as well. The numbers are 0.0 because all three values are texts.
    const int32_t map = DsMap_CreateFromPairs(3, "name", 0.0, name, "bone", 0.0, bone, "attachment", 0.0, attachment);
    RValue v;
    // The handle is stored as a plain real, so v owns nothing and needs no RValue_Free, unlike the
    // text in AppendText.
    RValue_SetReal(&v, map);
    list->Add(&v);
}

// Reports the slots as the sprite's data defines them, without looking at the calling instance.
// F_SkeletonSlotDataInstance gives the same three keys for the instance's own slots.
SKELETON_ROUTINE(F_SkeletonSlotData)
{
    const bool done =
        FillList(result, args, "skeleton_slot_map: Sprite is not a Skeleton", [](CDS_List* list, const SkSkeletonData* data) {
            // A slot without a bone gets an empty bone name, but one without an attachment gets
            // "(none)". An attachment name that is flagged as present yet empty counts as none
            // too.
            for (const SkSlotData* s : data->slots)
                AppendSlotMap(list, s->name.c_str(), s->boneData != nullptr ? s->boneData->name.c_str() : "",
                              s->hasAttachmentName && !s->attachmentName.empty() ? s->attachmentName.c_str() : "(none)");
        });
    // Only a completed fill turns the -1 into 1; after a missing list or a wrong sprite it stays.
    if (done)
        Real(result, 1);
}

// The list is argument 0 here, not argument 1, because the skeleton comes from the caller and no
// sprite is passed.
SKELETON_ROUTINE(F_SkeletonSlotDataInstance)
{
    Real(result, -1);
    CDS_List* list = DsList_Get(ZqGI32(args, 0));
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    // Three things must exist: the list, the caller's skeleton instance and the skeleton inside
    // it. A lack of any of them gives -1 without an error.
    if (list == nullptr || skeleton == nullptr || skeleton->Skeleton() == nullptr)
        return;
    // The attachment is read from the slot itself, so a slot whose attachment pointer is null
    // reports "(none)" whatever its setup data names.
    for (const SkSlot* s : skeleton->Skeleton()->slots)
        AppendSlotMap(list, s->data->name.c_str(), s->bone != nullptr ? s->bone->data->name.c_str() : "",
                      s->attachment != nullptr ? s->attachment->name.c_str() : "(none)");
    Real(result, 1);
}

// 1 means that the name was handed to a skeleton; whether a skin of that name was found is not
// reported.
SKELETON_ROUTINE(F_SkeletonSkinSet)
{
    Real(result, -1);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self)) {
        skeleton->SetSkin(ZqGS(args, 0));
        Real(result, 1);
    }
}

SKELETON_ROUTINE(F_SkeletonSkinGet)
{
    Text(result, nullptr);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        Text(result, skeleton->GetSkinName());
}

// The second argument is either a string, the name of an attachment, or a sprite index. For a
// sprite, an attachment named after it is made when the slot has none of that name, and then set.
SKELETON_ROUTINE(F_SkeletonAttachmentSet)
{
    Real(result, -1);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr)
        return;
    // Set before the branches, so all three ways out below return 1.
    Real(result, 1);
    const char* slot = ZqGS(args, 0);
    if (RValue_Kind(&args[1]) == VALUE_STRING) {
        skeleton->SetAttachment(slot, ZqGS(args, 1));
        return;
    }
    CSprite* sprite = Sprite_Data(ZqGI32(args, 1));
    // An index without a sprite raises no error: the slot is given a null attachment name instead.
    if (sprite == nullptr) {
        skeleton->SetAttachment(slot, nullptr);
        return;
    }
    const char* name = sprite->name != nullptr ? sprite->name : "";
    // Made only if missing, so a second call with the same sprite and slot reuses the first
    // attachment. The defaults are frame 0, the sprite's origin as offset, white and full alpha.
    if (!skeleton->HasAttachment(slot, name))
        skeleton->CreateAttachment(name, sprite, 0, float(sprite->xOrigin), float(sprite->yOrigin), 1, 1, 0, 0xFFFFFF, 1);
    skeleton->SetAttachment(slot, name);
}

SKELETON_ROUTINE(F_SkeletonAttachmentGet)
{
    Text(result, nullptr);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        Text(result, skeleton->GetAttachmentName(ZqGS(args, 0)));
}

// Common part of the two create built-ins, which differ just in where colour and alpha come from.
// Arguments 0 to 2 are read before any check, arguments 3 to 7 only once the checks have passed.
void CreateAttachment(RValue& result, CInstance* self, const RValue* args, uint32_t colour, float alpha)
{
    Real(result, -1);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    const char* name = ZqGS(args, 0);
    CSprite* sprite = Sprite_Data(ZqGI32(args, 1));
    const int frame = ZqGI32(args, 2);
    // A missing skeleton, a missing sprite and a negative frame all end quietly with -1. A
    // negative frame does not mean the current frame here, as it does for draw_sprite.
    if (skeleton == nullptr || sprite == nullptr || frame < 0)
        return;
    // Other sprite kinds are reported on the error console and not raised, so the script goes on
    // with -1.
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        g_pErrorConsole->Printf("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                                sprite->name != nullptr ? sprite->name : "");
        return;
    }
    skeleton->CreateAttachment(name, sprite, frame, ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5), ZqGF(args, 6),
                               ZqGF(args, 7), colour, alpha);
    Real(result, 1);
}

// Reads nothing beyond argument 7; white and alpha 1 stand in for the two arguments that the
// colour form takes.
SKELETON_ROUTINE(F_SkeletonAttachmentCreate)
{
    CreateAttachment(result, self, args, 0xFFFFFF, 1);
}

SKELETON_ROUTINE(F_SkeletonAttachmentCreateColour)
{
    CreateAttachment(result, self, args, uint32_t(ZqGI32(args, 8)), ZqGF(args, 9));
}

SKELETON_ROUTINE(F_SkeletonCollisionDrawSet)
{
    Real(result, -1);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self)) {
        skeleton->SetDrawCollision(ZqGB(args, 0));
        Real(result, 1);
    }
}

// Shared by the four bone built-ins, which pass in the one member call that differs. The script
// can tell three outcomes apart: -1 for no skeleton, 0 when the call returned false and 1 when it
// returned true.
template <typename Op>
void BoneRoutine(RValue& result, CInstance* self, const RValue* args, Op op)
{
    Real(result, -1);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        Real(result, op(skeleton, ZqGS(args, 0), ZqGI32(args, 1)) ? 1 : 0);
}

SKELETON_ROUTINE(F_SkeletonBoneDataGet)
{
    BoneRoutine(result, self, args, [](CSkeletonInstance* s, const char* b, int32_t m) { return s->GetBoneData(b, m); });
}

SKELETON_ROUTINE(F_SkeletonBoneDataSet)
{
    BoneRoutine(result, self, args, [](CSkeletonInstance* s, const char* b, int32_t m) { return s->SetBoneData(b, m); });
}

SKELETON_ROUTINE(F_SkeletonBoneStateGet)
{
    BoneRoutine(result, self, args, [](CSkeletonInstance* s, const char* b, int32_t m) { return s->GetBoneState(b, m); });
}

SKELETON_ROUTINE(F_SkeletonBoneStateSet)
{
    BoneRoutine(result, self, args, [](CSkeletonInstance* s, const char* b, int32_t m) { return s->SetBoneState(b, m); });
}

SKELETON_ROUTINE(F_SkeletonSlotColourGet)
{
    Real(result, -1);
    // A double holds every 32-bit integer exactly, so no colour bits are lost in the result.
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        Real(result, double(skeleton->GetSlotColour(ZqGS(args, 0))));
}

// One call sets both parts of the slot's tint, colour from argument 1 and alpha from argument 2;
// there is no separate alpha setter in the table.
SKELETON_ROUTINE(F_SkeletonSlotColourSet)
{
    Real(result, -1);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self)) {
        const char* slot = ZqGS(args, 0);
        skeleton->SetSlotColour(slot, uint32_t(ZqGI32(args, 1)));
        skeleton->SetSlotAlpha(slot, ZqGF(args, 2));
        Real(result, 1);
    }
}

SKELETON_ROUTINE(F_SkeletonSlotAlphaGet)
{
    Real(result, -1);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        Real(result, skeleton->GetSlotAlpha(ZqGS(args, 0)));
}

SKELETON_ROUTINE(F_SkeletonGetMinMax)
{
    float box[4] = {0, 0, 0, 0};
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    // The box is zeroed again because a GetMinMax that returns false may already have written to
    // it. The script then gets four zeros.
    if (skeleton == nullptr || !skeleton->GetMinMax(box))
        box[0] = box[1] = box[2] = box[3] = 0;
    // The 4 counts pairs of a number and a text; the null texts mark the entries as numbers.
    ArrayFromValues(&result, 4, double(box[0]), nullptr, double(box[1]), nullptr, double(box[2]), nullptr,
                    double(box[3]), nullptr);
}

SKELETON_ROUTINE(F_SkeletonGetNumBounds)
{
    Real(result, 0);
    if (CSkeletonInstance* skeleton = SelfSkeleton(self))
        Real(result, skeleton->GetBoundingBoxCount());
}

// The result array holds the number of points, then the box's name, then two coordinates for each
// point.
SKELETON_ROUTINE(F_SkeletonGetBounds)
{
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    const char* name = nullptr;
    int points = 0;
    std::vector<float> coordinates;
    // Without a skeleton or a box at this index the array still has its first two elements, with a
    // count of 0, so a script that loops over the points does nothing.
    if (skeleton == nullptr || !skeleton->GetBoundingBox(ZqGI32(args, 0), &name, &points, &coordinates)) {
        ArrayFromValues(&result, 2, 0.0, nullptr, 0.0, "");
        return;
    }
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // Two leading elements plus two per point: a box with 4 points gives 10 elements, the
    // coordinates at 2 to 9.
    const size_t count = 2 + size_t(2 * points);
    result.pArray->Resize(int64_t(count));
    // Stops after element 2, leaving 0 and 1 for the lines below. Coordinates are looked up two
    // places lower, and a vector shorter than the point count promises is filled up with 0.0
    // instead of being read past its end.
    for (size_t i = count; i-- > 2;)
        RValue_SetReal(&result.pArray->m_elements[i], i - 2 < coordinates.size() ? coordinates[i - 2] : 0.0);
    RValue_SetString(&result.pArray->m_elements[1], name);
    RValue_SetReal(&result.pArray->m_elements[0], points);
}

SKELETON_ROUTINE(F_SkeletonFindSlot)
{
    // The result stays undefined: the names are in the list.
    CInstance* inst = InstanceOf(self);
    CSkeletonInstance* skeleton = SelfSkeleton(self);
    if (skeleton == nullptr)
        return;
    const int32_t listId = ZqGI32(args, 2);
    CDS_List* list = DsList_Get(listId);
    if (list == nullptr)
        return;
    // inst can be used without a test because a non-null skeleton came from that same instance.
    CSprite* sprite = SkeletonSprite(inst->i_spriteindex);
    if (sprite == nullptr)
        return;
    // Cleared only after every check has passed, so a call that fails leaves the script's list as
    // it was.
    list->Clear();
    sprite->FindSkeletonSlots(inst, ZqGF(args, 0), ZqGF(args, 1), listId);
}

// The result stays -1 even after drawing. The frame in argument 3 is read as an integer and then
// widened to float, so a fractional frame does not reach Draw.
SKELETON_ROUTINE(F_DrawSkeleton)
{
    Real(result, -1);
    const int32_t index = ZqGI32(args, 0);
    CSprite* sprite = SkeletonSprite(index);
    if (sprite == nullptr)
        return;
    CInstance* inst = InstanceOf(self);
    // The calling instance is passed on only if its current sprite is the one being drawn; for any
    // other sprite Draw gets null.
    sprite->skeleton->Draw(OptionalName(args, 1), OptionalName(args, 2), float(ZqGI32(args, 3)), ZqGF(args, 4),
                           ZqGF(args, 5), ZqGF(args, 6), ZqGF(args, 7), ZqGF(args, 8), uint32_t(ZqGI32(args, 9)),
                           ZqGF(args, 10), inst != nullptr && inst->i_spriteindex == index ? inst : nullptr);
}

// Takes the same argument positions as F_DrawSkeleton, but argument 3 is a time read as a float
// and no instance is passed on.
SKELETON_ROUTINE(F_DrawSkeletonTime)
{
    Real(result, -1);
    CSprite* sprite = SkeletonSprite(ZqGI32(args, 0));
    if (sprite == nullptr)
        return;
    sprite->skeleton->DrawAtTime(OptionalName(args, 1), OptionalName(args, 2), ZqGF(args, 3), ZqGF(args, 4),
                                 ZqGF(args, 5), ZqGF(args, 6), ZqGF(args, 7), ZqGF(args, 8), uint32_t(ZqGI32(args, 9)),
                                 ZqGF(args, 10));
}

SKELETON_ROUTINE(F_DrawSkeletonInstance)
{
    Real(result, -1);
    const int32_t id = ZqGI32(args, 0);
    // A negative id is not looked up at all and ends in the same console message as an id that is
    // not found.
    CInstance* inst = id >= 0 ? GetInstanceFromID(id) : nullptr;
    if (inst == nullptr) {
        g_pDebugConsole->Printf("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* skeleton = inst->GetSkeletonInstance();
    if (skeleton == nullptr) {
        g_pDebugConsole->Printf("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The sprite comes from the instance's current sprite index, not from its skeleton, so this
    // can fail even though a skeleton instance exists. It does so without a message.
    CSprite* sprite = SkeletonSprite(inst->i_spriteindex);
    if (sprite == nullptr)
        return;
    sprite->skeleton->DrawInstanceCopy(skeleton, OptionalName(args, 1), OptionalName(args, 2), ZqGF(args, 3),
                                       ZqGF(args, 4), ZqGF(args, 5), ZqGF(args, 6), ZqGF(args, 7), ZqGF(args, 8),
                                       uint32_t(ZqGI32(args, 9)), ZqGF(args, 10));
}

// Takes one optional name instead of two, so the later arguments sit one place lower than in
// F_DrawSkeleton: the colour, for example, is argument 8 and not 9.
SKELETON_ROUTINE(F_DrawSkeletonCollision)
{
    Real(result, -1);
    const int32_t index = ZqGI32(args, 0);
    CSprite* sprite = SkeletonSprite(index);
    if (sprite == nullptr)
        return;
    sprite->skeleton->DrawCollision(OptionalName(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5),
                                    ZqGF(args, 6), ZqGF(args, 7), uint32_t(ZqGI32(args, 8)), index);
}

// Ties script names to routines. Several names share one routine: both spellings of colour, and
// skeleton_animation_get with its _ext form, which is why that routine looks at argc.
constexpr BuiltinRoutine kSkeletonRoutines[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet},
    {"skeleton_animation_get", F_SkeletonAnimationGet},
    {"skeleton_animation_mix", F_SkeletonAnimationMix},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGet},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration},
    {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames},
    {"skeleton_animation_clear", F_SkeletonAnimationClear},
    {"skeleton_skin_set", F_SkeletonSkinSet},
    {"skeleton_skin_get", F_SkeletonSkinGet},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate},
    {"skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour},
    {"skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet},
    {"draw_skeleton", F_DrawSkeleton},
    {"draw_skeleton_time", F_DrawSkeletonTime},
    {"draw_skeleton_instance", F_DrawSkeletonInstance},
    {"draw_skeleton_collision", F_DrawSkeletonCollision},
    {"skeleton_animation_list", F_SkeletonAnimationList},
    {"skeleton_skin_list", F_SkeletonSkinList},
    {"skeleton_bone_list", F_SkeletonBoneList},
    {"skeleton_slot_list", F_SkeletonSlotList},
    {"skeleton_slot_data", F_SkeletonSlotData},
    {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance},
    {"skeleton_slot_colour_set", F_SkeletonSlotColourSet},
    {"skeleton_slot_color_set", F_SkeletonSlotColourSet},
    {"skeleton_slot_colour_get", F_SkeletonSlotColourGet},
    {"skeleton_slot_color_get", F_SkeletonSlotColourGet},
    {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet},
    {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame},
    {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame},
    {"skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames},
    {"skeleton_get_minmax", F_SkeletonGetMinMax},
    {"skeleton_get_num_bounds", F_SkeletonGetNumBounds},
    {"skeleton_get_bounds", F_SkeletonGetBounds},
    {"skeleton_find_slot", F_SkeletonFindSlot},
};

} // namespace

// The table has static storage, so what is returned can go on referring to it after the call.
BuiltinRoutines Skeleton_Routines()
{
    return kSkeletonRoutines;
}
