// A filter around a layer. A single-layer filter draws its layer into a pool surface and
// composites that surface onto the target through its shader; any other filter runs everything
// on the target so far through its shader at the end of its layer.
#include "room/Effect_Instance.h"

#include "game/Event_Dispatch.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Shader_Device.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "gfx/Surface.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "room/Camera.h"
#include "room/Effect_Descriptions.h"
#include "room/Layer_Effects.h"
#include "room/Room_Draw.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <vector>

namespace {

// Blend factors.
enum : uint32_t {
    // Two pairs are set from these: ONE with INVSRCALPHA composites a finished layer surface, and
    // INVDESTALPHA with ONE gathers alpha while the layer is being drawn.
    BLEND_ONE = 2,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_INVDESTALPHA = 8,
};

// LayerBegin and LayerEnd both ask this, so outside this event neither one touches surfaces or
// render state.
bool InDrawEvent()
{
    return g_CurrentEventType == 8 && g_CurrentEventSubtype == 0;
}

// Sizes below 1 give 0 instead of a division by zero; a width of 320 gives 0.003125.
float Reciprocal(float size)
{
    return size < 1.0f ? 0.0f : 1.0f / size;
}

void SetIdentityMatrices()
{
    float identity[16];
    MatrixIdentity(identity);
    // Slots 2, 0 and 1 are the world, view and projection matrices that LayerEnd saves and puts
    // back.
    for (int slot : {2, 0, 1}) {
        SetMatrix(slot, identity);
        SetMatricesDirty();
    }
}

// The target-covering quad: with identity matrices these coordinates are clip space.
void DrawCovering(int32_t surface, float w, float h)
{
    // The quad starts at the corner (-1, 1) and is scaled to span 2 units each way. With w = 320
    // the right edge is -1 + 320 * 2 / 320 = 1; the negative y scale takes the bottom edge from 1
    // down to -1. The flush that follows draws the quad while the caller's shader, target and
    // blend state are still in force.
    SurfaceDrawExt(surface, -1.0f, 1.0f, 2.0f / w, -2.0f / h, 0.0f, 0xFFFFFFu, 1.0f);
    FlushVerts();
}

// Converts every element to the parameter's type first, then uploads them in one call with the
// array's own length as the count. An array held by a sampler parameter matches neither branch and
// is not written.
void WriteArray(const RValue* value, int32_t type, int32_t handle)
{
    const RefDynamicArrayOfRValue* array = value->pArray;
    const int32_t n = array->m_length;
    if (type == EFFECT_PARAM_FLOAT) {
        std::vector<float> floats(size_t(n > 0 ? n : 0));
        for (int32_t i = 0; i < n; ++i)
            floats[size_t(i)] = ZqGF(&array->m_elements[i], 0);
        SetShaderUniformF(handle, floats.data(), n);
    } else if (type == EFFECT_PARAM_INT || type == EFFECT_PARAM_BOOL) {
        std::vector<int32_t> ints(size_t(n > 0 ? n : 0));
        for (int32_t i = 0; i < n; ++i)
            ints[size_t(i)] = ZqGI32(&array->m_elements[i], 0);
        SetShaderUniformI(handle, ints.data(), n);
    }
}

void BindSampler(const FilterHost& host, const EffectParameter& p, int32_t i, const RValue* value)
{
    CSprite* sprite = Sprite_Data(ZqGI32(value, 0));
    // Vector and skeleton sprites are left out, as is an index without a sprite; the slot and both
    // size uniforms then keep what they had.
    if (!sprite || sprite->kind == SPRITE_KIND_VECTOR || sprite->kind == SPRITE_KIND_SKELETON)
        return;
    const int32_t slot = host.m_paramHandles[i];
    // Only frame 0 is used. What gets bound is the whole texture page that holds the frame, while
    // the sizes written below are those of the sprite.
    if (sprite->frameCount > 0) {
        if (const TexturePageEntry* entry = sprite->FrameEntry(0))
            if (slot >= 0)
                SetTextureStage(slot, TextureGet(entry->tp));
    }
    const float size[2] = {float(sprite->width), float(sprite->height)};
    const float texel[2] = {Reciprocal(size[0]), Reciprocal(size[1])};
    SetShaderUniformF4(host.m_paramDimensionHandles[i], size, 2);
    SetShaderUniformF4(host.m_paramTexelSizeHandles[i], texel, 2);
    // The shader may use the size uniforms without the sampler itself, so they are written before
    // this test; the states below need a real slot.
    if (slot < 0)
        return;
    StateBlockSetSamplerState(slot, SS_ADDRESSU, p.repeat ? 0 : 1);
    StateBlockSetSamplerState(slot, SS_ADDRESSV, p.repeat ? 0 : 1);
    StateBlockSetSamplerState(slot, SS_MAGFILTER, p.filter ? 1 : 0);
    StateBlockSetSamplerState(slot, SS_MINFILTER, p.filter ? 1 : 0);
}

void WriteParameters(FilterHost& host)
{
    const EffectDescription* d = host.m_pDescription;
    // The handle array is null when the host has no shader, no description or no parameters.
    if (!d || !host.m_paramHandles)
        return;
    for (int32_t i = 0; i < d->parameterCount; ++i) {
        const EffectParameter& p = d->parameters[i];
        // A parameter whose member is missing or undefined is skipped, so nothing is uploaded for
        // it.
        if (!p.name || !host.HasDefinedVar(p.name))
            continue;
        const RValue* value = host.FindVarByName(p.name);
        // Arrays are tested before the scalar types, because a float, int or bool parameter may
        // hold either one value or an array of them.
        if (RValue_Kind(value) == VALUE_ARRAY && value->pArray) {
            WriteArray(value, p.type, host.m_paramHandles[i]);
        } else if (p.type == EFFECT_PARAM_FLOAT) {
            const float f = ZqGF(value, 0);
            SetShaderUniformF4(host.m_paramHandles[i], &f, 1);
        } else if (p.type == EFFECT_PARAM_INT || p.type == EFFECT_PARAM_BOOL) {
            const int32_t n = ZqGI32(value, 0);
            SetShaderUniformI4(host.m_paramHandles[i], &n, 1);
        } else if (p.type == EFFECT_PARAM_SAMPLER) {
            BindSampler(host, p, i, value);
        }
    }
}

void WriteEngineUniforms(const FilterHost& host, float w, float h, float camX, float camY, bool single)
{
    // Divided as a double and narrowed afterwards, so a long running time loses precision only
    // once: 1500000 microseconds become 1.5 seconds.
    const float seconds = float(double(host.m_elapsedTime) / 1000000.0);
    const float size[2] = {w, h};
    const float texel[2] = {Reciprocal(w), Reciprocal(h)};
    const float offset[2] = {camX, camY};
    // A layer surface holds colour already multiplied by its alpha, and the shader is told so with
    // 1; the whole-target path passes 0.
    const float premultiplied = single ? 1.0f : 0.0f;
    if (host.m_timeHandle >= 0)
        SetShaderUniformF4(host.m_timeHandle, &seconds, 1);
    if (host.m_pixelTimeHandle >= 0)
        SetShaderUniformF4(host.m_pixelTimeHandle, &seconds, 1);
    if (host.m_surfaceDimensionsHandle >= 0)
        SetShaderUniformF4(host.m_surfaceDimensionsHandle, size, 2);
    if (host.m_texelSizeHandle >= 0)
        SetShaderUniformF4(host.m_texelSizeHandle, texel, 2);
    if (host.m_camOffsetHandle >= 0)
        SetShaderUniformF4(host.m_camOffsetHandle, offset, 2);
    if (host.m_preMultiplyAlphaHandle >= 0)
        SetShaderUniformF4(host.m_preMultiplyAlphaHandle, &premultiplied, 1);
}

} // namespace

