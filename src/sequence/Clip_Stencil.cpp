/*
 * Keeps a stack of render-state records, so that nested masks can limit drawing through stencil
 * values. A level runs in a fixed order: open it, draw the mask, begin the subject and draw it,
 * begin the erase and draw the same mask again, then close. Opening saves the states twice for the
 * outermost level, once in its record and once in g_ClipStencilSaved, which later steps read to
 * learn what the game itself had set.
 */
#include "sequence/Clip_Stencil.h"

#include "gfx/State_Block.h"

ClipStencilStack g_ClipStencilStack{};
StencilRecord g_ClipStencilSaved{};

namespace {

// The order has to match the enum below, since a value's place in a record picks the render state
// it is written to.
constexpr int kStateIds[STENCIL_STATE_COUNT] = {RS_STENCILREF,       RS_STENCILENABLE, RS_STENCILFUNC,
                                                RS_STENCILPASS,      RS_COLORWRITEENABLE, RS_ZWRITEENABLE,
                                                RS_ALPHATESTENABLE,  RS_ALPHAREF,      RS_ALPHAFUNC};
enum : int { kRef, kEnable, kFunc, kPass, kColourWrite, kDepthWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

// Comparison and stencil-operation codes of the state block.
constexpr uint32_t kEqual = 3, kLessEqual = 4, kGreater = 5;
constexpr uint32_t kKeep = 1, kIncrementWrap = 7, kDecrementWrap = 8;

StencilRecord Unset()
{
    StencilRecord record{};
    for (uint32_t& value : record.values)
        value = STENCIL_STATE_UNSET;
    return record;
}

uint32_t Level()
{
    return uint32_t(g_ClipStencilStack.count);
}

// Masks draw into the stencil only: no colour, no depth, and where the game tests no alpha, only
// pixels with some alpha mark.
void MaskStates(uint32_t ref, uint32_t pass)
{
    StencilRecord states = Unset();
    states.values[kRef] = ref;
    states.values[kFunc] = kEqual;
    states.values[kPass] = pass;
    states.values[kColourWrite] = 0;
    states.values[kDepthWrite] = 0;
    // A game that tests alpha keeps its own test for the mask. Otherwise alpha must be greater
    // than 0, so fully transparent texels leave no mark.
    if (g_ClipStencilSaved.values[kAlphaTest] == 0) {
        states.values[kAlphaTest] = 1;
        states.values[kAlphaRef] = 0;
        states.values[kAlphaFunc] = kGreater;
    }
    StencilState_Apply(states);
}

} // namespace

void StencilState_Save(StencilRecord& record)
{
    for (int i = 0; i < STENCIL_STATE_COUNT; ++i)
        record.values[i] = StateBlockGetRenderState(kStateIds[i]);
}

void StencilState_Apply(const StencilRecord& record)
{
    for (int i = 0; i < STENCIL_STATE_COUNT; ++i)
        if (record.values[i] != STENCIL_STATE_UNSET)
            StateBlockSetRenderState(kStateIds[i], record.values[i]);
}

void ClipLevel_Open()
{
    if (g_ClipStencilStack.count == 0)
        StencilState_Save(g_ClipStencilSaved);
    auto* record = new StencilRecord{};
    // Saved before the stencil is enabled, so closing the outermost level also puts the enable
    // state back.
    StencilState_Save(*record);
    record->pNext = g_ClipStencilStack.head;
    g_ClipStencilStack.head = record;
    if (!g_ClipStencilStack.tail)
        g_ClipStencilStack.tail = record;
    ++g_ClipStencilStack.count;
    StateBlockSetRenderState(RS_STENCILENABLE, 1);
    // The mask marks only where every enclosing mask marked.
    MaskStates(Level() - 1, kIncrementWrap);
}

void ClipLevel_BeginSubject()
{
    StencilRecord states = Unset();
    states.values[kRef] = Level();
    states.values[kFunc] = Level() == 1 ? kLessEqual : kEqual;
    states.values[kPass] = kKeep;
    // Colour and depth writes come from the states saved at the outermost level, because the mask
    // just drawn has set both to 0.
    states.values[kColourWrite] = g_ClipStencilSaved.values[kColourWrite];
    states.values[kDepthWrite] = g_ClipStencilSaved.values[kDepthWrite];
    if (g_ClipStencilSaved.values[kAlphaTest] == 0) {
        states.values[kAlphaTest] = 0;
        states.values[kAlphaRef] = g_ClipStencilSaved.values[kAlphaRef];
        states.values[kAlphaFunc] = g_ClipStencilSaved.values[kAlphaFunc];
    }
    StencilState_Apply(states);
}

void ClipLevel_BeginErase()
{
    // At level 2 this passes where the stencil holds 2 and takes it to 1, the enclosing level's
    // mark.
    MaskStates(Level(), kDecrementWrap);
}

void ClipLevel_Close()
{
    StencilRecord* record = g_ClipStencilStack.head;
    if (!record)
        return;
    g_ClipStencilStack.head = record->pNext;
    if (g_ClipStencilStack.tail == record)
        g_ClipStencilStack.tail = nullptr;
    --g_ClipStencilStack.count;
    StencilState_Apply(g_ClipStencilStack.count == 0 ? g_ClipStencilSaved : *record);
    delete record;
}
