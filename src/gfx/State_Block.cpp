/*
 * Keeps two copies of every render and sampler state, the requested value and the value last sent
 * to the back end, and sends on only those that differ. The setters write the requested copy and
 * keep one pending bit per state, while pendingSummary folds both masks into one word for a quick
 * test. StateBlockApplyDirty passes pending values to SetRenderState and SetSamplerState, then
 * marks them applied. The push and pop stack saves requested values and restores them through the
 * same setters, so a pop also reaches the back end only at the next apply.
 */
#include "gfx/State_Block.h"
#include "core/Console.h"
#include "data/Buffer_Class.h"

#include "data/Buffer_Class.h"

#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "vm/RuntimeError.h"
#include "gfx/Graphics_Display.h"
#include "gfx/State_Manager.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"

#include <cstring>

// Static storage starts it zeroed, so the stack begins empty; StateBlockSetDefaults fills the
// state tables but leaves stackDepth alone.
CStateBlock StateBlock;

// Copies the bytes because reading a float through an integer pointer breaks the aliasing rules;
// 1.0f gives 0x3F800000.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

namespace {

// Indexed by render state id, so the order must follow the RS_ enum: entries 6 and 7 hold blend
// codes 5 and 6, and entries 34 and 35 repeat them for alpha.
constexpr uint32_t kRenderDefaults[RENDER_STATE_COUNT] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0 /* fogstart 0.0 */, 0x3F800000 /* fogend 1.0 */,
    0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6};

// Indexed by the SS_ kinds and copied once per sampler; the three mip level entries are float bit
// patterns.
constexpr uint32_t kSamplerDefaults[SAMPLER_STATE_COUNT] = {
    1, 1, 1, 1, 1, 0 /* 0.0 */, 0x41800000 /* 16.0 */, 0 /* 0.0 */, 16, 2};

// Must follow every change to a mask. Sampler changes share bit 0 with render state 0, so the
// summary can only be tested against zero, not read as a list of ids.
void RecomputeSummary()
{
    StateBlock.pendingSummary = StateBlock.renderPending;
    if (StateBlock.samplerPending[0] != 0 || StateBlock.samplerPending[1] != 0)
        StateBlock.pendingSummary |= 1;
}

} // namespace

void StateBlockSetDefaults()
{
    std::memcpy(StateBlock.appliedRender, kRenderDefaults, sizeof kRenderDefaults);
    std::memcpy(StateBlock.requestedRender, kRenderDefaults, sizeof kRenderDefaults);
    for (int s = 0; s < SAMPLER_COUNT; ++s) {
        std::memcpy(&StateBlock.appliedSampler[s * SAMPLER_STATE_COUNT], kSamplerDefaults, sizeof kSamplerDefaults);
        std::memcpy(&StateBlock.requestedSampler[s * SAMPLER_STATE_COUNT], kSamplerDefaults, sizeof kSamplerDefaults);
    }
    // Nothing has been sent yet although the applied copy is filled in, so every bit is set to
    // make the next StateBlockApplyDirty send the whole table.
    StateBlock.renderPending = ~0ull;
    StateBlock.samplerPending[0] = ~0ull;
    StateBlock.samplerPending[1] = ~0ull;
    StateBlock.pendingSummary = ~0ull;
}

void StateBlockSetRenderState(int id, uint32_t value)
{
    // Every caller passes an id of the table; an id outside it is ignored rather than written
    // past the block.
    if (id < 0 || id >= RENDER_STATE_COUNT)
        return;
    if (StateBlock.requestedRender[id] == value)
        return;
    const uint64_t bit = 1ull << id;
    // Going back to the applied value cancels the change: with 5 applied, requesting 2 sets the
    // bit and requesting 5 again clears it, so nothing needs sending.
    if (StateBlock.appliedRender[id] == value)
        StateBlock.renderPending &= ~bit;
    else
        StateBlock.renderPending |= bit;
    StateBlock.requestedRender[id] = value;
    RecomputeSummary();
}

