// Skeleton drawing: posed skeletons turned into textured triangles of the vertex batch, with slot
// blend modes and clipping, bounding boxes drawn as lines, and the slot search under a point.
#include "sprite/Skeleton_Sprite.h"

#include "core/Memory_Manager.h"
#include "data/DS_Native.h"
#include "data/Function_DS_Routines.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Shader_Device.h"
#include "gfx/State_Block.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/RValue.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// The drawing entry points switch the bones to y pointing down, pick or build a CSkeletonInstance,
// choose its animation and skin where asked, call Pose, and pass the result to DrawSkeleton or
// DrawSkeletonBounds. DrawSkeleton walks the draw order and adds triangles to the vertex batch,
// sending the batch early when the blend state or dark tint must change. DrawInstance and the
// animation listener both read g_pSkeletonDrawInstance, so it has to be set before they run.
// Attachments share one vertex buffer, whose contents last only until the next attachment is
// computed.
CInstance* g_pSkeletonDrawInstance = nullptr;

namespace {

// Two-colour tinting: a user shader with this uniform gets each slot's dark colour. The value is
// written only when it changes, since every write first sends the open batch.
struct TintBlackState
{
    CShader* shader = nullptr; // the user shader seen by the last draw
    // A negative index means the shader has no such uniform, and DrawSkeleton then sends no dark
    // colour.
    int32_t uniform = -1;
    float last[4] = {};
};
TintBlackState s_tintBlack;

// Sends the slot's dark colour, scaled by the drawing's blend colour. The caller sets force after
// a shader change, and it is cleared once a value has been written, so later slots go back to
// being compared with the last one.
void SendTintBlack(const SkSlot& slot, float red, float green, float blue, float alpha, bool* force)
{
    const SkColor dark = slot.hasDarkColor ? slot.darkColor : SkColor{0, 0, 0, 0};
    // A dark red of 0.8 under a blend red of 0.5 is sent as 0.4. A slot without a dark colour
    // sends zeros, but still carries the drawing's alpha in the fourth value.
    const float value[4] = {red * dark.r, green * dark.g, blue * dark.b, alpha};
    if (!*force && std::memcmp(value, s_tintBlack.last, sizeof value) == 0)
        return;
    // Triangles already in the batch belong to the previous dark colour, so they must go out
    // before the uniform changes.
    FlushVerts();
    std::memcpy(s_tintBlack.last, value, sizeof value);
    SetShaderUniformF(s_tintBlack.uniform, value, 4);
    *force = false;
}

// World vertices of the attachment being drawn: two floats per vertex, never shrinking.
float* s_worldVertices = nullptr;
// Counted in vertices, not floats; the allocation holds twice as many floats.
size_t s_worldCapacity = 0;

// Returns room for the given number of vertices. A later call may free the buffer to grow it, so
// the pointer must not be kept across calls, and the old contents are not carried over.
float* WorldVertices(size_t vertices)
{
    if (vertices > s_worldCapacity) {
        size_t capacity = 4;
        // Doubling keeps reallocations rare: a request for 5 vertices gives a capacity of 8, which
        // is 16 floats or 64 bytes.
        while (capacity < vertices)
            capacity *= 2;
        MM_FREE(s_worldVertices);
        s_worldVertices = static_cast<float*>(MM_ALLOC_ALIGNED(capacity * 2 * sizeof(float), 128, false));
        s_worldCapacity = capacity;
    }
    return s_worldVertices;
}

// Gives null both for a null instance and when the hook is not set, so callers need only one test
// before falling back to a temporary skeleton.
CSkeletonInstance* InstanceSkeleton(CInstance* inst)
{
    return inst != nullptr && g_SkeletonInstanceHooks.skeletonOf != nullptr ? g_SkeletonInstanceHooks.skeletonOf(inst)
                                                                             : nullptr;
}

// The named skin, or the default skin without a name, put on with the slots at their setup pose.
void ApplySkin(CSkeletonInstance* skeleton, const char* name)
{
    const SkSkeletonData* data = skeleton->Data();
    if (name == nullptr) {
        if (data->defaultSkin == nullptr)
            return;
        name = data->defaultSkin->name.c_str();
    }
    // Putting on the skin already worn would reset the slots to their setup pose and lose
    // attachments changed since, so an equal name ends here.
    if (std::strcmp(name, skeleton->GetSkinName()) == 0)
        return;
    // The skin goes on first, so that the setup pose takes its attachments from the new skin.
    skeleton->Skeleton()->SetSkinByName(name);
    skeleton->Skeleton()->SetSlotsToSetupPose();
}

// Source and destination factors of each slot blend mode.
void BlendFactors(SkBlendMode mode, uint32_t* source, uint32_t* destination)
{
    switch (mode) {
    case SkBlendMode::Additive:
        *source = 5;
        *destination = 2;
        return;
    case SkBlendMode::Multiply:
        *source = 9;
        *destination = 6;
        return;
    case SkBlendMode::Screen:
        *source = 2;
        *destination = 4;
        return;
    // Modes without a case of their own share the source factor of Additive and the destination
    // factor of Multiply.
    default:
        *source = 5;
        *destination = 6;
        return;
    }
}

void SetBlend(uint32_t source, uint32_t destination)
{
    // Colour and alpha use the same pair of factors, so all four states must match before the
    // change can be skipped. Slots in a row with one blend mode then stay in a single batch.
    if (StateBlockGetRenderState(RS_SRCBLEND) == source && StateBlockGetRenderState(RS_DESTBLEND) == destination &&
        StateBlockGetRenderState(RS_SRCBLENDALPHA) == source &&
        StateBlockGetRenderState(RS_DESTBLENDALPHA) == destination)
        return;
    // What is already batched keeps the blend it was made under.
    FlushVerts();
    StateBlockSetRenderState(RS_SRCBLEND, source);
    StateBlockSetRenderState(RS_DESTBLEND, destination);
    StateBlockSetRenderState(RS_SRCBLENDALPHA, source);
    StateBlockSetRenderState(RS_DESTBLENDALPHA, destination);
}

// Turns a factor into one byte by cutting off the fraction: 1.0 gives 255 and 0.5 gives 127. The
// mask keeps the result to eight bits, so it cannot spill into the neighbouring channel when the
// colour is packed.
uint32_t Channel(float value)
{
    return uint32_t(int64_t(value * 255.0f)) & 0xFF;
}

// e for the edge from a to b and the point p; its sign says which side of the edge p lies on.
float Side(const float* a, const float* b, float px, float py)
{
    // With a at (0, 0) and b at (10, 0), the point (5, 5) gives -50 and (5, -5) gives 50. A point
    // on the line through a and b gives 0.
    return (b[1] - a[1]) * (px - a[0]) - (b[0] - a[0]) * (py - a[1]);
}

// The point must lie strictly on the negative side of all four edges, so a point on an edge is
// outside. The modulo closes the shape with the edge from corner 3 back to corner 0.
bool InsideQuad(const float* v, float px, float py)
{
    for (int k = 0; k < 4; ++k)
        if (Side(v + 2 * k, v + 2 * ((k + 1) % 4), px, py) >= 0)
            return false;
    return true;
}

// Here the point must be strictly on the positive side of each edge, the opposite sign to
// InsideQuad. This describes the inside of a convex polygon wound that way.
bool InsideBoundingBox(const float* v, int n, float px, float py)
{
    // With no edges the loop would reject nothing and report a hit, so an empty polygon is turned
    // away first.
    if (n < 1)
        return false;
    for (int k = 0; k < n; ++k)
        if (Side(v + 2 * k, v + 2 * ((k + 1) % n), px, py) <= 0)
            return false;
    return true;
}

bool InsideMesh(const float* v, const SkVector<unsigned short>& triangles, float px, float py)
{
    // Three indices make a triangle, and each index is doubled because a vertex takes two floats.
    // The bound leaves out one or two indices left over at the end.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const float* a = v + 2 * triangles[t];
        const float* b = v + 2 * triangles[t + 1];
        const float* c = v + 2 * triangles[t + 2];
        if (Side(a, b, px, py) < 0 && Side(b, c, px, py) < 0 && Side(c, a, px, py) < 0)
            return true;
    }
    return false;
}

