// Posed skeletons: bones with their world transforms in the five transform modes, slots with
// their colours and attachments, skins, and the process-wide y-down switch.
#include "sprite/Skeleton_Runtime.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegRad = kPi / 180.0f;
constexpr float kRadDeg = 180.0f / kPi;

// Read at every world update, so a change shows only after the next UpdateWorldTransform.
bool s_YDown = false;

float CosDeg(float degrees) { return std::cos(degrees * kDegRad); }
float SinDeg(float degrees) { return std::sin(degrees * kDegRad); }

} // namespace

void SkBone_SetYDown(bool yDown) { s_YDown = yDown; }
bool SkBone_IsYDown() { return s_YDown; }

// Resets the local values only; the world matrix stays as it was until the next world update.
void SkBone::SetToSetupPose()
{
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
    shearX = data->shearX;
    shearY = data->shearY;
}

void SkBone::UpdateWorldTransform() { UpdateWorldTransformWith(x, y, rotation, scaleX, scaleY, shearX, shearY); }

// Builds the world matrix from the given values and records them as the applied pose, leaving the
// local pose alone. The parent's world matrix must already be up to date. (a, c) is the bone's x
// axis in world space and (b, d) its y axis.
void SkBone::UpdateWorldTransformWith(float lx, float ly, float lrotation, float lscaleX, float lscaleY,
                                      float lshearX, float lshearY)
{
    ax = lx;
    ay = ly;
    arotation = lrotation;
    ascaleX = lscaleX;
    ascaleY = lscaleY;
    ashearX = lshearX;
    ashearY = lshearY;

    // The y-down switch flips the skeleton's y scale for every bone alike.
    const float sx = skeleton->scaleX;
    const float sy = s_YDown ? -skeleton->scaleY : skeleton->scaleY;

    // The root takes the skeleton's scale and position directly, and children inherit them through
    // its matrix. With y down, scale 1, ly = 10 and the skeleton at y = 100, sy is -1 and worldY
    // is 90.
    if (!parent) {
        const float rotationY = lrotation + 90 + lshearY;
        a = CosDeg(lrotation + lshearX) * lscaleX * sx;
        b = CosDeg(rotationY) * lscaleY * sx;
        c = SinDeg(lrotation + lshearX) * lscaleX * sy;
        d = SinDeg(rotationY) * lscaleY * sy;
        worldX = lx * sx + skeleton->x;
        worldY = ly * sy + skeleton->y;
        return;
    }

    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The position goes through the full parent matrix in every mode; the modes differ only in how
    // the axes inherit rotation and scale.
    worldX = pa * lx + pb * ly + parent->worldX;
    worldY = pc * lx + pd * ly + parent->worldY;

    switch (data->transformMode) {
    case SkTransformMode::Normal: {
        const float rotationY = lrotation + 90 + lshearY;
        const float la = CosDeg(lrotation + lshearX) * lscaleX, lb = CosDeg(rotationY) * lscaleY;
        const float lc = SinDeg(lrotation + lshearX) * lscaleX, ld = SinDeg(rotationY) * lscaleY;
        a = pa * la + pb * lc;
        b = pa * lb + pb * ld;
        c = pc * la + pd * lc;
        d = pc * lb + pd * ld;
        // Returns before the scaling at the end, because the parent matrix already carries the
        // skeleton's scale and would apply it twice.
        return;
    }
    case SkTransformMode::OnlyTranslation: {
        const float rotationY = lrotation + 90 + lshearY;
        a = CosDeg(lrotation + lshearX) * lscaleX;
        b = CosDeg(rotationY) * lscaleY;
        c = SinDeg(lrotation + lshearX) * lscaleX;
        d = SinDeg(rotationY) * lscaleY;
        break;
    }
    // Rebuilds the parent's y axis at a right angle to its x axis, which drops reflection, and
    // subtracts the parent's angle prx from the local one. For a parent turned 90 degrees at scale
    // 1 and a local rotation of 0, rx is -90, and the result is a = 1, c = 0: the turn is
    // cancelled.
    case SkTransformMode::NoRotationOrReflection: {
        float s = pa * pa + pc * pc, prx;
        if (s > 0.0001f) {
            s = std::fabs(pa * pd - pb * pc) / s;
            // Takes the skeleton's scale out of the parent's x axis, since the end of the function
            // multiplies it in again.
            pa /= sx;
            pc /= sy;
            pb = pc * s;
            pd = pa * s;
            prx = std::atan2(pc, pa) * kRadDeg;
        } else {
            // The parent's x axis is too short to divide by or to give an angle, so the angle
            // comes from its y axis: one pointing at 90 degrees gives prx = 0.
            pa = 0;
            pc = 0;
            prx = 90 - std::atan2(pd, pb) * kRadDeg;
        }
        const float rx = lrotation + lshearX - prx;
        const float ry = lrotation + lshearY - prx + 90;
        const float la = CosDeg(rx) * lscaleX, lb = CosDeg(ry) * lscaleY;
        const float lc = SinDeg(rx) * lscaleX, ld = SinDeg(ry) * lscaleY;
        a = pa * la - pb * lc;
        b = pa * lb - pb * ld;
        c = pc * la + pd * lc;
        d = pc * lb + pd * ld;
        break;
    }
    case SkTransformMode::NoScale:
    case SkTransformMode::NoScaleOrReflection: {
        const float cosR = CosDeg(lrotation), sinR = SinDeg(lrotation);
        // Turns the local x direction through the parent matrix without the skeleton's scale; it
        // is then brought to length 1, so the parent's direction survives but not its size. A
        // length of 0.00001 or less is not inverted, which avoids dividing by zero.
        float za = (pa * cosR + pb * sinR) / sx;
        float zc = (pc * cosR + pd * sinR) / sy;
        float s = std::sqrt(za * za + zc * zc);
        if (s > 0.00001f)
            s = 1 / s;
        za *= s;
        zc *= s;
        s = std::sqrt(za * za + zc * zc);
        // NoScale keeps a parent's reflection by flipping the y axis. The skeleton's own flip must
        // not count: with sx = 1 and sy = -1 an unreflected parent has a negative determinant,
        // both sides are true and s keeps its sign.
        if (data->transformMode == SkTransformMode::NoScale && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))
            s = -s;
        const float r = kPi / 2 + std::atan2(zc, za);
        const float zb = std::cos(r) * s, zd = std::sin(r) * s;
        // The rotation is already in za and zc, so only shear and scale remain for the local
        // matrix.
        const float la = CosDeg(lshearX) * lscaleX, lb = CosDeg(90 + lshearY) * lscaleY;
        const float lc = SinDeg(lshearX) * lscaleX, ld = SinDeg(90 + lshearY) * lscaleY;
        a = za * la + zb * lc;
        b = za * lb + zb * ld;
        c = zc * la + zd * lc;
        d = zc * lb + zd * ld;
        break;
    }
    }
    // Reached by the modes that left the skeleton's scale out of their axes.
    a *= sx;
    b *= sx;
    c *= sy;
    d *= sy;
}