void StateBlockSetSamplerState(int sampler, int state, uint32_t value)
{
    if (sampler < 0 || sampler >= SAMPLER_COUNT || state < 0 || state >= SAMPLER_STATE_COUNT)
        return;
    const int index = sampler * SAMPLER_STATE_COUNT + state;
    if (StateBlock.requestedSampler[index] == value)
        return;
    // The 80 sampler states need two 64-bit words: sampler 6, state 5 is index 65, which is bit 1
    // of word 1.
    const uint64_t bit = 1ull << (index % 64);
    uint64_t& word = StateBlock.samplerPending[index / 64];
    if (StateBlock.appliedSampler[index] == value)
        word &= ~bit;
    else
        word |= bit;
    StateBlock.requestedSampler[index] = value;
    RecomputeSummary();
}

// Returns the requested value, which may not have reached the back end yet. An id outside the
// table gives 0, which can also be a real value.
uint32_t StateBlockGetRenderState(int id)
{
    if (id < 0 || id >= RENDER_STATE_COUNT)
        return 0;
    return StateBlock.requestedRender[id];
}

uint32_t StateBlockGetSamplerState(int sampler, int state)
{
    if (sampler < 0 || sampler >= SAMPLER_COUNT || state < 0 || state >= SAMPLER_STATE_COUNT)
        return 0;
    return StateBlock.requestedSampler[sampler * SAMPLER_STATE_COUNT + state];
}

// Unlike StateBlockGetSamplerState, this ignores requests that are still waiting for an apply.
uint32_t StateBlockGetAppliedSamplerState(int sampler, int state)
{
    if (sampler < 0 || sampler >= SAMPLER_COUNT || state < 0 || state >= SAMPLER_STATE_COUNT)
        return 0;
    return StateBlock.appliedSampler[sampler * SAMPLER_STATE_COUNT + state];
}

void StateBlockApplyDirty()
{
    if (StateBlock.renderPending != 0) {
        // Ascending id order matters: SetRenderState may change the depth write flag along with id
        // 1, so a pending id 4 has to be sent after it to have the last word.
        for (int id = 0; id < RENDER_STATE_COUNT; ++id) {
            if ((StateBlock.renderPending >> id) & 1) {
                SetRenderState(id, StateBlock.requestedRender[id]);
                StateBlock.appliedRender[id] = StateBlock.requestedRender[id];
            }
        }
        // Also drops the bits above the last id, which ~0ull sets and the loop never visits.
        StateBlock.renderPending = 0;
    }
    if (StateBlock.samplerPending[0] != 0 || StateBlock.samplerPending[1] != 0) {
        for (int index = 0; index < SAMPLER_STATE_TOTAL; ++index) {
            if ((StateBlock.samplerPending[index / 64] >> (index % 64)) & 1) {
                SetSamplerState(index / SAMPLER_STATE_COUNT, index % SAMPLER_STATE_COUNT, StateBlock.requestedSampler[index]);
                StateBlock.appliedSampler[index] = StateBlock.requestedSampler[index];
            }
        }
        StateBlock.samplerPending[0] = 0;
        StateBlock.samplerPending[1] = 0;
    }
    StateBlock.pendingSummary = 0;
}

void StateBlockApplyAll()
{
    // Marks even unchanged states as pending, for when the back end's values may no longer match
    // the applied copy.
    StateBlock.renderPending = ~0ull;
    StateBlock.samplerPending[0] = ~0ull;
    StateBlock.samplerPending[1] = ~0ull;
    StateBlock.pendingSummary = ~0ull;
    StateBlockApplyDirty();
}

void PushGPUState()
{
    if (StateBlock.stackDepth >= GPU_STATE_STACK_SIZE) {
        g_pDebugConsole->Printf("GPU state stack has run out of space\n");
        return;
    }
    // An entry is 116 words, the 36 render states followed by the 80 sampler states; PopGPUState
    // relies on the same layout.
    uint32_t* entry = StateBlock.stack[StateBlock.stackDepth];
    std::memcpy(entry, StateBlock.requestedRender, sizeof StateBlock.requestedRender);
    std::memcpy(entry + RENDER_STATE_COUNT, StateBlock.requestedSampler, sizeof StateBlock.requestedSampler);
    ++StateBlock.stackDepth;
}