// Tests one slot in world space. The slot must have an attachment, which FindSlotsAtPoint checks,
// and the skeleton must already be posed, since the vertices come from the current bones.
bool SlotHit(const SkSlot& slot, float px, float py)
{
    const SkAttachment* attachment = slot.attachment;
    switch (attachment->type) {
    case SkAttachmentType::Region: {
        float* v = WorldVertices(4);
        static_cast<const SkRegionAttachment*>(attachment)->ComputeWorldVertices(*slot.bone, v, 0, 2);
        return InsideQuad(v, px, py);
    }
    case SkAttachmentType::BoundingBox: {
        const auto* box = static_cast<const SkBoundingBoxAttachment*>(attachment);
        // worldVerticesLength counts floats, while WorldVertices takes vertices, hence the
        // halving: a box of 4 corners has a length of 8.
        float* v = WorldVertices(size_t(box->worldVerticesLength / 2));
        box->ComputeWorldVertices(slot, 0, box->worldVerticesLength, v, 0, 2);
        return InsideBoundingBox(v, box->worldVerticesLength / 2, px, py);
    }
    case SkAttachmentType::Mesh: {
        const auto* mesh = static_cast<const SkMeshAttachment*>(attachment);
        float* v = WorldVertices(size_t(mesh->worldVerticesLength / 2));
        mesh->ComputeWorldVertices(slot, 0, mesh->worldVerticesLength, v, 0, 2);
        return InsideMesh(v, mesh->triangles, px, py);
    }
    // Other kinds of attachment, such as clipping, cannot be hit.
    default:
        return false;
    }
}

} // namespace

