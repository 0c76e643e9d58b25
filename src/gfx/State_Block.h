#pragma once
// The one render-state block of the front end: requested and applied render and sampler states,
// the pending masks that tell the vertex batch when a batch boundary is needed, and the GPU state
// stack behind gpu_push_state and gpu_pop_state.
#include <cstdint>

constexpr int RENDER_STATE_COUNT = 36;
constexpr int SAMPLER_COUNT = 8;
constexpr int SAMPLER_STATE_COUNT = 10;
constexpr int SAMPLER_STATE_TOTAL = SAMPLER_COUNT * SAMPLER_STATE_COUNT;
constexpr int GPU_STATE_STACK_SIZE = 31;

// Render state ids.
enum : int
{
    RS_ZTESTENABLE = 1,
    RS_FILLMODE = 2,
    RS_SHADEMODE = 3,
    RS_ZWRITEENABLE = 4,
    RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6,
    RS_DESTBLEND = 7,
    RS_CULLMODE = 8,
    RS_ZFUNC = 9,
    RS_ALPHAREF = 10,
    RS_ALPHAFUNC = 11,
    RS_ALPHABLENDENABLE = 12,
    RS_FOGENABLE = 13,
    RS_FOGCOLOR = 15,
    RS_FOGVERTEXMODE = 16,
    RS_FOGSTART = 17,
    RS_FOGEND = 18,
    RS_RANGEFOGENABLE = 20,
    RS_LIGHTING = 21,
    RS_FOGTABLEMODE = 23,
    RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25,
    RS_STENCILFAIL = 26,
    RS_STENCILZFAIL = 27,
    RS_STENCILPASS = 28,
    RS_STENCILFUNC = 29,
    RS_STENCILREF = 30,
    RS_STENCILMASK = 31,
    RS_STENCILWRITEMASK = 32,
    RS_SEPARATEALPHABLENDENABLE = 33,
    RS_SRCBLENDALPHA = 34,
    RS_DESTBLENDALPHA = 35,
};

// Sampler state kinds.
enum : int
{
    SS_MAGFILTER = 0,
    SS_MINFILTER = 1,
    SS_ADDRESSU = 2,
    SS_ADDRESSV = 3,
    SS_MIPFILTER = 4,
    SS_MINMIP = 5,
    SS_MAXMIP = 6,
    SS_MIPBIAS = 7,
    SS_MAXANISO = 8,
    SS_MIPENABLE = 9,
};

struct CStateBlock
{
    uint64_t renderPending;
    uint64_t samplerPending[2];
    uint32_t appliedRender[RENDER_STATE_COUNT];
    uint32_t appliedSampler[SAMPLER_STATE_TOTAL];
    uint32_t requestedRender[RENDER_STATE_COUNT];
    uint32_t requestedSampler[SAMPLER_STATE_TOTAL];
    uint64_t pendingSummary;
    uint32_t stack[GPU_STATE_STACK_SIZE][RENDER_STATE_COUNT + SAMPLER_STATE_TOTAL];
    int32_t stackDepth;
};

extern CStateBlock StateBlock;

void StateBlockSetDefaults();
void StateBlockSetRenderState(int id, uint32_t value);
void StateBlockSetSamplerState(int sampler, int state, uint32_t value);
uint32_t StateBlockGetRenderState(int id);
uint32_t StateBlockGetSamplerState(int sampler, int state);
uint32_t StateBlockGetAppliedSamplerState(int sampler, int state);
void StateBlockApplyDirty();
void StateBlockApplyAll();
void PushGPUState();
void PopGPUState();
class IBuffer;
void StateBlockWriteRenderStates(IBuffer* buffer);

// True while any render or sampler state waits to reach the back end.
inline bool StateBlockHasPending()
{
    return StateBlock.pendingSummary != 0;
}

void SetTextureInterpolation(bool on);
bool GetTextureInterpolation();
void SetTextureRepeat(bool repeat);
bool GetTextureRepeat();
void SetBlendMode(int kind);
void SetLightingEnable(int on);
// Requests the states every frame starts from and sends every state to the device.
int ResetRenderState();
// The request half of ResetRenderState, which needs no device.
void ResetRequestedRenderState();
// Sends every requested state to the device, with no texture on the base stage.
void ApplyRenderStateToDevice();

// Float-valued states hold the bit pattern of a 32-bit float.
uint32_t FloatBits(float value);
float BitsFloat(uint32_t bits);
