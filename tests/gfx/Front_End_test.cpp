// View bounds, draw depth and model-view bounds of the front end (no device needed).
#include "gfx/Graphics_FrontEnd.h"

#include <gtest/gtest.h>

// Checks the front end's view bounds, depth clamp and matrix inverse through its globals, with no
// window or device.
TEST(FrontEnd, ViewAreaGivesTheVisibleBounds)
{
    SetViewArea(0, 0, 640, 480, 0);
    EXPECT_FLOAT_EQ(g_VisibleBounds.left, -0.999f);
    EXPECT_FLOAT_EQ(g_VisibleBounds.bottom, 480.999f);
    // A quarter turn about the centre (50, 25) swaps the half sizes 50 and 25, giving x 25..75 and
    // y -25..75.
    SetViewBounds(0, 0, 100, 50, 90);
    EXPECT_NEAR(g_VisibleBounds.left, 25.0f, 1e-3);
    EXPECT_NEAR(g_VisibleBounds.right, 75.0f, 1e-3);
    EXPECT_NEAR(g_VisibleBounds.top, -25.0f, 1e-3);
    EXPECT_NEAR(g_VisibleBounds.bottom, 75.0f, 1e-3);
}

TEST(FrontEnd, DrawDepthIsClamped)
{
    SetDrawDepth(20000.0f);
    EXPECT_EQ(g_CurrentDepth, 16000.0f);
    SetDrawDepth(-20000.0f);
    EXPECT_EQ(g_CurrentDepth, -16000.0f);
    SetDrawDepth(0.0f);
}

TEST(FrontEnd, ModelViewBoundsFollowTheDirtyFlag)
{
    SetViewBounds(10.5f, 0, 100, 100, 0);
    SetMatricesDirty();
    UpdateModelViewBounds();
    EXPECT_EQ(g_ModelViewBounds.left, 9.0f);
    EXPECT_EQ(g_ModelViewBounds.right, 111.0f);
    // The matrices are not marked dirty again, so the update keeps the old bounds.
    SetViewBounds(500, 500, 10, 10, 0);
    UpdateModelViewBounds();
    EXPECT_EQ(g_ModelViewBounds.left, 9.0f);
}

TEST(FrontEnd, MatrixInvertRefusesASingularMatrix)
{
    // Scale (2, 4) and move (3, 5) invert to a move of (-3/2, -5/4); a singular matrix stays
    // unchanged.
    float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 3, 5, 0, 1};
    ASSERT_TRUE(MatrixInvert(m));
    EXPECT_FLOAT_EQ(m[0], 0.5f);
    EXPECT_FLOAT_EQ(m[12], -1.5f);
    EXPECT_FLOAT_EQ(m[13], -1.25f);
    float singular[16] = {};
    EXPECT_FALSE(MatrixInvert(singular));
    EXPECT_EQ(singular[0], 0.0f);
}