// Draws the skeleton owned by the current drawing instance in whatever animation and skin it
// already has. An instance without a skeleton is drawn through Draw with a temporary one.
void CSkeletonSprite::DrawInstance(float frame, float x, float y, float xscale, float yscale, float angle,
                                   uint32_t colour, float alpha)
{
    SkBone_SetYDown(true);
    CInstance* inst = g_pSkeletonDrawInstance;
    CSkeletonInstance* skeleton = InstanceSkeleton(inst);
    if (skeleton == nullptr) {
        // Null names choose the first animation and the default skin, and the null instance makes
        // Draw build its own skeleton.
        Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
        return;
    }
    if (skeleton->Skeleton() == nullptr)
        return;
    // Passing the instance makes Pose run its animation update event, even if frame and placement
    // are the same as last time.
    skeleton->Pose(frame, x, y, xscale, yscale, angle, inst, nullptr);
    DrawSkeleton(skeleton->Skeleton(), colour, alpha);
    // Pose has just updated the bounds, so the lines match the skeleton drawn above.
    if (skeleton->GetDrawCollision())
        DrawSkeletonBounds(skeleton->Bounds());
}

// Draws with a chosen animation and skin. When the instance has a skeleton, that one is used and
// keeps the new animation, skin and pose afterwards; otherwise a temporary skeleton lives until
// the method returns.
void CSkeletonSprite::Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha, CInstance* inst)
{
    SkBone_SetYDown(true);
    CSkeletonInstance* skeleton = InstanceSkeleton(inst);
    std::unique_ptr<CSkeletonInstance> temporary;
    if (skeleton == nullptr) {
        temporary = std::make_unique<CSkeletonInstance>(this);
        skeleton = temporary.get();
    }
    if (skeleton->Skeleton() == nullptr)
        return;
    const SkAnimation* before = skeleton->CurrentAnimation();
    // A null name starts the first animation again on each call. A name is started only when track
    // 0 plays something else, so repeated draws of one animation continue it instead of restarting
    // it.
    if (animation == nullptr)
        skeleton->SetAnimation(nullptr, nullptr);
    else if (std::strcmp(animation, skeleton->GetAnimationName(0)) != 0)
        skeleton->SetAnimation(animation, nullptr);
    ApplySkin(skeleton, skin);
    // SetAnimation leaves the skeleton unmarked when the new animation is mixed in, so a change is
    // marked here; otherwise Pose could skip the work when frame and placement are equal.
    if (skeleton->CurrentAnimation() != before)
        skeleton->SetDirty();
    // No instance is passed, so this draw triggers no animation update event.
    skeleton->Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    DrawSkeleton(skeleton->Skeleton(), colour, alpha);
}