float SkBone::GetWorldRotationX() const { return std::atan2(c, a) * kRadDeg; }
float SkBone::GetWorldRotationY() const { return std::atan2(d, b) * kRadDeg; }
// The length of an axis is never negative, so a mirrored bone reports the same scale as an
// unmirrored one.
float SkBone::GetWorldScaleX() const { return std::sqrt(a * a + c * c); }
float SkBone::GetWorldScaleY() const { return std::sqrt(b * b + d * d); }

void SkBone::WorldToLocal(float wx, float wy, float* localX, float* localY) const
{
    // The determinant is zero when an axis has collapsed, for example at scale 0; no inverse
    // exists then, and the result is (0, 0).
    const float det = a * d - b * c;
    if (det == 0) {
        *localX = 0;
        *localY = 0;
        return;
    }
    // With a = d = 2, b = c = 0 and worldX = 10, a world x of 14 gives 4 * 2 * 0.25 = 2.
    const float inv = 1 / det;
    const float px = wx - worldX, py = wy - worldY;
    *localX = px * d * inv - py * b * inv;
    *localY = py * a * inv - px * c * inv;
}

void SkBone::LocalToWorld(float localX, float localY, float* wx, float* wy) const
{
    *wx = localX * a + localY * b + worldX;
    *wy = localX * c + localY * d + worldY;
}

void SkSlot::SetAttachment(SkAttachment* newAttachment)
{
    if (attachment == newAttachment)
        return;
    // A deform belongs to one geometry; another attachment starts undeformed unless it shares
    // the deform (linked meshes).
    const bool sameDeform = attachment && newAttachment && attachment->type != SkAttachmentType::Region &&
                            attachment->type != SkAttachmentType::Point &&
                            newAttachment->type != SkAttachmentType::Region &&
                            newAttachment->type != SkAttachmentType::Point &&
                            static_cast<const SkVertexAttachment*>(attachment)->deformAttachment ==
                                static_cast<const SkVertexAttachment*>(newAttachment)->deformAttachment;
    // A null on either side counts as a different geometry. The type tests above must come before
    // the casts, since region and point attachments are not vertex attachments.
    if (!sameDeform)
        deform.clear();
    attachment = newAttachment;
}

void SkSlot::SetToSetupPose()
{
    color = data->color;
    darkColor = data->darkColor;
    hasDarkColor = data->hasDarkColor;
    if (!data->hasAttachmentName) {
        SetAttachment(nullptr);
        return;
    }
    // Cleared first so that SetAttachment cannot return early when the setup attachment is already
    // showing; this way the deform is dropped too.
    attachment = nullptr;
    SetAttachment(bone->skeleton->GetAttachment(data->index, data->attachmentName.c_str()));
}

