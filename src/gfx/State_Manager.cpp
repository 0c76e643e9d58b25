/*
 * Holds the back end's current render and sampler values and turns them into OpenGL calls.
 * SetRenderState and SetSamplerState only store a value and mark its group in
 * g_StateManager.dirty, so many changes to one group cost a single update. ApplyRenderState then
 * issues the calls for the dirty groups, and uploads the built-in uniform blocks when asked to.
 * Values stay in the engine's numeric codes until that point, where the Map functions translate
 * them. Sampler and buffer objects are created on first use and forgotten by ReleaseStateObjects,
 * which marks everything dirty so that they are built again.
 */
#include "gfx/State_Manager.h"

#include "gfx/State_Block.h"

#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "vm/RuntimeError.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Textures.h"
#include "platform/gpu/GL_Api.h"

#include <cfloat>
#include <cstring>

namespace {

// The numbers are engine codes, read through the tables below: blend 5 and 6 is ordinary alpha
// blending, depth function 4 is GL_LEQUAL, cull mode 2 culls back faces, stencil function 8 always
// passes and stencil operation 1 keeps the stored value.
GR_BackendRenderState MakeStartValues()
{
    GR_BackendRenderState s{};
    s.blendEnable = 1;
    s.srcBlend = 5;
    s.destBlend = 6;
    s.srcBlendAlpha = 5;
    s.destBlendAlpha = 6;
    s.colourWriteMask = 0xF;
    s.depthFunc = 4;
    s.fillMode = 3;
    s.cullMode = 2;
    s.lightingEnable = 1;
    s.fogColour = 0xFFFFFFFF;
    s.fogEnd = 1.0f;
    s.stencilReadMask = 0xFF;
    s.stencilWriteMask = 0xFF;
    s.stencilFunc = 8;
    s.stencilFail = s.stencilDepthFail = s.stencilPass = 1;
    for (GR_SamplerValues& v : s.sampler) {
        v.magFilter = v.minFilter = v.mipFilter = v.addressU = v.addressV = 1;
        v.minLevel = 0;
        // Level limits and bias are kept as float bit patterns, the form SetSamplerState receives,
        // and are turned back by BitsFloat in ApplySampler.
        v.maxLevel = FloatBits(FLT_MAX);
        v.mipBias = 0;
        v.maxAnisotropy = 1;
    }
    return s;
}

// A single slot: a second SaveStateValues overwrites the first, so saves do not nest. It holds
// zeros until the first save.
GR_BackendRenderState g_SavedRenderState;

// Indexed by the engine's code; codes outside a table take the table's fallback.
constexpr GLenum kBlendTable[16] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                                    GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_ZERO, GL_ZERO, GL_CONSTANT_COLOR,
                                    GL_ONE_MINUS_CONSTANT_COLOR};
// Same codes as the colour table, with colour factors replaced by their alpha counterparts: code 3
// is GL_SRC_COLOR there and GL_SRC_ALPHA here.
constexpr GLenum kBlendAlphaTable[16] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                                         GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA,
                                         GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ZERO, GL_ZERO,
                                         GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA};