// Draws a copy of the source, so the animation, skin and frame asked for here leave the source's
// own playback untouched.
void CSkeletonSprite::DrawInstanceCopy(CSkeletonInstance* source, const char* animation, const char* skin, float frame,
                                       float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                                       float alpha)
{
    SkBone_SetYDown(true);
    // Built without a sprite, so the instance is empty and CopyFrom can fill it with the source's
    // data.
    CSkeletonInstance copy(nullptr);
    copy.CopyFrom(source);
    if (copy.Skeleton() == nullptr)
        return;
    // If no animation has this name, the call changes nothing and the one taken over from the
    // source stays.
    copy.SetAnimation(animation, nullptr);
    ApplySkin(&copy, skin);
    copy.Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    // The skin may have replaced the source's attachments made from sprites; put them back.
    if (const SkSkeleton* theirs = source->Skeleton()) {
        for (const SkSlot* slot : theirs->slots)
            if (slot->attachment != nullptr)
                copy.SetAttachment(slot->data->name.c_str(), slot->attachment->name.c_str(), true);
    }
    DrawSkeleton(copy.Skeleton(), colour, alpha);
}

// Draws at a time in seconds by turning it into the frame number that Pose expects, on a skeleton
// made for this one call.
void CSkeletonSprite::DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                                 float yscale, float angle, uint32_t colour, float alpha)
{
    SkBone_SetYDown(true);
    CSkeletonInstance skeleton(this);
    if (skeleton.Skeleton() == nullptr)
        return;
    skeleton.SetAnimation(animation, nullptr);
    ApplySkin(&skeleton, skin);
    const SkAnimation* current = skeleton.CurrentAnimation();
    const double duration = current != nullptr ? current->duration : 0.0;
    const double frames = Skeleton_GameRate() * duration;
    // At 60 frames per second a 2 second animation has 120 frames, so a time of 0.5 gives frame
    // 30, rounded to the nearest whole one. Pose gets no sprite and so divides by the same game
    // rate. A time past the end wraps there: 2.5 seconds is frame 150, shown as frame 30.
    const float frame = duration > 0 ? float(std::floor(time / duration * frames + 0.5)) : 0.0f;
    skeleton.Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    DrawSkeleton(skeleton.Skeleton(), colour, alpha);
}

// Draws only the bounding shapes of an animation frame. The colour argument is ignored, as the
// lines take the global draw colour and alpha.
void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                                    float angle, uint32_t, int sprite)
{
    SkBone_SetYDown(true);
    CSkeletonInstance skeleton(this);
    if (skeleton.Skeleton() == nullptr)
        return;
    skeleton.SetAnimation(animation, nullptr);
    // The sprite is passed so that the frame is counted at that sprite's playback speed.
    skeleton.Pose(frame, x, y, xscale, yscale, angle, nullptr, Sprite_Data(sprite));
    DrawSkeletonBounds(skeleton.Bounds());
}