// Keeps a pointer to the data instead of a copy, so the data must outlive the skeleton. The result
// is in the setup pose, but its world transforms are not computed until UpdateWorldTransform.
SkSkeleton* SkSkeleton_Create(const SkSkeletonData* data)
{
    if (!data)
        return nullptr;
    SkSkeleton* skeleton = SkNew<SkSkeleton>();
    skeleton->data = data;
    skeleton->bones.reserve(data->bones.size());
    for (const SkBoneData* boneData : data->bones) {
        SkBone* bone = SkNew<SkBone>();
        bone->data = boneData;
        bone->skeleton = skeleton;
        if (boneData->parent) {
            // Works only because the data lists parents before children and each index equals the
            // bone's position in the list.
            bone->parent = skeleton->bones[boneData->parent->index];
            bone->parent->children.push_back(bone);
        }
        skeleton->bones.push_back(bone);
    }
    for (const SkSlotData* slotData : data->slots) {
        SkSlot* slot = SkNew<SkSlot>();
        slot->data = slotData;
        slot->bone = skeleton->bones[slotData->boneData->index];
        skeleton->slots.push_back(slot);
    }
    skeleton->drawOrder = skeleton->slots;
    skeleton->SetToSetupPose();
    return skeleton;
}

// Slots are freed through slots alone, because drawOrder holds the same pointers. The setup data,
// with its skins and attachments, is left untouched.
void SkSkeleton_Dispose(SkSkeleton* skeleton)
{
    if (!skeleton)
        return;
    for (SkSlot* slot : skeleton->slots)
        SkDelete(slot);
    for (SkBone* bone : skeleton->bones)
        SkDelete(bone);
    SkDelete(skeleton);
}

SkBone* SkSkeleton::FindBone(const char* name) const
{
    if (!name)
        return nullptr;
    for (SkBone* bone : bones)
        if (bone->data->name == name)
            return bone;
    return nullptr;
}

SkSlot* SkSkeleton::FindSlot(const char* name) const
{
    const int index = FindSlotIndex(name);
    return index < 0 ? nullptr : slots[index];
}

int SkSkeleton::FindSlotIndex(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i]->data->name == name)
            return static_cast<int>(i);
    return -1;
}

bool SkSkeleton::SetSkinByName(const char* name)
{
    if (!name) {
        SetSkin(nullptr);
        return true;
    }
    SkSkin* found = data->FindSkin(name);
    if (!found)
        return false;
    SetSkin(found);
    return true;
}

// A null skin changes only later lookups: slots keep showing the attachments they have.
void SkSkeleton::SetSkin(SkSkin* newSkin)
{
    if (newSkin == skin)
        return;
    if (newSkin) {
        if (skin) {
            // Slots showing an attachment of the old skin take the new skin's of the same name.
            for (const SkSkinEntry& entry : skin->entries) {
                SkSlot* slot = slots[entry.slotIndex];
                // Compared by pointer, so a slot that has since been given something else keeps
                // it, as does one whose name the new skin lacks.
                if (slot->attachment == entry.attachment)
                    if (SkAttachment* replacement = newSkin->GetAttachment(entry.slotIndex, entry.name.c_str()))
                        slot->SetAttachment(replacement);
            }
        } else {
            // With no old skin to match against, the setup names are looked up instead, and a hit
            // replaces whatever the slot shows.
            for (SkSlot* slot : slots)
                if (slot->data->hasAttachmentName)
                    if (SkAttachment* attachment =
                            newSkin->GetAttachment(slot->data->index, slot->data->attachmentName.c_str()))
                        slot->SetAttachment(attachment);
        }
    }
    // Set last, because the loop above still reads the old skin.
    skin = newSkin;
}

SkAttachment* SkSkeleton::GetAttachment(int slotIndex, const char* name) const
{
    if (!name)
        return nullptr;
    if (skin)
        if (SkAttachment* attachment = skin->GetAttachment(slotIndex, name))
            return attachment;
    return data->defaultSkin ? data->defaultSkin->GetAttachment(slotIndex, name) : nullptr;
}

void SkSkeleton::SetBonesToSetupPose()
{
    for (SkBone* bone : bones)
        bone->SetToSetupPose();
}

// Each slot looks its attachment up through the current skin, so calling this after
// SetSkin(nullptr) brings back the default skin's attachments.
void SkSkeleton::SetSlotsToSetupPose()
{
    drawOrder = slots;
    for (SkSlot* slot : slots)
        slot->SetToSetupPose();
}

void SkSkeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// Call it after changing local values or the skeleton's position or scale, and before reading
// world values. It also overwrites what UpdateWorldTransformWith set on a bone.
void SkSkeleton::UpdateWorldTransform()
{
    // Bones are stored parents first, so one pass in order sees every parent already updated.
    for (SkBone* bone : bones)
        bone->UpdateWorldTransform();
}