// Codes 1 to 8 are the real comparisons; entry 0 repeats the fallback, so an unset code always
// passes.
constexpr GLenum kComparisonTable[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Codes 4 and 5 stop at the ends of the stencil range, while 7 and 8 wrap round.
constexpr GLenum kStencilOpTable[9] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                       GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

void ApplyBlend()
{
    const GR_BackendRenderState& s = g_BackendRenderState;
    if (s.blendEnable)
        g_GL.Enable(GL_BLEND);
    else
        g_GL.Disable(GL_BLEND);
    g_GL.BlendFuncSeparate(MapBlendFactor(s.srcBlend), MapBlendFactor(s.destBlend), MapBlendFactorAlpha(s.srcBlendAlpha),
                           MapBlendFactorAlpha(s.destBlendAlpha));
    g_GL.BlendEquation(GL_FUNC_ADD);
    // With a zero blend constant, code 14 works as a factor of zero and code 15 as a factor of
    // one.
    g_GL.BlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Bits 0 to 3 are red, green, blue and alpha: a mask of 7 writes colour and leaves the
    // target's alpha alone. GL applies this mask to clears as well as draws.
    const uint32_t mask = s.colourWriteMask & 0xF;
    g_GL.ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

void ApplyDepthStencil()
{
    const GR_BackendRenderState& s = g_BackendRenderState;
    if (s.depthEnable)
        g_GL.Enable(GL_DEPTH_TEST);
    else
        g_GL.Disable(GL_DEPTH_TEST);
    // GL writes no depth while the depth test is disabled, so this flag has an effect only when
    // depthEnable is set.
    g_GL.DepthMask(s.depthWriteEnable ? GL_TRUE : GL_FALSE);
    g_GL.DepthFunc(MapComparison(s.depthFunc));
    if (s.stencilEnable)
        g_GL.Enable(GL_STENCIL_TEST);
    else
        g_GL.Disable(GL_STENCIL_TEST);
    // The read mask is applied to both the reference and the stored value before they are
    // compared.
    g_GL.StencilFunc(MapComparison(s.stencilFunc), static_cast<GLint>(s.stencilRef), s.stencilReadMask);
    g_GL.StencilOp(MapStencilOp(s.stencilFail), MapStencilOp(s.stencilDepthFail), MapStencilOp(s.stencilPass));
    // Limits which stencil bits can change, in clears as well as in draws.
    g_GL.StencilMask(s.stencilWriteMask);
}

void ApplyRaster()
{
    const GR_BackendRenderState& s = g_BackendRenderState;
    // Codes 1 and 2 both draw lines; every other code, including the starting 3, fills.
    g_GL.PolygonMode(GL_FRONT_AND_BACK, (s.fillMode == 1 || s.fillMode == 2) ? GL_LINE : GL_FILL);
    // Front faces are those that run clockwise on screen. GL judges the winding after the
    // clip-control origin is applied, so clockwise on screen is GL's clockwise at both origins.
    g_GL.FrontFace(GL_CW);
    // With clockwise faces as front, mode 1 drops clockwise triangles and mode 2 drops
    // counter-clockwise ones. Any other mode, such as the 0 set by ResetStateDefaults, draws both.
    if (s.cullMode == 1 || s.cullMode == 2) {
        g_GL.Enable(GL_CULL_FACE);
        g_GL.CullFace(s.cullMode == 1 ? GL_FRONT : GL_BACK);
    } else {
        g_GL.Disable(GL_CULL_FACE);
    }
    // The scissor test is never switched off here, so draws and clears are cut to the current
    // scissor rectangle, which has to cover the whole area meant to be drawn.
    g_GL.Enable(GL_SCISSOR_TEST);
}

// Mip filter 2, the anisotropic case, overrides the minification filter. Otherwise the two
// combine: min 1 with mip 0 gives GL_LINEAR_MIPMAP_NEAREST. Each result reads mipmaps, so a
// texture must have all levels up to its maximum level, or GL treats it as incomplete.
GLint MinFilter(const GR_SamplerValues& v)
{
    if (v.mipFilter == 2)
        return GL_LINEAR_MIPMAP_LINEAR;
    if (v.minFilter == 1)
        return v.mipFilter == 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return v.mipFilter == 1 ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

void ApplySampler(int stage)
{
    GLuint& sampler = g_StateManager.samplers[stage];
    // Created on first use and bound to its unit once; later calls only change the object's
    // parameters, which take effect through that binding. While bound, a sampler object overrides
    // the texture's own filter and wrap settings.
    if (sampler == 0) {
        g_GL.GenSamplers(1, &sampler);
        g_GL.BindSampler(static_cast<GLuint>(stage), sampler);
    }
    const GR_SamplerValues& v = g_BackendRenderState.sampler[stage];
    const bool anisotropic = v.mipFilter == 2;
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, (anisotropic || v.magFilter == 1) ? GL_LINEAR : GL_NEAREST);
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(v));
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, v.addressU == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, v.addressV == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    g_GL.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, BitsFloat(v.minLevel));
    g_GL.SamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, BitsFloat(v.maxLevel));
    g_GL.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsFloat(v.mipBias));
    // The parameter is set only where anisotropic filtering is supported. Values below 1 are an
    // error in GL, so 0 is raised to 1, and the non-anisotropic case writes 1 to undo an earlier
    // higher setting.
    if (g_GL.hasAnisotropy)
        g_GL.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                               anisotropic ? static_cast<float>(v.maxAnisotropy < 1 ? 1 : v.maxAnisotropy) : 1.0f);
}

