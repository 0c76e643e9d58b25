// Skeleton data as read: lookups by name, skins and their attachments, and releasing it all.
#include "sprite/Skeleton_Runtime.h"

#include <algorithm>

// Owns and searches what a loaded skeleton is made of. A skin owns the attachments in its entries,
// an animation owns its timelines, and the skeleton data owns the skins, animations, events,
// constraints, slots and bones, so disposing the data releases the whole tree. Lookups walk the
// lists in order and give null when nothing matches; the pointers they return stay owned by the
// data.
void SkColor::Set(float red, float green, float blue, float alpha)
{
    r = red;
    g = green;
    b = blue;
    a = alpha;
}

void SkColor::Clamp()
{
    r = std::clamp(r, 0.0f, 1.0f);
    g = std::clamp(g, 0.0f, 1.0f);
    b = std::clamp(b, 0.0f, 1.0f);
    a = std::clamp(a, 0.0f, 1.0f);
}

void SkAttachment_Dispose(SkAttachment* attachment) { SkDelete(attachment); }

SkSkin::~SkSkin()
{
    for (SkSkinEntry& entry : entries)
        SkAttachment_Dispose(entry.attachment);
}

// The skin takes ownership of the attachment. Slot index and name together form the key, so an
// existing pair is replaced and its old attachment released.
void SkSkin::SetAttachment(int slotIndex, const char* name, SkAttachment* attachment)
{
    for (SkSkinEntry& entry : entries) {
        if (entry.slotIndex == slotIndex && entry.name == name) {
            // Setting the same pointer again must not dispose it, or the entry would keep a
            // dangling pointer.
            if (entry.attachment != attachment)
                SkAttachment_Dispose(entry.attachment);
            entry.attachment = attachment;
            return;
        }
    }
    entries.push_back({slotIndex, SkString(name), attachment});
}

SkAttachment* SkSkin::GetAttachment(int slotIndex, const char* name) const
{
    if (!name)
        return nullptr;
    for (const SkSkinEntry& entry : entries)
        if (entry.slotIndex == slotIndex && entry.name == name)
            return entry.attachment;
    return nullptr;
}

SkAnimation::~SkAnimation()
{
    for (SkTimeline* timeline : timelines)
        SkDelete(timeline);
}

const SkEventTimeline* SkAnimation::FindEventTimeline() const
{
    // The type tag is what makes the downcast valid; the first event timeline wins.
    for (const SkTimeline* timeline : timelines)
        if (timeline->type == SkTimelineType::Event)
            return static_cast<const SkEventTimeline*>(timeline);
    return nullptr;
}

SkSkeletonData::~SkSkeletonData()
{
    // Skins first: linked meshes point at parents in other skins but never release them.
    for (SkSkin* skin : skins)
        SkDelete(skin);
    for (SkAnimation* animation : animations)
        SkDelete(animation);
    for (SkEventData* event : events)
        SkDelete(event);
    for (SkConstraintData* constraint : constraints)
        SkDelete(constraint);
    // Slots and constraints hold pointers to bones, so the bones are released after them.
    for (SkSlotData* slot : slots)
        SkDelete(slot);
    for (SkBoneData* bone : bones)
        SkDelete(bone);
}

void SkSkeletonData_Dispose(SkSkeletonData* data) { SkDelete(data); }

namespace {
// Shared by the lookups below. A null name finds nothing, and with duplicate names the earliest
// item is returned.
template <class T>
T* FindNamed(const SkVector<T*>& items, const char* name)
{
    if (!name)
        return nullptr;
    for (T* item : items)
        if (item->name == name)
            return item;
    return nullptr;
}
} // namespace

SkBoneData* SkSkeletonData::FindBone(const char* name) const { return FindNamed(bones, name); }
SkSlotData* SkSkeletonData::FindSlot(const char* name) const { return FindNamed(slots, name); }
SkSkin* SkSkeletonData::FindSkin(const char* name) const { return FindNamed(skins, name); }
SkEventData* SkSkeletonData::FindEvent(const char* name) const { return FindNamed(events, name); }
SkAnimation* SkSkeletonData::FindAnimation(const char* name) const { return FindNamed(animations, name); }
