// A skeleton instance's attachments made from sprite frames, its slots' attachments and colours,
// and its bones read and written through ds maps.
#include "sprite/Skeleton_Instance.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/DS_Native.h"
#include "gfx/Texture_Table.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Sprite_Class.h"
#include "vm/RValue.h"
#include "vm/Value_Convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// What a created attachment is made of: its page, where it lies there, and how it is placed.
struct CreatedSpec
{
    const char* name;
    // Borrowed strings, like name: both must outlive the BuildCreated call that reads them.
    const char* pageName;
    int texture;
    int pageWidth, pageHeight;
    // Corners as fractions of the page, left and top first, not pixels.
    float u, v, u2, v2;
    float width, height;
    // The final placement. CreateAttachment has already taken the sprite's offset off x and y, so
    // a copy can reuse them as they are.
    float x, y, scaleX, scaleY, rotation;
    SkColor colour;
};

// Builds a one-page, one-region atlas and takes a region attachment from it. The atlas is handed
// out through atlasOut even when the attachment fails and null is returned, so the caller must
// dispose of it in that case.
SkRegionAttachment* BuildCreated(const CreatedSpec& s, SkAtlas** atlasOut)
{
    SkAtlas* atlas = SkAtlas_CreateEmpty();
    *atlasOut = atlas;
    if (atlas == nullptr)
        return nullptr;
    SkAtlasPage* page = SkAtlas_AddPage(atlas, s.pageName);
    page->texture = s.texture;
    page->width = s.pageWidth;
    page->height = s.pageHeight;
    // The region is added under the same name the loader is asked for below, so it has to exist
    // before that call.
    SkAtlasRegion* region = SkAtlas_AddRegion(atlas, page, s.name);
    region->u = s.u;
    region->v = s.v;
    region->u2 = s.u2;
    region->v2 = s.v2;
    // The region keeps whole pixels with the fraction cut off, while the attachment below keeps
    // the float size. The original size equals the packed size, so no trimmed border is described.
    region->width = region->originalWidth = int(s.width);
    region->height = region->originalHeight = int(s.height);
    SkAtlasAttachmentLoader loader;
    loader.atlas = atlas;
    SkRegionAttachment* attachment = SkAtlasAttachmentLoader_NewRegion(&loader, s.name, s.name);
    if (attachment == nullptr)
        return nullptr;
    attachment->width = s.width;
    attachment->height = s.height;
    attachment->x = s.x;
    attachment->y = s.y;
    attachment->scaleX = s.scaleX;
    attachment->scaleY = s.scaleY;
    attachment->rotation = s.rotation;
    attachment->color = s.colour;
    // Has to follow the assignments above, because the corner offsets are worked out from size,
    // position, scale and rotation.
    attachment->UpdateOffset();
    return attachment;
}

// Looks a key up in a map the caller holds the lock for.
const RValue* MapValue(CDS_Map* map, const char* key)
{
    RValue k;
    // Flags are cleared first because k is an uninitialised local.
    k.flags = 0;
    RValue_InitString(&k, key);
    const DsMapEntry* entry = map->FindValue(&k);
    // Only the temporary key is released. The result points into the map's own entry, so it must
    // be used before the lock is dropped or the map is changed.
    RValue_Free(&k);
    return entry != nullptr ? &entry->m_value : nullptr;
}

// A missing key leaves *out untouched. The setters rely on this to accept partial maps, and
// SetBoneState to preload defaults.
void ReadFloat(CDS_Map* map, const char* key, float* out)
{
    if (const RValue* v = MapValue(map, key))
        *out = float(RValue_ToReal(v));
}

void PutReal(CDS_Map* map, const char* key, double value)
{
    // The null third argument marks a number; the callers that store text pass 0.0 and a string
    // instead.
    map->AddValue(key, value, nullptr);
}

} // namespace

// Takes ownership of both pointers. The two arrays run in parallel: entry i of m_createdAtlases is
// the atlas behind entry i of m_created, so they must grow and shrink together.
void CSkeletonInstance::AddCreated(SkRegionAttachment* attachment, SkAtlas* atlas)
{
    const size_t n = size_t(m_createdCount) + 1;
    m_created = static_cast<SkRegionAttachment**>(MM_REALLOC(m_created, sizeof(*m_created) * n));
    m_createdAtlases = static_cast<SkAtlas**>(MM_REALLOC(m_createdAtlases, sizeof(*m_createdAtlases) * n));
    m_created[m_createdCount] = attachment;
    m_createdAtlases[m_createdCount] = atlas;
    ++m_createdCount;
}