// The first call for a binding fixes the buffer's size and later calls overwrite it in place, so a
// binding must be given the same block type every time.
void UploadBlock(GLuint binding, const void* data, GLsizeiptr size)
{
    GLuint& buffer = g_StateManager.constantBuffers[binding];
    if (buffer == 0) {
        g_GL.GenBuffers(1, &buffer);
        g_GL.BindBuffer(GL_UNIFORM_BUFFER, buffer);
        g_GL.BufferData(GL_UNIFORM_BUFFER, size, data, GL_DYNAMIC_DRAW);
        GR_CheckGLError("GR_D3D_Device->CreateBuffer", __LINE__, __FILE__);
    } else {
        g_GL.BindBuffer(GL_UNIFORM_BUFFER, buffer);
        g_GL.BufferSubData(GL_UNIFORM_BUFFER, 0, size, data);
    }
    // Repeated on every upload, so the block returns to its binding point even if another buffer
    // was bound there meanwhile.
    g_GL.BindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
}

// Rebuilds each dirty block whole from the current values. It leaves the dirty bits alone;
// ApplyRenderState clears them afterwards.
void ApplyBuiltinConstants(uint32_t dirty)
{
    const GR_BackendRenderState& s = g_BackendRenderState;
    if (dirty & DIRTY_MATRICES) {
        GR_MVPBlock block;
        std::memcpy(block.worldmat, g_Matrices[MATRIX_WORLD], sizeof block.worldmat);
        std::memcpy(block.worldviewmat, g_Matrices[MATRIX_WORLD_VIEW], sizeof block.worldviewmat);
        std::memcpy(block.worldviewprojmat, g_Matrices[MATRIX_WORLD_VIEW_PROJECTION], sizeof block.worldviewprojmat);
        UploadBlock(UBO_MVP, &block, sizeof block);
    }
    if (dirty & DIRTY_VERTEX_MATERIAL) {
        // Stores the reciprocal of the fog range: start 100 and end 300 give 0.005. An empty or
        // reversed range uses 1, which avoids dividing by zero.
        const float range = s.fogEnd - s.fogStart;
        const GR_VertexMaterialBlock block{s.lightingEnable, s.fogEnable, s.fogStart, range > 0.0f ? 1.0f / range : 1.0f};
        UploadBlock(UBO_VERTEX_MATERIAL, &block, sizeof block);
    }
    if (dirty & DIRTY_LIGHTING) {
        GR_LightingBlock block{};
        std::memcpy(block.ambientcol, g_AmbientColour, sizeof block.ambientcol);
        // Fills the slots no light uses; the last four values are the colour, so such a slot is
        // black.
        static constexpr float kUnused[8] = {0, 1, 0, 1, 0, 0, 0, 0};
        // A light keeps its index in both arrays: kind 0 fills its directional slot and kind 1 its
        // point slot, while the other slot, or both for a disabled light, gets the unused entry.
        for (int i = 0; i < 8; ++i) {
            const GR_Light& light = g_Lights[i];
            const float entry[8] = {light.x, light.y, light.z, light.range, light.colour[0], light.colour[1], light.colour[2], light.colour[3]};
            const bool directional = light.enabled && light.kind == 0;
            const bool point = light.enabled && light.kind == 1;
            std::memcpy(block.dirlights[i], directional ? entry : kUnused, sizeof entry);
            std::memcpy(block.pointlights[i], point ? entry : kUnused, sizeof entry);
        }
        UploadBlock(UBO_LIGHTING, &block, sizeof block);
    }
    if (dirty & DIRTY_PIXEL_MATERIAL) {
        // Bytes become fractions of 255, so an alpha reference of 128 is about 0.502. The fog
        // colour has red in its low byte: 0x00FF8000 gives red 0, green about 0.502 and blue 1,
        // and its top byte is dropped.
        const GR_PixelMaterialBlock block{s.fogEnable,
                                          s.alphaTestEnable,
                                          static_cast<float>(s.alphaRef) / 255.0f,
                                          0.0f,
                                          {static_cast<float>(s.fogColour & 0xFF) / 255.0f,
                                           static_cast<float>((s.fogColour >> 8) & 0xFF) / 255.0f,
                                           static_cast<float>((s.fogColour >> 16) & 0xFF) / 255.0f, 0.0f}};
        UploadBlock(UBO_PIXEL_MATERIAL, &block, sizeof block);
    }
}

} // namespace

// Filled before main runs, using only constants and FloatBits, so it does not depend on the
// start-up order of other globals.
GR_BackendRenderState g_BackendRenderState = MakeStartValues();
GR_StateManager g_StateManager;

// Codes are unsigned, so a negative number converted to one becomes large and takes the fallback
// instead of reading outside the table.
GLenum MapBlendFactor(uint32_t code)
{
    return code < 16 ? kBlendTable[code] : GL_ZERO;
}