void FilterHost::LayerBegin()
{
    // Opens a surface of its own only for a filter whose tqAffectsSingleLayerOnly is true. For any
    // other filter m_tempSurface stays -1, and LayerEnd takes that as the sign to filter the whole
    // target.
    if (!InDrawEvent() || !HasDefinedVar("tqAffectsSingleLayerOnly") ||
        !ZqGB(FindVarByName("tqAffectsSingleLayerOnly"), 0))
        return;
    const int32_t target = SurfaceGetTarget();
    // The layer surface gets the size of the current target, or of the back buffer when none is
    // set, so the later composite maps pixel to pixel.
    const int32_t w = target == -1 ? g_BackBufferWidth : SurfaceGetWidth(target);
    const int32_t h = target == -1 ? g_BackBufferHeight : SurfaceGetHeight(target);
    m_tempSurface = TempSurface_Acquire(w, h);
    CCamera* active = g_CameraManager.GetActiveCamera();
    // The active camera's view is copied before the target changes, applied again on the new
    // target, and the copy is destroyed at once so that no camera is left over per layer.
    CCamera* clone = active ? g_CameraManager.CloneCamera(active->GetID()) : nullptr;
    SurfaceSetTarget(0, m_tempSurface);
    // Starts from alpha 0, so whatever the layer does not cover lets the target show through in
    // the composite.
    DrawClearAlpha(0, 0.0f);
    if (clone) {
        SetupViewCamera(g_CameraManager.GetActiveCamera(), clone->GetViewX(), clone->GetViewY(), clone->GetViewWidth(),
                        clone->GetViewHeight(), clone->GetViewAngle());
        clone->Apply();
        g_CameraManager.DestroyCamera(clone->GetID());
    }
    // Left open on purpose: LayerEnd pops it when it finds m_tempSurface set, so the two calls
    // must come in pairs.
    PushGPUState();
    // The surface accumulates coverage in its alpha while colour blends as it would have.
    if (StateBlockGetRenderState(RS_SEPARATEALPHABLENDENABLE) == 0 &&
        StateBlockGetRenderState(RS_SRCBLEND) == BLEND_SRCALPHA &&
        StateBlockGetRenderState(RS_DESTBLEND) == BLEND_INVSRCALPHA) {
        StateBlockSetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
        // Alpha becomes src * (1 - dst) + dst: 0.5 drawn over 0.5 gives 0.75. The plain factors
        // would give 0.5 * 0.5 + 0.5 * 0.5 = 0.5, too little coverage. Other blend modes are left
        // as they are.
        StateBlockSetRenderState(RS_SRCBLENDALPHA, BLEND_INVDESTALPHA);
        StateBlockSetRenderState(RS_DESTBLENDALPHA, BLEND_ONE);
    }
}

