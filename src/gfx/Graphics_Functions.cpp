/*
 * Keeps the renderer's matrices, viewport rectangle and lights as global state and passes changes
 * on to GL and the shaders; it also clears targets and moves pixel regions. World, view and
 * projection are inputs, and two products are derived from them after each change. Queued vertices
 * are flushed before a matrix change, clear or region transfer, because they must be drawn with
 * the state they were queued under. Matrix and light setters mark dirty bits in the state manager.
 * The pixel transfers share one clipping step, while CopyTextureRegion and a partial clear draw
 * quads under temporary matrices and then put the old ones back.
 */
#include "gfx/Graphics_Functions.h"

#include "core/Game_Data_Reader.h"
#include "core/Matrix.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Game_Shaders.h"
#include "vm/RuntimeError.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/State_Block.h"
#include "gfx/State_Manager.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Window_Target.h"
#include "platform/gpu/GL_Api.h"
#include "platform/gpu/GL_Context.h"

#include <cstdlib>
#include <cstring>
#include <cstring>

// Slots 0 to 2 are inputs; slots 3 and 4 are products of them and must be recomputed whenever an
// input changes. Starting all five as identity keeps the products consistent with the inputs from
// the outset.
float g_Matrices[MATRIX_SLOTS][16] = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
GR_Rect g_ViewportRect;
GR_Light g_Lights[8];
// Red, green, blue and alpha as fractions of 1; SetAmbientColour replaces the first three and
// leaves alpha at 1.
float g_AmbientColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
int32_t g_ClearCount = 0;

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The device matrices are plain float arrays; the products go through the core matrix type.
void MultiplyInto(float* out, const float* a, const float* b)
{
    // Both inputs are copied before the product is written, so out may be the same array as a or
    // b.
    Matrix left, right, product;
    std::memcpy(left.m, a, sizeof left.m);
    std::memcpy(right.m, b, sizeof right.m);
    MatrixMultiply(product, left, right);
    std::memcpy(out, product.m, sizeof product.m);
}

void RecomputeWorldView()
{
    MultiplyInto(g_Matrices[MATRIX_WORLD_VIEW], g_Matrices[MATRIX_WORLD], g_Matrices[MATRIX_VIEW]);
}

// Reads the stored world-view product, so RecomputeWorldView must run first if the world or view
// matrix has changed.
void RecomputeWorldViewProjection()
{
    MultiplyInto(g_Matrices[MATRIX_WORLD_VIEW_PROJECTION], g_Matrices[MATRIX_WORLD_VIEW], g_Matrices[MATRIX_PROJECTION]);
}

void MatricesChanged()
{
    Shader_UploadMatrices();
    g_StateManager.dirty |= DIRTY_MATRICES;
}

// Unpacks a colour whose red sits in the lowest byte; the top byte is ignored and alpha becomes 1.
// For example 0x000080FF gives red 255/255 = 1.0, green 128/255 = about 0.502 and blue 0.
void LightColour(float* out, uint32_t colour)
{
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// The index is used unchecked, so callers must have limited it to 0 to 7. The enabled field is
// left alone: setting up a light does not switch it on.
void SetLight(int light, int kind, float x, float y, float z, float range, uint32_t colour)
{
    GR_Light& l = g_Lights[light];
    l.kind = kind;
    LightColour(l.colour, colour);
    l.x = x;
    l.y = y;
    l.z = z;
    l.range = range;
    g_StateManager.dirty |= DIRTY_LIGHTING;
}

// Clips a region against a texture: a negative corner shortens the copy by its overhang.
struct ClippedRegion
{
    int x, y, w, h;       // the part of the texture that is copied
    int offsetX, offsetY; // where it lands in the caller's w x h buffer
};

bool ClipRegion(int x, int y, int w, int h, int textureWidth, int textureHeight, ClippedRegion* out)
{
    // Example for one axis: x = -3, w = 10 and a texture 5 wide give offsetX 3, x 0 and w 7, which
    // is then cut to 5. Those 5 texels land in columns 3 to 7 of the caller's 10-wide buffer.
    out->offsetX = x < 0 ? -x : 0;
    out->offsetY = y < 0 ? -y : 0;
    out->x = x < 0 ? 0 : x;
    out->y = y < 0 ? 0 : y;
    out->w = w - out->offsetX;
    out->h = h - out->offsetY;
    if (out->x + out->w > textureWidth)
        out->w = textureWidth - out->x;
    if (out->y + out->h > textureHeight)
        out->h = textureHeight - out->y;
    // A region wholly outside the texture ends with a zero or negative size: x = 200 on a texture
    // 100 wide gives w = -100. The caller must then skip the copy.
    return out->w > 0 && out->h > 0;
}

} // namespace