GLenum MapBlendFactorAlpha(uint32_t code)
{
    return code < 16 ? kBlendAlphaTable[code] : GL_ZERO;
}

GLenum MapComparison(uint32_t code)
{
    return code < 9 ? kComparisonTable[code] : GL_ALWAYS;
}

GLenum MapStencilOp(uint32_t code)
{
    return code < 9 ? kStencilOpTable[code] : GL_KEEP;
}

// Stores the value and marks its group without calling GL, so it also works before a device
// exists. Case numbers are the RS_ ids of the state block; ids without a case, such as 3, change
// nothing. On and off states are reduced to 0 or 1.
void SetRenderState(int id, uint32_t value)
{
    GR_BackendRenderState& s = g_BackendRenderState;
    uint32_t& dirty = g_StateManager.dirty;
    const uint8_t flag = value != 0 ? 1 : 0;
    switch (id) {
    case 1:
        s.depthEnable = flag;
        // Outside version 2 data the depth write flag follows the depth test, so a separate choice
        // for id 4 must be sent after id 1.
        if (!g_IsVersion2Data)
            s.depthWriteEnable = flag;
        dirty |= DIRTY_DEPTHSTENCIL;
        break;
    case 2: s.fillMode = value; dirty |= DIRTY_RASTER; break;
    case 4: s.depthWriteEnable = flag; dirty |= DIRTY_DEPTHSTENCIL; break;
    case 5: s.alphaTestEnable = flag; dirty |= DIRTY_PIXEL_MATERIAL; break;
    case 6: s.srcBlend = value; dirty |= DIRTY_BLEND; break;
    case 7: s.destBlend = value; dirty |= DIRTY_BLEND; break;
    case 8: s.cullMode = value; dirty |= DIRTY_RASTER; break;
    case 9: s.depthFunc = value; dirty |= DIRTY_DEPTHSTENCIL; break;
    case 10: s.alphaRef = value; dirty |= DIRTY_PIXEL_MATERIAL; break;
    case 12: s.blendEnable = flag; dirty |= DIRTY_BLEND; break;
    // The fog switch is part of both the vertex and the pixel block, so both have to be uploaded
    // again.
    case 13: s.fogEnable = flag; dirty |= DIRTY_PIXEL_MATERIAL | DIRTY_VERTEX_MATERIAL; break;
    case 15: s.fogColour = value; dirty |= DIRTY_PIXEL_MATERIAL; break;
    case 17: s.fogStart = BitsFloat(value); dirty |= DIRTY_VERTEX_MATERIAL; break;
    case 18: s.fogEnd = BitsFloat(value); dirty |= DIRTY_VERTEX_MATERIAL; break;
    case 21: s.lightingEnable = flag; dirty |= DIRTY_VERTEX_MATERIAL; break;
    case 24: s.colourWriteMask = value; dirty |= DIRTY_BLEND; break;
    case 25: s.stencilEnable = flag; dirty |= DIRTY_DEPTHSTENCIL; break;
    case 26: s.stencilFail = value; dirty |= DIRTY_DEPTHSTENCIL; break;
    case 27: s.stencilDepthFail = value; dirty |= DIRTY_DEPTHSTENCIL; break;
    case 28: s.stencilPass = value; dirty |= DIRTY_DEPTHSTENCIL; break;
    case 29: s.stencilFunc = value; dirty |= DIRTY_DEPTHSTENCIL; break;
    case 30: s.stencilRef = value; dirty |= DIRTY_DEPTHSTENCIL; break;
    // Only the low eight bits are kept, so the state block's default of 0xFFFFFFFF becomes 0xFF.
    case 31: s.stencilReadMask = static_cast<uint8_t>(value); dirty |= DIRTY_DEPTHSTENCIL; break;
    case 32: s.stencilWriteMask = static_cast<uint8_t>(value); dirty |= DIRTY_DEPTHSTENCIL; break;
    case 34: s.srcBlendAlpha = value; dirty |= DIRTY_BLEND; break;
    case 35: s.destBlendAlpha = value; dirty |= DIRTY_BLEND; break;
    default: break;
    }
}