// Adds the skeleton's attachments to the batch in draw order, later slots over earlier ones. It
// reads world positions from the bones, so Pose must have run before it.
void CSkeletonSprite::DrawSkeleton(SkSkeleton* skeleton, uint32_t colour, float alpha)
{
    if (skeleton == nullptr)
        return;
    // Read once, so that saving and restoring the blend states are decided by the same value.
    const bool blendModes = g_SkeletonBlendModesEnabled;
    uint32_t saved[4] = {};
    if (blendModes) {
        saved[0] = StateBlockGetRenderState(RS_SRCBLEND);
        saved[1] = StateBlockGetRenderState(RS_DESTBLEND);
        saved[2] = StateBlockGetRenderState(RS_SRCBLENDALPHA);
        saved[3] = StateBlockGetRenderState(RS_DESTBLENDALPHA);
    }
    // Red sits in the lowest byte: 0x0000FF gives red 1, green 0 and blue 0.
    const float blendRed = float(colour & 0xFF) / 255.0f;
    const float blendGreen = float((colour >> 8) & 0xFF) / 255.0f;
    const float blendBlue = float((colour >> 16) & 0xFF) / 255.0f;
    // Two triangles that share the edge between corners 0 and 2.
    static const unsigned short kQuad[6] = {0, 1, 2, 2, 3, 0};
    bool forceTintBlack = false;
    // The uniform is looked up only when the shader changes. The last value sent belonged to the
    // other shader, so the first slot must send its own even if the numbers are equal.
    if (g_pCurrentShader != s_tintBlack.shader) {
        s_tintBlack.shader = g_pCurrentShader;
        s_tintBlack.uniform = GetShaderUniformIndex(g_pCurrentShader, "tq_SpineTintBlackColour");
        forceTintBlack = true;
    }

    for (SkSlot* slot : skeleton->drawOrder) {
        SkAttachment* attachment = slot->attachment;
        if (attachment == nullptr)
            continue;
        if (blendModes) {
            uint32_t source, destination;
            BlendFactors(slot->data->blendMode, &source, &destination);
            SetBlend(source, destination);
        }
        if (g_pCurrentShader != nullptr && s_tintBlack.uniform >= 0)
            SendTintBlack(*slot, blendRed, blendGreen, blendBlue, alpha, &forceTintBlack);
        const float* vertices = nullptr;
        const float* uvs = nullptr;
        const unsigned short* indices = nullptr;
        int indexCount = 0;
        // Stays -1 when the attachment has no atlas page, and such an attachment adds no
        // triangles.
        int texture = -1;
        SkColor tint;
        switch (attachment->type) {
        case SkAttachmentType::Region: {
            auto* region = static_cast<SkRegionAttachment*>(attachment);
            float* world = WorldVertices(4);
            region->ComputeWorldVertices(*slot->bone, world, 0, 2);
            vertices = world;
            uvs = region->uvs;
            indices = kQuad;
            indexCount = 6;
            tint = region->color;
            if (region->region != nullptr && region->region->page != nullptr)
                texture = region->region->page->texture;
            break;
        }
        case SkAttachmentType::Mesh: {
            auto* mesh = static_cast<SkMeshAttachment*>(attachment);
            float* world = WorldVertices(size_t(mesh->worldVerticesLength / 2));
            mesh->ComputeWorldVertices(*slot, 0, mesh->worldVerticesLength, world, 0, 2);
            vertices = world;
            uvs = mesh->uvs.data();
            indices = mesh->triangles.data();
            indexCount = int(mesh->triangles.size());
            tint = mesh->color;
            if (mesh->region != nullptr && mesh->region->page != nullptr)
                texture = mesh->region->page->texture;
            break;
        }
        case SkAttachmentType::Clipping:
            // The clipper is made at the first clipping attachment and kept in the sprite for
            // later draws, so skeletons without clipping never need one.
            if (m_clipper == nullptr)
                m_clipper = SkClipping_Create();
            if (m_clipper != nullptr)
                m_clipper->ClipStart(*slot, static_cast<SkClippingAttachment*>(attachment));
            // Nothing is drawn for the clipping shape itself. Going straight to the next slot
            // leaves the clip open for the slots that follow.
            continue;
        default:
            break;
        }
        // Clipping cuts the triangles and can change their number, so vertices, texture
        // coordinates and indices are all replaced together. They now point into the clipper's own
        // arrays, which the next clipped slot overwrites. A slot cut away completely ends up with
        // no indices.
        if (m_clipper != nullptr && m_clipper->IsClipping() && indexCount > 0) {
            m_clipper->ClipTriangles(vertices, indices, indexCount, uvs, 2);
            vertices = m_clipper->clippedVertices.data();
            uvs = m_clipper->clippedUVs.data();
            indices = m_clipper->clippedTriangles.data();
            indexCount = int(m_clipper->clippedTriangles.size());
        }
        GR_Texture* page = texture >= 0 ? TextureGet(texture) : nullptr;
        if (indexCount > 0 && page != nullptr) {
            const SkColor& s = slot->color;
            const SkColor& k = skeleton->color;
            // Slot, skeleton, attachment and drawing each scale the colour. A slot alpha of 0.5
            // drawn with alpha 0.5, the others being 1, gives 0.25 and is packed as 63.
            const uint32_t packed = Channel(s.r * k.r * tint.r * blendRed) | Channel(s.g * k.g * tint.g * blendGreen) << 8 |
                                    Channel(s.b * k.b * tint.b * blendBlue) << 16 | Channel(s.a * k.a * tint.a * alpha) << 24;
            // The batch takes a plain triangle list, so each index becomes a full vertex of 24
            // bytes, or six floats: a quad's 4 corners are written as 6 vertices.
            auto* out = static_cast<float*>(AllocVerts(PRIM_TRIANGLELIST, page, 24, indexCount));
            if (out != nullptr) {
                for (int i = 0; i < indexCount; ++i) {
                    const int at = indices[i];
                    WriteVertex24(out + 6 * i, uvs[2 * at], uvs[2 * at + 1], packed, vertices[2 * at],
                                  vertices[2 * at + 1], g_CurrentDepth);
                }
            }
        }
        // The clip may end at this slot, and that is checked only after drawing, so the end slot
        // itself is still clipped.
        if (m_clipper != nullptr)
            m_clipper->ClipEnd(*slot);
    }
    // Closes a clip that ran to the end of the draw order; the clipper outlives this call and
    // would otherwise still be clipping in the next one.
    if (m_clipper != nullptr)
        m_clipper->ClipEnd();
    if (blendModes) {
        // The last slots must be sent under their own blend before the caller's states come back.
        FlushVerts();
        StateBlockSetRenderState(RS_SRCBLEND, saved[0]);
        StateBlockSetRenderState(RS_DESTBLEND, saved[1]);
        StateBlockSetRenderState(RS_SRCBLENDALPHA, saved[2]);
        StateBlockSetRenderState(RS_DESTBLENDALPHA, saved[3]);
    }
}

