// Attachment geometry: region corners and texture coordinates (rotated and trimmed regions
// included), world vertices of meshes, weighted or deformed, and the atlas loader that makes
// region and mesh attachments.
#include "sprite/Skeleton_Runtime.h"

#include <cmath>
#include <cstdio>

namespace {

// Prepares attachments in two stages: placement and texture data that depend on the region are
// computed once, and world positions are then derived from the current bones. A region attachment
// needs SetRegion and then UpdateOffset before ComputeWorldVertices; a mesh needs its region and
// regionUVs set before UpdateUVs. The loader functions only look up the region and attach it,
// leaving those update calls to their caller. Corners run BL, UL, UR, BR throughout, so positions
// and texture coordinates pair up by index.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// The page coordinates of a region's corners BL, UL, UR, BR as the picture stands upright. A
// region lying sideways on its page was turned a quarter counter-clockwise per 90 degrees.
void RegionCorners(const SkAtlasRegion& r, float out[8])
{
    const float upright[8] = {r.u, r.v2, r.u, r.v, r.u2, r.v, r.u2, r.v2};
    // Brings any multiple of 90, negative ones included, into 0 to 3: -90 becomes 3.
    const int turns = ((r.degrees / 90) % 4 + 4) % 4;
    for (int i = 0; i < 4; ++i) {
        // At 90 degrees the picture's upper left lies at the packed rectangle's lower left, so UL
        // (i = 1) reads upright corner 0.
        const int from = (i - turns + 4) % 4;
        out[i * 2] = upright[from * 2];
        out[i * 2 + 1] = upright[from * 2 + 1];
    }
}

} // namespace

// A null region leaves the previous uvs in place. The corner offsets are not refreshed here, so
// UpdateOffset has to follow when the region's size or trim differs.
void SkRegionAttachment::SetRegion(SkAtlasRegion* atlasRegion)
{
    region = atlasRegion;
    if (atlasRegion)
        RegionCorners(*atlasRegion, uvs);
}

// Places the trimmed rectangle within the full picture's area, then applies the attachment's own
// scale, rotation and position. With width 100, scaleX 1, original width 50, packed width 40 and
// offsetX 5, the scale is 2 and the x range runs from -50 + 10 = -40 to -40 + 80 = 40.
void SkRegionAttachment::UpdateOffset()
{
    // Without a usable region the attachment's own size stands in for both sizes, so nothing is
    // trimmed and the scale reduces to scaleX and scaleY.
    float regionW = width, regionH = height, originalW = width, originalH = height, offX = 0, offY = 0;
    if (region && region->originalWidth > 0 && region->originalHeight > 0) {
        regionW = static_cast<float>(region->width);
        regionH = static_cast<float>(region->height);
        originalW = static_cast<float>(region->originalWidth);
        originalH = static_cast<float>(region->originalHeight);
        offX = static_cast<float>(region->offsetX);
        offY = static_cast<float>(region->offsetY);
    }
    // A zero original size yields scale 0, collapsing the rectangle instead of dividing by zero.
    const float regionScaleX = originalW != 0 ? width / originalW * scaleX : 0;
    const float regionScaleY = originalH != 0 ? height / originalH * scaleY : 0;
    const float localX = -width / 2 * scaleX + offX * regionScaleX;
    const float localY = -height / 2 * scaleY + offY * regionScaleY;
    const float localX2 = localX + regionW * regionScaleX;
    const float localY2 = localY + regionH * regionScaleY;
    const float cosR = std::cos(rotation * kDegRad), sinR = std::sin(rotation * kDegRad);
    const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
    for (int i = 0; i < 4; ++i) {
        const float lx = corners[i * 2], ly = corners[i * 2 + 1];
        offset[i * 2] = lx * cosR - ly * sinR + x;
        offset[i * 2 + 1] = lx * sinR + ly * cosR + y;
    }
}

// Both start and stride count floats. Two floats are written per corner, so a stride above 2
// leaves room for other vertex data, which stays untouched.
void SkRegionAttachment::ComputeWorldVertices(const SkBone& bone, float* out, int start, int stride) const
{
    for (int i = 0; i < 4; ++i) {
        const float ox = offset[i * 2], oy = offset[i * 2 + 1];
        float* w = out + start + i * stride;
        w[0] = ox * bone.a + oy * bone.b + bone.worldX;
        w[1] = ox * bone.c + oy * bone.d + bone.worldY;
    }
}

SkVertexAttachment::SkVertexAttachment(SkAttachmentType t) : SkAttachment(t) {}