void FilterHost::LayerEnd()
{
    if (!InDrawEvent())
        return;
    // With a layer surface open this is that surface, set by LayerBegin, and not the one the
    // result goes to. With -1 there is no surface to read from, so nothing is filtered.
    int32_t target = SurfaceGetTarget();
    if (target == -1)
        return;
    const bool single = m_tempSurface != -1;
    int32_t scratch = -1;
    if (single) {
        PopGPUState();
        // Goes back to the target that was in use before LayerBegin, which receives the composite.
        SurfaceResetTarget();
    } else {
        // The shader cannot read the target while drawing to it, so the result goes to a scratch
        // surface first.
        scratch = TempSurface_Acquire(SurfaceGetWidth(target), SurfaceGetHeight(target));
    }
    const float w = float(SurfaceGetWidth(target));
    const float h = float(SurfaceGetHeight(target));
    CShader* previousShader = g_pCurrentShader;
    // Render state, shader, depth and the three matrices are all saved from here on and restored
    // at the end, so the layers that follow draw as if no filter had run.
    PushGPUState();
    float world[16], view[16], projection[16];
    GetMatrix(2, world);
    GetMatrix(0, view);
    GetMatrix(1, projection);
    const float depth = g_CurrentDepth;
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    const float camX = camera ? camera->GetViewX() : 0.0f;
    const float camY = camera ? camera->GetViewY() : 0.0f;
    if (!single)
        SurfaceSetTarget(0, scratch);
    Shader_SetPending(m_pShader);
    ShaderMakeCurrent();
    StateBlockSetRenderState(RS_ZTESTENABLE, 0);
    StateBlockSetRenderState(RS_ZWRITEENABLE, 0);
    // With blending off and all channels writable, the scratch surface takes the shader's output
    // as it is, alpha included. The single-layer case turns blending on again below.
    StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
    StateBlockSetRenderState(RS_COLORWRITEENABLE, 0xFFFFFFFFu);
    StateBlockSetRenderState(RS_CULLMODE, 0);
    SetIdentityMatrices();
    WriteEngineUniforms(*this, w, h, camX, camY, single);
    WriteParameters(*this);
    if (single) {
        StateBlockSetRenderState(RS_ALPHABLENDENABLE, 1);
        StateBlockSetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
        // ONE is used because the layer's colour was already multiplied by alpha when it was
        // drawn; SRCALPHA would darken soft edges a second time.
        StateBlockSetRenderState(RS_SRCBLEND, BLEND_ONE);
        StateBlockSetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    }
    g_CurrentDepth = 0.0f;
    // Single layer: the layer's surface through the shader onto the target. Otherwise: the
    // target through the shader into the scratch surface, which then replaces the target.
    DrawCovering(target, w, h);
    if (single) {
        // Here target is the layer surface, so this returns it to the pool; the reset id makes the
        // next LayerEnd start without one.
        TempSurface_Release(target);
        m_tempSurface = -1;
    } else {
        SurfaceResetTarget();
        SetIdentityMatrices();
        // The copy back runs without the filter's shader, or the effect would be applied twice.
        Shader_SetPending(nullptr);
        ShaderMakeCurrent();
        DrawCovering(scratch, w, h);
        TempSurface_Release(scratch);
    }
    PopGPUState();
    Shader_SetPending(previousShader);
    ShaderMakeCurrent();
    g_CurrentDepth = depth;
    SetMatrix(2, world);
    SetMatrix(0, view);
    SetMatrix(1, projection);
    SetMatricesDirty();
}
