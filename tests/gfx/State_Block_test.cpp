// The render-state block and the GPU state stack, without a device.
#include "gfx/State_Block.h"

#include "data/Buffer_Class.h"

#include <gtest/gtest.h>

#include <string>

// Checks the global state block by setting states and reading back values, pending bits and the
// GPU state stack. A set value is pending while it differs from the applied one, and
// StateBlockApplyDirty makes the two agree. SetUp applies the defaults and empties the stack, so
// each test starts with nothing pending whatever the one before it did.
class StateBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StateBlockSetDefaults();
        StateBlockApplyDirty();
        StateBlock.stackDepth = 0;
    }
};

TEST_F(StateBlockTest, DefaultsArePendingUntilApplied)
{
    StateBlockSetDefaults();
    EXPECT_TRUE(StateBlockHasPending());
    EXPECT_EQ(StateBlockGetRenderState(RS_SRCBLEND), 5u);
    // Float states are kept as their bit patterns in the same 32-bit slots as the integer ones.
    EXPECT_EQ(StateBlockGetRenderState(RS_FOGEND), FloatBits(1.0f));
    EXPECT_EQ(StateBlockGetRenderState(RS_STENCILMASK), 0xFFFFFFFFu);
    EXPECT_EQ(StateBlockGetSamplerState(7, SS_MAXMIP), FloatBits(16.0f));
    StateBlockApplyDirty();
    EXPECT_FALSE(StateBlockHasPending());
}

TEST_F(StateBlockTest, SettingBackToTheAppliedValueClearsOnlyItsOwnBit)
{
    StateBlockSetRenderState(RS_CULLMODE, 2);
    StateBlockSetSamplerState(3, 1, 0);
    StateBlockSetSamplerState(6, 9, 0);
    EXPECT_NE(StateBlock.renderPending, 0u);
    StateBlockSetSamplerState(3, 1, 1); // index 31 back to its applied value
    EXPECT_EQ(StateBlock.samplerPending[0], 0u);
    // A sampler state's index is stage * 10 + state, so stage 6, state 9 is 69: bit 5 of the
    // second 64-bit word.
    EXPECT_EQ(StateBlock.samplerPending[1], 1ull << (69 - 64));
    StateBlockSetRenderState(RS_CULLMODE, 0);
    EXPECT_EQ(StateBlock.renderPending, 0u);
    EXPECT_TRUE(StateBlockHasPending()); // the sampler bit is still waiting
}

TEST_F(StateBlockTest, OutOfRangeIdsAreIgnored)
{
    StateBlockSetRenderState(36, 1);
    StateBlockSetSamplerState(8, 0, 5);
    StateBlockSetSamplerState(0, 10, 5);
    EXPECT_FALSE(StateBlockHasPending());
    EXPECT_EQ(StateBlockGetRenderState(36), 0u);
    EXPECT_EQ(StateBlockGetSamplerState(8, 0), 0u);
    EXPECT_EQ(StateBlockGetAppliedSamplerState(0, 10), 0u);
}

TEST_F(StateBlockTest, StackPushesAndPopsInReverseOrder)
{
    for (uint32_t i = 0; i < GPU_STATE_STACK_SIZE; ++i) {
        StateBlockSetRenderState(RS_ALPHAREF, i);
        PushGPUState();
    }
    testing::internal::CaptureStdout();
    StateBlockSetRenderState(RS_ALPHAREF, 99);
    // The stack is full, so this push prints its message and saves nothing: 99 never comes back,
    // and the first pop below yields the last value that fitted.
    PushGPUState();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPU state stack has run out of space\n");
    for (int i = GPU_STATE_STACK_SIZE - 1; i >= 0; --i) {
        PopGPUState();
        EXPECT_EQ(StateBlockGetRenderState(RS_ALPHAREF), static_cast<uint32_t>(i));
    }
    StateBlockSetRenderState(RS_ALPHAREF, 50);
    testing::internal::CaptureStdout();
    // Popping an empty stack still restores entry 0, which held 0, and leaves the depth at 0
    // instead of going negative.
    PopGPUState();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(StateBlockGetRenderState(RS_ALPHAREF), 0u); // entry 0 again
    EXPECT_EQ(StateBlock.stackDepth, 0);
}

TEST_F(StateBlockTest, PopMarksOnlyDifferingStatesPending)
{
    PushGPUState();
    StateBlockSetSamplerState(2, SS_ADDRESSU, 0);
    PopGPUState();
    // The pop returns the sampler state to its applied value, which clears the pending bit that
    // the change had set.
    EXPECT_FALSE(StateBlockHasPending());
}

TEST_F(StateBlockTest, HelpersSetTheirStates)
{
    SetBlendMode(2);
    EXPECT_EQ(StateBlockGetRenderState(RS_SRCBLEND), 5u);
    EXPECT_EQ(StateBlockGetRenderState(RS_DESTBLENDALPHA), 4u);
    SetBlendMode(42);
    // 42 is not a known mode; it is accepted and leaves the destination blend at 6.
    EXPECT_EQ(StateBlockGetRenderState(RS_DESTBLEND), 6u);
    SetTextureRepeat(true);
    EXPECT_TRUE(GetTextureRepeat());
    EXPECT_EQ(StateBlockGetSamplerState(7, SS_ADDRESSV), 0u);
    SetTextureInterpolation(false);
    EXPECT_FALSE(GetTextureInterpolation());
    // A nonzero argument is stored as exactly 1, not as the value passed.
    SetLightingEnable(0x101);
    EXPECT_EQ(StateBlockGetRenderState(RS_LIGHTING), 1u);
}

TEST_F(StateBlockTest, RenderStatesAreWrittenAtTheBufferCursor)
{
    StateBlockSetRenderState(RS_CULLMODE, 0x01020304);
    Buffer_Standard buffer(4, eBuffer_Grow, 1);
    const uint8_t lead = 0xAB;
    buffer.WriteBytes(&lead, 1, 1); // the words follow whatever the cursor has passed
    StateBlockWriteRenderStates(&buffer);
    // Ids start at 1, so state id sits at 4 * (id - 1) after the lead byte, and RENDER_STATE_COUNT
    // - 1 words are written. The 4-byte buffer has to grow to take them.
    ASSERT_EQ(buffer.m_UsedSize, 1 + 4 * (RENDER_STATE_COUNT - 1));
    EXPECT_EQ(buffer.m_pData[0], lead);
    const uint8_t* cull = buffer.m_pData + 1 + 4 * (RS_CULLMODE - 1);
    // Words are stored low byte first, so 0x01020304 begins with 0x04 and ends with 0x01.
    EXPECT_EQ(cull[0], 0x04);
    EXPECT_EQ(cull[3], 0x01);
    const uint8_t* srcBlend = buffer.m_pData + 1 + 4 * (RS_SRCBLEND - 1);
    EXPECT_EQ(srcBlend[0], StateBlockGetRenderState(RS_SRCBLEND));
}