// Also hands out the derived products; for a slot out of range, out is left unwritten.
void GetMatrix(int slot, float* out)
{
    if (slot < 0 || slot >= MATRIX_SLOTS)
        return;
    std::memcpy(out, g_Matrices[slot], sizeof g_Matrices[slot]);
}

void SetMatrix(int slot, const float* matrix)
{
    // Slots above MATRIX_WORLD are refused because they hold products, which the recompute steps
    // would overwrite.
    if (!GraphicsTakesState() || slot < 0 || slot > MATRIX_WORLD)
        return;
    // Vertices already queued belong to the old matrix, so they are drawn before it is replaced.
    FlushVerts();
    std::memcpy(g_Matrices[slot], matrix, sizeof g_Matrices[slot]);
    RecomputeWorldView();
    RecomputeWorldViewProjection();
    MatricesChanged();
    // A new world or view matrix moves the visible rectangle in model space.
    if (slot == MATRIX_WORLD || slot == MATRIX_VIEW)
        SetMatricesDirty();
}

// SetMatrix alone marks the matrices dirty for world and view only; this also does so for the
// projection.
void SetMatrixAndDirty(int slot, const float* matrix)
{
    if (!GraphicsTakesState())
        return;
    SetMatrix(slot, matrix);
    SetMatricesDirty();
}

// Replaces up to three matrices with one flush, one upload and one round of products. A null
// pointer keeps the stored matrix. SetMatricesDirty is not called here, unlike in SetMatrix.
void SetMatrices(const float* world, const float* view, const float* projection)
{
    if (!GraphicsTakesState())
        return;
    FlushVerts();
    if (world != nullptr)
        std::memcpy(g_Matrices[MATRIX_WORLD], world, sizeof g_Matrices[MATRIX_WORLD]);
    if (view != nullptr)
        std::memcpy(g_Matrices[MATRIX_VIEW], view, sizeof g_Matrices[MATRIX_VIEW]);
    if (projection != nullptr)
        std::memcpy(g_Matrices[MATRIX_PROJECTION], projection, sizeof g_Matrices[MATRIX_PROJECTION]);
    // The world-view product does not depend on the projection, so a change of projection alone
    // can skip it.
    if (world != nullptr || view != nullptr)
        RecomputeWorldView();
    RecomputeWorldViewProjection();
    MatricesChanged();
}

void SetViewportAndScissor(int x, int y, int width, int height)
{
    // The rectangle is stored even while no device is up, so a later ApplyViewportAndScissor can
    // send it.
    g_ViewportRect = GR_Rect{x, y, width, height};
    ApplyViewportAndScissor();
}

void ApplyViewportAndScissor()
{
    // With a 720-row window, a rectangle at y = 100 with height 200 is sent as y = 720 - 100 - 200
    // = 420. For other targets y goes through unchanged, which is why the rectangle must be sent
    // again when the target changes kind.
    if (!GraphicsDeviceIsUp())
        return;
    const GR_Rect& r = g_ViewportRect;
    int y = r.y;
    // The window's framebuffer counts rows from the bottom; the engine counts from the top.
    if (g_StateManager.windowTarget)
        y = g_BackBufferHeight - r.y - r.height;
    // GL rejects a negative width or height with an error, so both are raised to 0.
    g_GL.Viewport(r.x, y, r.width > 0 ? r.width : 0, r.height > 0 ? r.height : 0);
    g_GL.Scissor(r.x, y, r.width > 0 ? r.width : 0, r.height > 0 ? r.height : 0);
}

void SetLightDirectional(int light, float x, float y, float z, uint32_t colour)
{
    // A directional light keeps the range last given to that light.
    if (light >= 0 && light <= 7)
        SetLight(light, 0, x, y, z, g_Lights[light].range, colour);
}