void PopGPUState()
{
    if (StateBlock.stackDepth <= 0) {
        g_pDebugConsole->Printf("Attempting to drop below bottom of GPU state stack\n");
        StateBlock.stackDepth = 0;
    } else {
        // stackDepth is the next free slot, so it is lowered before reading: after one push it is
        // 1, and the pop reads slot 0.
        --StateBlock.stackDepth;
    }
    const uint32_t* entry = StateBlock.stack[StateBlock.stackDepth];
    // Going through the setters keeps the pending masks right, so only values that differ from the
    // applied ones wait to be sent.
    for (int id = 0; id < RENDER_STATE_COUNT; ++id)
        StateBlockSetRenderState(id, entry[id]);
    for (int s = 0; s < SAMPLER_COUNT; ++s)
        for (int k = 0; k < SAMPLER_STATE_COUNT; ++k)
            StateBlockSetSamplerState(s, k, entry[RENDER_STATE_COUNT + s * SAMPLER_STATE_COUNT + k]);
}

void StateBlockWriteRenderStates(IBuffer* buffer)
{
    // Starts at id 1, so 35 states are written, each low byte first whatever the byte order of the
    // machine.
    for (int id = 1; id < RENDER_STATE_COUNT; ++id) {
        const uint32_t v = StateBlock.requestedRender[id];
        const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 24)};
        buffer->WriteBytes(bytes, sizeof bytes, 1);
    }
}

void SetTextureInterpolation(bool on)
{
    for (int s = 0; s < SAMPLER_COUNT; ++s) {
        StateBlockSetSamplerState(s, SS_MAGFILTER, on ? 1 : 0);
        StateBlockSetSamplerState(s, SS_MINFILTER, on ? 1 : 0);
    }
}

bool GetTextureInterpolation()
{
    // Sampler 0 answers for all eight, since SetTextureInterpolation gives them the same value; a
    // sampler set on its own is not noticed.
    return StateBlockGetSamplerState(0, SS_MAGFILTER) == 1;
}

void SetTextureRepeat(bool repeat)
{
    for (int s = 0; s < SAMPLER_COUNT; ++s) {
        // Address code 0 becomes GL_REPEAT in the back end and any other code clamps to the edge.
        StateBlockSetSamplerState(s, SS_ADDRESSU, repeat ? 0 : 1);
        StateBlockSetSamplerState(s, SS_ADDRESSV, repeat ? 0 : 1);
    }
}

bool GetTextureRepeat()
{
    return StateBlockGetSamplerState(0, SS_ADDRESSU) == 0;
}

void SetBlendMode(int kind)
{
    // Codes index the back end's blend tables. The default 5 and 6 are source alpha and one minus
    // source alpha; kind 1 changes the destination to code 2, GL_ONE, which makes the blend
    // additive.
    uint32_t src = 5;
    uint32_t dest = 6;
    switch (kind) {
    case 1: dest = 2; break;
    case 2: dest = 4; break;
    case 3: src = 1; dest = 4; break;
    default: break;
    }
    StateBlockSetRenderState(RS_SRCBLEND, src);
    StateBlockSetRenderState(RS_SRCBLENDALPHA, src);
    StateBlockSetRenderState(RS_DESTBLEND, dest);
    StateBlockSetRenderState(RS_DESTBLENDALPHA, dest);
}

void SetLightingEnable(int on)
{
    StateBlockSetRenderState(RS_LIGHTING, static_cast<uint8_t>(on));
}

int ResetRenderState()
{
    if (!GraphicsHasDevice())
        return 0;
    ResetRequestedRenderState();
    ApplyRenderStateToDevice();
    return 0;
}

void ResetRequestedRenderState()
{
    g_BaseTextureStage = 0;
    // Writes the back end's values directly, without updating this block's requested or applied
    // copies.
    ResetStateDefaults();
    StateBlockSetRenderState(RS_ALPHABLENDENABLE, 1);
    for (int s = 0; s < SAMPLER_COUNT; ++s) {
        StateBlockSetSamplerState(s, SS_MAGFILTER, g_InterpolatePixels ? 1 : 0);
        StateBlockSetSamplerState(s, SS_MINFILTER, g_InterpolatePixels ? 1 : 0);
    }
}

void ApplyRenderStateToDevice()
{
    SetTexture(g_BaseTextureStage, nullptr, false);
    // Flushed before the states go out, so that vertices batched earlier are not left to be drawn
    // under the new ones.
    FlushVerts();
    // Sends everything, not just the pending states, because ResetStateDefaults may have changed
    // back-end values that the block still counts as applied.
    StateBlockApplyAll();
}
