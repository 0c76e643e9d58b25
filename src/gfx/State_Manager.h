#pragma once
// The back end's record of render and sampler state, turned into GL state and the built-in
// shaders' uniform blocks just before each draw.
#include <SDL_opengl.h>

#include <cstdint>

struct GR_SamplerValues
{
    uint32_t magFilter, minFilter, mipFilter, addressU, addressV;
    uint32_t minLevel, maxLevel, mipBias; // float bits
    uint32_t maxAnisotropy;
};

struct GR_BackendRenderState
{
    uint8_t blendEnable;
    uint32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, colourWriteMask;
    uint8_t depthEnable, depthWriteEnable;
    uint32_t depthFunc;
    uint32_t fillMode, cullMode;
    uint8_t lightingEnable;
    uint8_t alphaTestEnable;
    uint32_t alphaRef;
    uint8_t fogEnable;
    uint32_t fogColour;
    float fogStart, fogEnd;
    uint8_t stencilEnable;
    uint32_t stencilRef;
    uint8_t stencilReadMask, stencilWriteMask;
    uint32_t stencilFunc, stencilFail, stencilDepthFail, stencilPass;
    GR_SamplerValues sampler[8];
};

// Dirty bits of the state manager.
enum : uint32_t
{
    DIRTY_MATRICES = 0x1,
    DIRTY_BLEND = 0x2,
    DIRTY_DEPTHSTENCIL = 0x4,
    DIRTY_RASTER = 0x8,
    DIRTY_SAMPLER0 = 0x10,
    DIRTY_PIXEL_MATERIAL = 0x1000,
    DIRTY_VERTEX_MATERIAL = 0x2000,
    DIRTY_LIGHTING = 0x4000,
    DIRTY_ALL_BUT_MATRICES_AND_LIGHTING = 0x3FFE,
};

// Uniform blocks of the built-in shaders, laid out for std140 by hand (HLSL packs differently).
struct GR_MVPBlock
{
    float worldmat[16];
    float worldviewmat[16];
    float worldviewprojmat[16];
};
struct GR_VertexMaterialBlock
{
    int32_t lightingenable;
    int32_t fogenable;
    float fogstart;
    float rcpfogrange;
};
struct GR_LightingBlock
{
    float ambientcol[4];
    float dirlights[8][8];   // direction x, y, z, w; colour r, g, b, a
    float pointlights[8][8]; // position x, y, z, range; colour r, g, b, a
};
struct GR_PixelMaterialBlock
{
    int32_t fogenable;
    int32_t alphatestenable;
    float alpharef;
    float padding;
    float fogcol[4];
};
static_assert(sizeof(GR_MVPBlock) == 192 && sizeof(GR_VertexMaterialBlock) == 16 && sizeof(GR_LightingBlock) == 528 &&
              sizeof(GR_PixelMaterialBlock) == 32);

// Uniform block binding points of the built-in shaders.
enum : GLuint
{
    UBO_MVP = 0,
    UBO_VERTEX_MATERIAL = 1,
    UBO_LIGHTING = 2,
    UBO_PIXEL_MATERIAL = 3,
    UBO_COUNT = 4,
};

struct GR_StateManager
{
    uint32_t dirty;
    GLuint samplers[8];
    GLuint constantBuffers[UBO_COUNT];
    bool windowTarget; // the window's framebuffer is bound (lower-left origin)
};

extern GR_BackendRenderState g_BackendRenderState;
extern GR_StateManager g_StateManager;

void SetRenderState(int id, uint32_t value);
void SetSamplerState(int stage, int kind, uint32_t value);
void ResetStateDefaults();
void SaveStateValues();
void RestoreStateValues();
void ApplyRenderState(bool builtinMode);
void ReleaseStateObjects();

// Switches the clip-space origin between framebuffer objects (top-left, as the engine draws) and
// the window (bottom-left), keeping the winding that each cull mode removes the same on screen.
void SetTargetOrigin(bool windowTarget);

// The blend, comparison and stencil tables from the engine's codes to GL.
GLenum MapBlendFactor(uint32_t code);
GLenum MapBlendFactorAlpha(uint32_t code);
GLenum MapComparison(uint32_t code);
GLenum MapStencilOp(uint32_t code);

void RenderState_Free();