void SetLightPoint(int light, float x, float y, float z, float range, uint32_t colour)
{
    if (light >= 0 && light <= 7)
        SetLight(light, 1, x, y, z, range, colour);
}

void SetLightEnable(int light, bool enable)
{
    if (light < 0 || light > 7)
        return;
    g_Lights[light].enabled = enable ? 1 : 0;
    g_StateManager.dirty |= DIRTY_LIGHTING;
}

void SetAmbientColour(uint32_t colour)
{
    LightColour(g_AmbientColour, colour);
    g_StateManager.dirty |= DIRTY_LIGHTING;
}

// Clears by one of two routes: GL clears when the viewport covers the whole target, otherwise a
// quad drawn over the viewport. Flag 4 matters only on the first route with no colour target,
// where it clears the window's depth and stencil. Stencil is cleared to 0 whatever the caller
// passes.
void ClearTargets(uint32_t colour, float depth, uint32_t stencil, uint32_t flags)
{
    (void)stencil;
    if (!GraphicsHasDevice() || flags == 0)
        return;
    FlushVerts();
    if (g_StateManager.windowTarget)
        WindowTarget_BeforeWrite();
    // 2. The current level's targets.
    GR_RenderTargetLevel& level = g_RenderTargetStack[g_RenderTargetDepth];
    // Gathers the colour targets that have GL objects, without gaps, so an index here need not
    // equal the slot number.
    GR_Texture* targets[4];
    int targetCount = 0;
    for (GR_Texture* texture : level.colour) {
        if (texture == nullptr)
            continue;
        EnsureD3DTexture(texture, false, -1);
        if (texture->pObjects != nullptr)
            targets[targetCount++] = texture;
    }
    const bool hasDepth = level.depth != nullptr && level.depth->pObjects != nullptr && level.depth->pObjects->depthStencil != 0;
    // The first usable target sets the size the viewport is compared with; with none, the back
    // buffer size is used.
    const int width = targetCount > 0 ? targets[0]->width : g_BackBufferWidth;
    const int height = targetCount > 0 ? targets[0]->height : g_BackBufferHeight;
    const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
    const GR_Rect& v = g_ViewportRect;
    if (v.x == 0 && v.y == 0 && v.width == width && v.height == height) {
        // 3. Full clear. GL clears obey the scissor and the write masks; this one must not, so
        // both are lifted for the clear and the state manager sends its own values again.
        g_GL.Disable(GL_SCISSOR_TEST);
        g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g_GL.DepthMask(GL_TRUE);
        g_GL.StencilMask(0xFF);
        if (flags & 1) {
            if (g_StateManager.windowTarget) {
                GL_ClearWindowColour(rgba);
            } else {
                // ClearBufferfv takes the draw buffer index, so this walks the real slots rather
                // than the packed targets list.
                for (int slot = 0; slot < 4; ++slot)
                    if (level.colour[slot] != nullptr && level.colour[slot]->pObjects != nullptr)
                        g_GL.ClearBufferfv(GL_COLOR, slot, rgba);
            }
        }
        if ((flags & 2) && hasDepth && targetCount > 0)
            g_GL.ClearBufferfi(GL_DEPTH_STENCIL, 0, depth, 0);
        // A game's drawing straight into the window starts with undefined depth and stencil.
        if ((flags & 4) && targetCount == 0)
            g_GL.ClearBufferfi(GL_DEPTH_STENCIL, 0, depth, 0);
        g_GL.Enable(GL_SCISSOR_TEST);
        // The write masks were changed behind the state manager's back; these bits make it send
        // blend and depth-stencil state again.
        g_StateManager.dirty |= DIRTY_BLEND | DIRTY_DEPTHSTENCIL;
        GR_CheckGLError("GR_D3D_Context->ClearRenderTargetView", __LINE__, __FILE__);
    } else {
        // 4. Drawn clear: a quad over the viewport, so that only the viewport changes.
        float saved[MATRIX_SLOTS][16];
        std::memcpy(saved, g_Matrices, sizeof saved);
        SetMatrices(kIdentity, kIdentity, kIdentity);
        SaveStateValues();
        SetRenderState(RS_CULLMODE, 0);
        SetRenderState(RS_ALPHATESTENABLE, 0);
        SetRenderState(RS_ALPHABLENDENABLE, 0);
        // Without flag 1 the quad is still drawn, but with all four colour channels masked off, so
        // it can clear depth alone.
        SetRenderState(RS_COLORWRITEENABLE, (flags & 1) ? 15 : 0);
        if (flags & 2) {
            SetRenderState(RS_ZTESTENABLE, 1);
            SetRenderState(RS_ZFUNC, 8);
            SetRenderState(RS_ZWRITEENABLE, 1);
        } else {
            SetRenderState(RS_ZTESTENABLE, 0);
        }
        // With several targets, each is bound to slot 0 in turn. The push lets PopRenderTarget
        // bring the original set back afterwards.
        const bool pushed = targetCount > 1 && PushRenderTarget();
        // Both the current and the pending shader are remembered, since the quad is drawn with no
        // game shader and the two may differ.
        CShader* active = g_pCurrentShader;
        CShader* pending = g_pPendingShader;
        Shader_SetPending(nullptr);
        ShaderMakeCurrent();
        // One pass runs even with no colour target or a single one, drawing into whatever is bound
        // already.
        const int passes = targetCount > 1 ? targetCount : 1;
        for (int i = 0; i < passes; ++i) {
            if (targetCount > 1)
                SetRenderTargetSlot(0, targets[i]);
            // Each vertex takes 16 bytes: three floats of position, then the packed colour in the
            // fourth slot.
            float* v16 = static_cast<float*>(AllocVerts(PRIM_TRIANGLESTRIP, nullptr, 16, 4));
            static constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
            for (int k = 0; k < 4; ++k) {
                float* vertex = v16 + 4 * k;
                vertex[0] = kCorners[k][0];
                vertex[1] = kCorners[k][1];
                vertex[2] = depth;
                // The colour's bits are copied as they are; assigning it to the float would
                // convert its value and change the bytes.
                std::memcpy(&vertex[3], &colour, 4);
            }
            // The quad must be drawn before the next pass binds another target.
            FlushVerts();
        }
        if (pushed)
            PopRenderTarget();
        SetMatrices(saved[MATRIX_WORLD], saved[MATRIX_VIEW], saved[MATRIX_PROJECTION]);
        RestoreStateValues();
        // The old shader is made current first and the pending one set after it, so both end up as
        // they were found.
        Shader_SetPending(active);
        ShaderMakeCurrent();
        Shader_SetPending(pending);
    }
    ++g_ClearCount;
}