void SetSamplerState(int stage, int kind, uint32_t value)
{
    if (stage < 0 || stage > 7)
        return;
    GR_SamplerValues& v = g_BackendRenderState.sampler[stage];
    switch (kind) {
    case 0: v.magFilter = value; break;
    case 1: v.minFilter = value; break;
    case 2: v.addressU = value; break;
    case 3: v.addressV = value; break;
    case 4: v.mipFilter = value; break;
    case 5: v.minLevel = value; break;
    case 6: v.maxLevel = value; break;
    case 7: v.mipBias = value; break;
    case 8: v.maxAnisotropy = value; break;
    // Returns before the stage is marked, so an unknown kind, including 9, causes no sampler
    // update.
    default: return;
    }
    // With no texture on the stage the value is stored but not marked; it reaches GL once
    // something else sets the stage's bit, such as RestoreStateValues.
    if (g_BoundTextures[stage] != nullptr)
        g_StateManager.dirty |= DIRTY_SAMPLER0 << stage;
}

// Overwrites a few values and leaves the rest, including depth function, stencil, fog and
// samplers, as they were. The result differs from the starting values: blending is off with
// factors one and zero, and nothing is culled. The state block is not told, so a caller that
// relies on it must send its states again, as ApplyRenderStateToDevice does.
void ResetStateDefaults()
{
    GR_BackendRenderState& s = g_BackendRenderState;
    g_StateManager.dirty |= DIRTY_ALL_BUT_MATRICES_AND_LIGHTING;
    s.lightingEnable = 1;
    s.blendEnable = 0;
    s.depthEnable = 1;
    s.fillMode = 3;
    s.srcBlend = s.srcBlendAlpha = 2;
    s.destBlend = s.destBlendAlpha = 1;
    s.cullMode = 0;
}

void SaveStateValues()
{
    g_SavedRenderState = g_BackendRenderState;
}

void RestoreStateValues()
{
    g_BackendRenderState = g_SavedRenderState;
    // GL may hold anything set since the save, so all the restored groups are marked. Matrices and
    // lights live outside the snapshot and are not changed by it.
    g_StateManager.dirty |= DIRTY_ALL_BUT_MATRICES_AND_LIGHTING;
}

// Brings GL up to date with the stored values. With builtinMode false the uniform blocks are not
// uploaded, and their changes stay pending.
void ApplyRenderState(bool builtinMode)
{
    const uint32_t dirty = g_StateManager.dirty;
    // Without a device the dirty bits are kept, so changes made early are sent by the first call
    // that has one.
    if (dirty == 0 || !GraphicsHasDevice())
        return;
    if (builtinMode)
        ApplyBuiltinConstants(dirty);
    if (dirty & DIRTY_BLEND)
        ApplyBlend();
    if (dirty & DIRTY_DEPTHSTENCIL)
        ApplyDepthStencil();
    if (dirty & DIRTY_RASTER)
        ApplyRaster();
    for (int stage = 0; stage < 8; ++stage)
        if (dirty & (DIRTY_SAMPLER0 << stage))
            ApplySampler(stage);
    // Outside built-in mode only the groups actually sent are cleared. If matrices and blend were
    // dirty, blend is done and the matrix bit stays, so the next built-in draw still uploads the
    // new matrices.
    g_StateManager.dirty = builtinMode ? 0 : (dirty & (DIRTY_MATRICES | DIRTY_PIXEL_MATERIAL | DIRTY_VERTEX_MATERIAL | DIRTY_LIGHTING));
}

void ReleaseStateObjects()
{
    // The delete calls need loaded GL entry points. Slots never used hold 0, which GL ignores when
    // deleting.
    if (GL_Loaded()) {
        g_GL.DeleteSamplers(8, g_StateManager.samplers);
        g_GL.DeleteBuffers(UBO_COUNT, g_StateManager.constantBuffers);
    }
    // Zero is what tells ApplySampler and UploadBlock to create an object, so stale names must not
    // stay here.
    std::memset(g_StateManager.samplers, 0, sizeof g_StateManager.samplers);
    std::memset(g_StateManager.constantBuffers, 0, sizeof g_StateManager.constantBuffers);
    // The next draw must set every part of the GL state again on the new objects.
    g_StateManager.dirty = 0xFFFFFFFF & 0x7FFF;
}

void RenderState_Free()
{
    ReleaseStateObjects();
}

void SetTargetOrigin(bool windowTarget)
{
    if (!GraphicsHasDevice())
        return;
    // For targets other than the window, the upper-left origin flips the image so that its top row
    // is stored first, as in Direct3D. Clip-space depth runs from 0 to 1 for both kinds of target.
    g_GL.ClipControl(windowTarget ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // The origin is set on every call, but the raster group is marked only when the kind of target
    // changes.
    if (g_StateManager.windowTarget != windowTarget) {
        g_StateManager.windowTarget = windowTarget;
        g_StateManager.dirty |= DIRTY_RASTER;
    }
}