// Here start and count are in floats of x, y pairs, not vertices, while offset and stride apply to
// out. Unweighted vertices follow the slot's bone alone; weighted ones sum the results of several
// bones.
void SkVertexAttachment::ComputeWorldVertices(const SkSlot& slot, int start, int count, float* out, int offset,
                                              int stride) const
{
    // From here count is the end index in out: 8 floats are 4 vertices, which with stride 4 and
    // offset 0 end at 16.
    count = offset + (count >> 1) * stride;
    const SkVector<float>& deform = slot.deform;
    const bool deformed = !deform.empty();
    if (bones.empty()) {
        // For unweighted vertices the deform holds complete positions and replaces the originals.
        // One that is too short is ignored, so the loop does not read past its end.
        const float* v = deformed && deform.size() >= vertices.size() ? deform.data() : vertices.data();
        const SkBone& bone = *slot.bone;
        for (int vv = start, w = offset; w < count; vv += 2, w += stride) {
            const float vx = v[vv], vy = v[vv + 1];
            out[w] = vx * bone.a + vy * bone.b + bone.worldX;
            out[w + 1] = vx * bone.c + vy * bone.d + bone.worldY;
        }
        return;
    }
    // Skip the weight entries of the vertices before start.
    int v = 0, skip = 0;
    // The bones list stores, per vertex, an influence count followed by that many bone indices.
    // Skipping two vertices with 2 and 3 influences moves v to 7 and skip to 5, so b starts at 15
    // and f at 10.
    for (int i = 0; i < start; i += 2) {
        const int n = bones[v];
        v += n + 1;
        skip += n;
    }
    const SkVector<SkBone*>& skeletonBones = slot.bone->skeleton->bones;
    // Weighted vertices store x, y and weight per influence, while the deform stores only an x, y
    // change for each, hence two thirds of the size.
    const bool useDeform = deformed && deform.size() >= vertices.size() / 3 * 2;
    int b = skip * 3, f = skip * 2;
    for (int w = offset; w < count; w += stride) {
        float wx = 0, wy = 0;
        int n = bones[v++];
        // Turns the influence count into the end position within bones.
        n += v;
        for (; v < n; ++v, b += 3, f += 2) {
            const SkBone& bone = *skeletonBones[bones[v]];
            float vx = vertices[b], vy = vertices[b + 1];
            const float weight = vertices[b + 2];
            if (useDeform) {
                // Unlike the unweighted case, these values are added to the position, before the
                // bone transform.
                vx += deform[f];
                vy += deform[f + 1];
            }
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

void SkMeshAttachment::SetRegion(SkAtlasRegion* atlasRegion) { region = atlasRegion; }

// Maps regionUVs, which span the untrimmed picture from its top left, onto the page. Each point
// becomes a fraction across and down the packed rectangle, then follows that rectangle's own
// edges, so rotated regions need no separate case.
void SkMeshAttachment::UpdateUVs()
{
    uvs.resize(regionUVs.size());
    if (!region) {
        uvs = regionUVs;
        return;
    }
    float corner[8];
    RegionCorners(*region, corner);
    const float ulU = corner[2], ulV = corner[3];
    const float acrossU = corner[4] - ulU, acrossV = corner[5] - ulV;  // UL to UR
    const float downU = corner[0] - ulU, downV = corner[1] - ulV;      // UL to BL
    const float w = region->width > 0 ? static_cast<float>(region->width) : 1.0f;
    const float h = region->height > 0 ? static_cast<float>(region->height) : 1.0f;
    const float originalW = region->originalWidth > 0 ? static_cast<float>(region->originalWidth) : w;
    const float originalH = region->originalHeight > 0 ? static_cast<float>(region->originalHeight) : h;
    // Trim offsets count from the picture's left and bottom.
    const float left = static_cast<float>(region->offsetX);
    // Converts the bottom offset into a top margin: original height 100, packed height 60 and
    // offsetY 10 give 30. A v of 0.5 then lies (50 - 30) / 60, a third of the way down.
    const float top = originalH - h - static_cast<float>(region->offsetY);
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        const float s = (regionUVs[i] * originalW - left) / w;
        const float t = (regionUVs[i + 1] * originalH - top) / h;
        uvs[i] = ulU + s * acrossU + t * downU;
        uvs[i + 1] = ulV + s * acrossV + t * downV;
    }
}

namespace {
// Looks up by path; name and kind only feed the message. The error is written on failure and not
// cleared on success, and long texts are cut to fit the buffer.
SkAtlasRegion* FindRegion(SkAtlasAttachmentLoader* loader, const char* name, const char* path, const char* kind)
{
    SkAtlasRegion* region = SkAtlas_FindRegion(loader->atlas, path);
    if (!region) {
        char text[256];
        std::snprintf(text, sizeof(text), "Region not found in atlas: %s (%s attachment: %s)", path, kind, name);
        loader->error = text;
    }
    return region;
}
} // namespace

// Returns null with loader->error set when the region is missing. Size and transform are left for
// the caller to fill in before UpdateOffset.
SkRegionAttachment* SkAtlasAttachmentLoader_NewRegion(SkAtlasAttachmentLoader* loader, const char* name,
                                                      const char* path)
{
    SkAtlasRegion* region = FindRegion(loader, name, path, "region");
    if (!region)
        return nullptr;
    SkRegionAttachment* attachment = SkNew<SkRegionAttachment>();
    attachment->name = name;
    attachment->path = path;
    attachment->SetRegion(region);
    return attachment;
}

// The mesh gets its region but no uvs yet; UpdateUVs needs regionUVs to be filled first.
SkMeshAttachment* SkAtlasAttachmentLoader_NewMesh(SkAtlasAttachmentLoader* loader, const char* name, const char* path)
{
    SkAtlasRegion* region = FindRegion(loader, name, path, "mesh");
    if (!region)
        return nullptr;
    SkMeshAttachment* attachment = SkNew<SkMeshAttachment>();
    attachment->name = name;
    attachment->path = path;
    attachment->SetRegion(region);
    return attachment;
}