// Makes an attachment from one sprite frame and stores it under the name without putting it on a
// slot; SetAttachment does that. A name already in use gets a second entry, but FindCreated keeps
// returning the first.
void CSkeletonInstance::CreateAttachment(const char* name, CSprite* sprite, int frame, float xOrigin, float yOrigin,
                                         float xscale, float yscale, float rotation, uint32_t colour, float alpha)
{
    const char* spriteName = sprite->name != nullptr ? sprite->name : "";
    // The frame count is tested before wrapping, so WrapFrame isn't given an empty range.
    TexturePageEntry* entry = sprite->frames != nullptr && sprite->frameCount > 0
                                  ? sprite->FrameEntry(WrapFrame(frame, sprite->frameCount))
                                  : nullptr;
    const TextureEntry* texture = entry != nullptr ? TextureGetEntry(entry->tp) : nullptr;
    if (entry == nullptr || texture == nullptr) {
        g_pErrorConsole->Printf("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return;
    }
    // A cropped frame is reported but still used, with its cropped width and height as the
    // attachment's size.
    if (entry->w != entry->boundingWidth || entry->h != entry->boundingHeight)
        g_pDebugConsole->Printf("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                                spriteName);
    // Scales from page pixels to fractions; a page without a size gives 0 rather than a division
    // by zero. On a page 1024 wide, a frame at x 256 with width 128 gets u 0.25 and u2 0.375.
    const float tw = texture->width > 0 ? 1.0f / float(texture->width) : 0.0f;
    const float th = texture->height > 0 ? 1.0f / float(texture->height) : 0.0f;
    CreatedSpec s{};
    s.name = name;
    s.pageName = spriteName;
    s.texture = entry->tp;
    s.pageWidth = texture->width;
    s.pageHeight = texture->height;
    s.u = float(entry->x) * tw;
    s.v = float(entry->y) * th;
    s.u2 = float(entry->x + entry->w) * tw;
    s.v2 = float(entry->y + entry->h) * th;
    s.width = entry->w;
    s.height = entry->h;
    s.x = xOrigin - float(entry->xoffset);
    s.y = yOrigin - float(entry->yoffset);
    s.scaleX = xscale;
    s.scaleY = yscale;
    s.rotation = rotation;
    // Red is the lowest byte, so 0x0000FF is pure red. The top byte is ignored, as alpha comes in
    // as its own argument.
    s.colour.Set(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                 float((colour >> 16) & 0xFF) / 255.0f, alpha);
    SkAtlas* atlas = nullptr;
    SkRegionAttachment* attachment = BuildCreated(s, &atlas);
    if (attachment == nullptr) {
        SkAtlas_Dispose(atlas);
        return;
    }
    AddCreated(attachment, atlas);
}

// Goes through BuildCreated again instead of sharing pointers, so each instance owns its atlas and
// the source instance can be freed on its own. The texture is shared by its number. A source
// without a region or page is skipped, and then the copy holds fewer entries.
void CSkeletonInstance::CopyCreated(const SkRegionAttachment* source)
{
    const SkAtlasRegion* region = source->region;
    const SkAtlasPage* page = region != nullptr ? region->page : nullptr;
    if (page == nullptr)
        return;
    CreatedSpec s{};
    s.name = source->name.c_str();
    s.pageName = page->name.c_str();
    s.texture = page->texture;
    s.pageWidth = page->width;
    s.pageHeight = page->height;
    s.u = region->u;
    s.v = region->v;
    s.u2 = region->u2;
    s.v2 = region->v2;
    s.width = source->width;
    s.height = source->height;
    s.x = source->x;
    s.y = source->y;
    s.scaleX = source->scaleX;
    s.scaleY = source->scaleY;
    s.rotation = source->rotation;
    s.colour = source->color;
    SkAtlas* atlas = nullptr;
    SkRegionAttachment* attachment = BuildCreated(s, &atlas);
    if (attachment == nullptr) {
        SkAtlas_Dispose(atlas);
        return;
    }
    AddCreated(attachment, atlas);
}

SkRegionAttachment* CSkeletonInstance::FindCreated(const char* name) const
{
    // Compares text and returns the earliest match. The name must not be null; HasAttachment and
    // SetAttachment rule that out before calling.
    for (int i = 0; i < m_createdCount; ++i)
        if (m_created[i]->name == name)
            return m_created[i];
    return nullptr;
}

bool CSkeletonInstance::HasAttachment(const char* slot, const char* name) const
{
    if (m_data == nullptr || slot == nullptr || name == nullptr)
        return false;
    const SkSlotData* data = m_data->FindSlot(slot);
    // An unknown slot doesn't end the search: the skins are asked with index -1, and the created
    // attachments are still checked, by name alone since they belong to no slot.
    const int index = data != nullptr ? data->index : -1;
    for (const SkSkin* skin : m_data->skins)
        if (skin->GetAttachment(index, name) != nullptr)
            return true;
    return FindCreated(name) != nullptr;
}

// Searches the current skin, then the data's other skins, then the created attachments, so a
// skin's attachment hides a created one of the same name unless createdOnly is set. A name found
// nowhere leaves the slot as it was.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool createdOnly)
{
    // A skin is required even for created attachments and for clearing a slot. Both messages take
    // the same two strings in the same order, so one argument list serves either.
    if (m_skeleton == nullptr || m_skeleton->skin == nullptr) {
        g_pDebugConsole->Printf(m_skeleton != nullptr
                                    ? "Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n"
                                    : "Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                                name != nullptr ? name : "", slotName != nullptr ? slotName : "");
        return;
    }
    SkSlot* slot = slotName != nullptr ? m_skeleton->FindSlot(slotName) : nullptr;
    if (slot == nullptr)
        return;
    // A null name empties the slot.
    if (name == nullptr) {
        slot->SetAttachment(nullptr);
        return;
    }
    if (!createdOnly) {
        const int index = slot->data->index;
        SkAttachment* found = m_skeleton->skin->GetAttachment(index, name);
        // Stops at the first hit; the current skin is passed over because it was asked just above.
        for (size_t i = 0; found == nullptr && i < m_data->skins.size(); ++i)
            if (m_data->skins[i] != m_skeleton->skin)
                found = m_data->skins[i]->GetAttachment(index, name);
        if (found != nullptr) {
            slot->SetAttachment(found);
            return;
        }
    }
    if (SkRegionAttachment* created = FindCreated(name))
        slot->SetAttachment(created);
}

const char* CSkeletonInstance::GetAttachmentName(const char* slotName) const
{
    const SkSlot* slot = m_skeleton != nullptr && slotName != nullptr ? m_skeleton->FindSlot(slotName) : nullptr;
    return slot != nullptr && slot->attachment != nullptr ? slot->attachment->name.c_str() : "";
}

// Reports the bone's setup values, not its present pose, which GetBoneState gives. The map is
// cleared only once both bone and map are found, so a wrong bone name leaves its contents alone.
bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t mapId) const
{
    SkBoneData* bone = m_data != nullptr && boneName != nullptr ? m_data->FindBone(boneName) : nullptr;
    // The lock spans the lookup and every use of the map pointer; after the unlock the pointer
    // serves only as a found flag.
    DsMutex_Lock();
    CDS_Map* map = bone != nullptr ? DsMap_Find(mapId) : nullptr;
    if (map != nullptr) {
        map->Clear();
        PutReal(map, "length", bone->length);
        PutReal(map, "x", bone->x);
        PutReal(map, "y", bone->y);
        PutReal(map, "angle", bone->rotation);
        PutReal(map, "xscale", bone->scaleX);
        PutReal(map, "yscale", bone->scaleY);
        // A root bone stores an empty string here, whereas GetBoneState leaves the key out.
        map->AddValue("parent", 0.0, bone->parent != nullptr ? bone->parent->name.c_str() : "");
    }
    DsMutex_Unlock();
    return map != nullptr;
}

bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t mapId)
{
    // Setup values belong to the skeleton data, so every instance of the sprite sees the change.
    SkBoneData* bone = m_data != nullptr && boneName != nullptr ? m_data->FindBone(boneName) : nullptr;
    DsMutex_Lock();
    CDS_Map* map = bone != nullptr ? DsMap_Find(mapId) : nullptr;
    if (map != nullptr) {
        // Each key is optional: a map holding only "angle" changes the rotation and nothing else.
        // The "parent" entry written by GetBoneData is not read back.
        ReadFloat(map, "length", &bone->length);
        ReadFloat(map, "x", &bone->x);
        ReadFloat(map, "y", &bone->y);
        ReadFloat(map, "angle", &bone->rotation);
        ReadFloat(map, "xscale", &bone->scaleX);
        ReadFloat(map, "yscale", &bone->scaleY);
    }
    DsMutex_Unlock();
    return map != nullptr;
}

// Reports the values the bone holds now, without recomputing them. The first five are relative to
// the parent, and the world ones are those of the last world transform.
bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t mapId) const
{
    SkBone* bone = m_skeleton != nullptr && boneName != nullptr ? m_skeleton->FindBone(boneName) : nullptr;
    DsMutex_Lock();
    CDS_Map* map = bone != nullptr ? DsMap_Find(mapId) : nullptr;
    if (map != nullptr) {
        map->Clear();
        PutReal(map, "x", bone->x);
        PutReal(map, "y", bone->y);
        PutReal(map, "angle", bone->rotation);
        PutReal(map, "xscale", bone->scaleX);
        PutReal(map, "yscale", bone->scaleY);
        PutReal(map, "worldX", bone->worldX);
        PutReal(map, "worldY", bone->worldY);
        PutReal(map, "worldAngleX", bone->GetWorldRotationX());
        PutReal(map, "worldAngleY", bone->GetWorldRotationY());
        PutReal(map, "worldScaleX", bone->GetWorldScaleX());
        PutReal(map, "worldScaleY", bone->GetWorldScaleY());
        PutReal(map, "appliedAngle", bone->arotation);
        if (bone->parent != nullptr)
            map->AddValue("parent", 0.0, bone->parent->data->name.c_str());
    }
    DsMutex_Unlock();
    return map != nullptr;
}

bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t mapId)
{
    SkBone* bone = m_skeleton != nullptr && boneName != nullptr ? m_skeleton->FindBone(boneName) : nullptr;
    DsMutex_Lock();
    CDS_Map* map = bone != nullptr ? DsMap_Find(mapId) : nullptr;
    if (map != nullptr) {
        ReadFloat(map, "angle", &bone->rotation);
        ReadFloat(map, "xscale", &bone->scaleX);
        ReadFloat(map, "yscale", &bone->scaleY);
        // Preloaded with the present position, so missing world keys count as not moved.
        float worldX = bone->worldX, worldY = bone->worldY;
        ReadFloat(map, "worldX", &worldX);
        ReadFloat(map, "worldY", &worldY);
        // A world position left where it was means the local one is what the map sets.
        if (std::fabs(worldX - bone->worldX) < 0.01f && std::fabs(worldY - bone->worldY) < 0.01f) {
            ReadFloat(map, "x", &bone->x);
            ReadFloat(map, "y", &bone->y);
        } else {
            const SkBone* frame = bone->parent != nullptr ? bone->parent : bone;
            // Local x and y are relative to the parent, so the world point is converted into the
            // parent's space.
            frame->WorldToLocal(worldX, worldY, &bone->x, &bone->y);
        }
    }
    DsMutex_Unlock();
    return map != nullptr;
}