// Reads a region as RGBA, 4 bytes a pixel, into a new w x h buffer that the caller must release
// with std::free. Parts of the region outside the texture stay zero. The result is null when
// nothing overlaps, no device exists or the read fails.
uint8_t* GetTextureRegionData(GR_Texture* texture, int x, int y, int w, int h)
{
    FlushVerts();
    if (texture == nullptr || !GraphicsHasDevice() || w <= 0 || h <= 0)
        return nullptr;
    ClippedRegion c;
    if (!ClipRegion(x, y, w, h, texture->width, texture->height, &c))
        return nullptr;
    WindowTarget_Leave(texture);
    EnsureD3DTexture(texture, true, -1);
    if (!GR_BindTextureForRead(texture))
        return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * h * 4, 1));
    // The row length is the full w, not the clipped width, so rows land at the buffer's own
    // stride. With w = 10 and offsets 3 and 2, the first pixel goes to byte (2 * 10 + 3) * 4 = 92.
    g_GL.PixelStorei(GL_PACK_ROW_LENGTH, w);
    g_GL.ReadPixels(c.x, c.y, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE, out + (static_cast<size_t>(c.offsetY) * w + c.offsetX) * 4);
    // Zero is GL's default, in which the row length follows the width of each read; leaving w set
    // would skew later reads.
    g_GL.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (!GR_CheckGLError("GR_D3D_Context->Map", __LINE__, __FILE__)) {
        std::free(out);
        return nullptr;
    }
    return out;
}

uint8_t* ReadTextureRegion(GR_Texture* texture, int x, int y, int w, int h)
{
    return GetTextureRegionData(texture, x, y, w, h);
}

// Reads the back buffer texture, with the same clipping and ownership of the result as
// GetTextureRegionData.
uint8_t* GetScreenRegionData(int x, int y, int w, int h)
{
    FlushVerts();
    return GetTextureRegionData(g_pBackBufferTexture, x, y, w, h);
}