// Draws the outer box and then each bounding polygon. It uses the bounds as they stand, so they
// must have been updated for the current pose.
void DrawSkeletonBounds(SkBounds* bounds)
{
    if (bounds == nullptr)
        return;
    // A user shader expects the textured vertex form, so its lines carry the primitive texture with
    // texture coordinates 0; without that texture there is nothing to draw them with.
    const bool shaded = g_pCurrentShader != nullptr;
    GR_Texture* texture = shaded ? PrimitiveTexture() : nullptr;
    if (shaded && texture == nullptr)
        return;
    // The alpha goes into the top byte, above the 24 bits of colour.
    const uint32_t colour = (g_DrawColour & 0xFFFFFFu) | (g_DrawAlpha << 24);
    auto line = [&](float x1, float y1, float x2, float y2) {
        if (!shaded) {
            DrawLine(x1, y1, x2, y2);
            return;
        }
        auto* v = static_cast<float*>(AllocVerts(PRIM_LINELIST, texture, 24, 2));
        if (v == nullptr)
            return;
        WriteVertex24(v, 0.0f, 0.0f, colour, x1, y1, g_CurrentDepth);
        WriteVertex24(v + 6, 0.0f, 0.0f, colour, x2, y2, g_CurrentDepth);
    };
    const float l = bounds->minX, t = bounds->minY, r = bounds->maxX, b = bounds->maxY;
    line(l, t, l, b);
    line(l, b, r, b);
    line(r, b, r, t);
    line(r, t, l, t);
    for (int p = 0; p < bounds->count; ++p) {
        const SkVector<float>& v = bounds->polygons[size_t(p)].vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            // The last point joins back to the first, so 4 points give 4 lines, the last from
            // point 3 to point 0.
            const size_t next = (k + 1) % n;
            line(v[2 * k], v[2 * k + 1], v[2 * next], v[2 * next + 1]);
        }
    }
}

// Fills the list with the names of the slots under the point, topmost first. False means there was
// no skeleton or no list; true may still come with no names added.
bool CSkeletonSprite::FindSlotsAtPoint(CInstance* inst, float frame, float x, float y, float xscale, float yscale,
                                       float angle, float px, float py, int list)
{
    SkBone_SetYDown(true);
    CSkeletonInstance* skeleton = InstanceSkeleton(inst);
    if (skeleton == nullptr || skeleton->Skeleton() == nullptr)
        return false;
    // Poses the skeleton at the given place first, since the hit tests work on world positions.
    // The instance's animation update event runs here as well.
    skeleton->Pose(frame, x, y, xscale, yscale, angle, inst, nullptr);
    std::vector<const SkSlot*> hits;
    for (const SkSlot* slot : skeleton->Skeleton()->drawOrder)
        if (slot->attachment != nullptr && SlotHit(*slot, px, py))
            hits.push_back(slot);
    CDS_List* names = DsList_Get(list);
    if (names == nullptr)
        return false;
    // Later slots are drawn on top, so the hits are added backwards: if body and then arm are hit
    // in draw order, the list gets arm before body.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        RValue name;
        name.flags = 0;
        RValue_InitString(&name, (*it)->data->name.c_str());
        names->Add(&name);
        RValue_Free(&name);
    }
    return true;
}