// Packs the colour with red lowest and the top byte fixed at 0xFF; the slot's own alpha comes from
// GetSlotAlpha. An unknown slot reads as opaque white.
uint32_t CSkeletonInstance::GetSlotColour(const char* slotName) const
{
    const SkSlot* slot = m_skeleton != nullptr && slotName != nullptr ? m_skeleton->FindSlot(slotName) : nullptr;
    if (slot == nullptr)
        return 0xFFFFFFFFu;
    // Clamping keeps a channel from spilling into its neighbour, and the fraction is cut off: red
    // 1, green 0.5, blue 0 gives 255, 127 and 0, packed as 0xFF007FFF.
    auto channel = [](float c) { return uint32_t(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
    return channel(slot->color.r) | channel(slot->color.g) << 8 | channel(slot->color.b) << 16 | 0xFF000000u;
}

float CSkeletonInstance::GetSlotAlpha(const char* slotName) const
{
    const SkSlot* slot = m_skeleton != nullptr && slotName != nullptr ? m_skeleton->FindSlot(slotName) : nullptr;
    // An unknown slot reads as fully opaque, matching the white of GetSlotColour.
    return slot != nullptr ? slot->color.a : 1.0f;
}

void CSkeletonInstance::SetSlotColour(const char* slotName, uint32_t colour)
{
    SkSlot* slot = m_skeleton != nullptr && slotName != nullptr ? m_skeleton->FindSlot(slotName) : nullptr;
    if (slot == nullptr)
        return;
    // The slot's present alpha is passed back in, so a colour change keeps its transparency; the
    // top byte of colour is ignored.
    slot->color.Set(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                    float((colour >> 16) & 0xFF) / 255.0f, slot->color.a);
    slot->color.Clamp();
}

void CSkeletonInstance::SetSlotAlpha(const char* slotName, float alpha)
{
    SkSlot* slot = m_skeleton != nullptr && slotName != nullptr ? m_skeleton->FindSlot(slotName) : nullptr;
    if (slot == nullptr)
        return;
    slot->color.a = alpha;
    // Brings an alpha outside 0 to 1 back into range, so 1.5 is stored as 1.
    slot->color.Clamp();
}