// Mirror of GetTextureRegionData: pixels must hold the full w x h region at 4 bytes a pixel, even
// if clipping uses only part of it. The caller keeps the buffer.
void UploadTextureRegion(const uint8_t* pixels, GR_Texture* texture, int x, int y, int w, int h)
{
    FlushVerts();
    if (pixels == nullptr || texture == nullptr || !GraphicsHasDevice() || w <= 0 || h <= 0)
        return;
    ClippedRegion c;
    if (!ClipRegion(x, y, w, h, texture->width, texture->height, &c))
        return;
    WindowTarget_Leave(texture);
    EnsureD3DTexture(texture, false, -1);
    if (texture->pObjects == nullptr)
        return;
    // Binding on unit 8 leaves the textures bound to units 0 to 7 as they are.
    g_GL.ActiveTexture(GL_TEXTURE0 + 8);
    g_GL.BindTexture(GL_TEXTURE_2D, texture->pObjects->texture);
    g_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, w);
    g_GL.TexSubImage2D(GL_TEXTURE_2D, 0, c.x, c.y, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE,
                       pixels + (static_cast<size_t>(c.offsetY) * w + c.offsetX) * 4);
    g_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GR_CheckGLError("GR_D3D_Context->UpdateSubresource", __LINE__, __FILE__);
}

// Draws the source region as a quad into the bound target; destination supplies only the size for
// the view matrices and is not bound here. Unlike the pixel transfers it does not clip, so a
// region beyond the source gives texture coordinates outside 0 to 1.
void CopyTextureRegion(const GR_SizeRecord* destination, int x, int y, GR_Texture* source, int sx, int sy, int w, int h)
{
    FlushVerts();
    if (destination == nullptr || source == nullptr || source->width <= 0 || source->height <= 0)
        return;
    float saved[MATRIX_SLOTS][16];
    std::memcpy(saved, g_Matrices, sizeof saved);
    SetViewMatrices(0.0f, 0.0f, static_cast<float>(destination->width), static_cast<float>(destination->height), 0.0f);
    // Texel positions become fractions of the source size: sx = 64 and w = 128 on a texture 256
    // wide give u0 = 0.25 and u1 = 0.75.
    const float u0 = static_cast<float>(sx) / static_cast<float>(source->width);
    const float v0 = static_cast<float>(sy) / static_cast<float>(source->height);
    const float u1 = static_cast<float>(sx + w) / static_cast<float>(source->width);
    const float v1 = static_cast<float>(sy + h) / static_cast<float>(source->height);
    const float corners[6][4] = {{static_cast<float>(x), static_cast<float>(y), u0, v0},
                                 {static_cast<float>(x + w), static_cast<float>(y), u1, v0},
                                 {static_cast<float>(x + w), static_cast<float>(y + h), u1, v1},
                                 {static_cast<float>(x + w), static_cast<float>(y + h), u1, v1},
                                 {static_cast<float>(x), static_cast<float>(y + h), u0, v1},
                                 {static_cast<float>(x), static_cast<float>(y), u0, v0}};
    // Six vertices of 24 bytes form two triangles. Each holds u, v, a packed white colour, x, y
    // and the current draw depth.
    float* out = static_cast<float*>(AllocVerts(PRIM_TRIANGLELIST, source, 24, 6));
    const uint32_t white = 0xFFFFFFFF;
    for (int i = 0; i < 6; ++i) {
        float* vertex = out + 6 * i;
        vertex[0] = corners[i][2];
        vertex[1] = corners[i][3];
        std::memcpy(&vertex[2], &white, 4);
        vertex[3] = corners[i][0];
        vertex[4] = corners[i][1];
        vertex[5] = g_CurrentDepth;
    }
    // The quad must be drawn while the temporary view is still in force.
    FlushVerts();
    SetMatrix(MATRIX_VIEW, saved[MATRIX_VIEW]);
    SetMatrix(MATRIX_PROJECTION, saved[MATRIX_PROJECTION]);
    SetMatrix(MATRIX_WORLD, saved[MATRIX_WORLD]);
    ApplyViewportAndScissor();
}

void DrawClear(uint32_t colour)
{
    // Flags 3 combine colour (1) with depth and stencil (2); depth is cleared to 1.0.
    ClearTargets(colour, 1.0f, 0, 3);
}
