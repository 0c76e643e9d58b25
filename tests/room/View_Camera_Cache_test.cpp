// The camera set-up of views: orthographic rectangles seen in recent frames come from a cache of
// sixteen, the least recently used making room for a new one; turned into the application
// surface's letterbox when the window keeps its aspect.
#include "core/Matrix.h"
#include "game/Run_Loop.h"
#include "room/Camera.h"
#include "room/Room_Draw.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ViewCameraCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewCameraCache_Clear();
        m_savedFrame = g_FrameNumber;
    }
    void TearDown() override
    {
        ViewCameraCache_Clear();
        g_FrameNumber = m_savedFrame;
    }

    void SetUpAt(int frame, float x)
    {
        g_FrameNumber = frame;
        SetupViewCamera(&m_camera, x, 0.0f, 320.0f, 240.0f, 0.0f);
    }

    CCamera m_camera;
    int32_t m_savedFrame = 0;
};

TEST_F(ViewCameraCache, ARepeatedRectangleIsAHitAndTheLeastRecentlyUsedSlotMakesRoom)
{
    SetUpAt(0, 0.0f);
    float built[16];
    m_camera.GetViewMat(built);
    for (int i = 1; i < 16; ++i)
        SetUpAt(i, 100.0f * float(i));
    EXPECT_EQ(ViewCameraCache_Used(), 16);
    EXPECT_EQ(ViewCameraCache_Hits(), 0);

    // The first rectangle again: its matrices come back from the cache and its slot is now the
    // most recent.
    SetUpAt(16, 0.0f);
    EXPECT_EQ(ViewCameraCache_Hits(), 1);
    float cached[16];
    m_camera.GetViewMat(cached);
    EXPECT_EQ(std::memcmp(built, cached, sizeof built), 0);
    EXPECT_EQ(m_camera.GetViewX(), 0.0f);

    // A 17th rectangle takes the slot of x 100, the least recently used.
    SetUpAt(17, 5000.0f);
    EXPECT_EQ(ViewCameraCache_Used(), 16);
    SetUpAt(18, 0.0f);
    EXPECT_EQ(ViewCameraCache_Hits(), 2);
    SetUpAt(19, 100.0f);
    EXPECT_EQ(ViewCameraCache_Hits(), 2) << "x 100 was evicted";
    // Its set-up took the slot of x 200, the next least recently used; x 400 is still cached.
    SetUpAt(20, 400.0f);
    EXPECT_EQ(ViewCameraCache_Hits(), 3);
}

TEST_F(ViewCameraCache, PerspectiveCamerasAreSetUpWithoutTheCache)
{
    Matrix perspective;
    MatrixPerspective(perspective, 1.0f, -0.75f, 1.0f, 32000.0f);
    m_camera.SetProjMat(perspective.m);
    ASSERT_FALSE(m_camera.IsAxisAlignedOrtho());
    SetUpAt(0, 0.0f);
    SetUpAt(1, 0.0f);
    EXPECT_EQ(ViewCameraCache_Used(), 0);
    EXPECT_EQ(ViewCameraCache_Hits(), 0);
    SetupViewCamera(nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
}

TEST(ApplicationSurfaceRect, KeepingTheAspectLetterboxesTheSurface)
{
    struct Case
    {
        float surfaceWidth, surfaceHeight, width, height, x, y, w, h;
    };
    const Case cases[] = {
        {320, 240, 1000, 600, 100, 0, 800, 600}, // wider window: bars left and right
        {320, 240, 640, 960, 0, 240, 640, 480},  // taller window: bars above and below
        {320, 240, 640, 480, 0, 0, 640, 480},    // the same aspect fills the window
    };
    for (const Case& c : cases) {
        float x = -1, y = -1, w = -1, h = -1;
        KeepAspectRect(c.surfaceWidth, c.surfaceHeight, c.width, c.height, &x, &y, &w, &h);
        EXPECT_EQ(x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(y, c.y) << c.width << "x" << c.height;
        EXPECT_EQ(w, c.w) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.h) << c.width << "x" << c.height;
    }
}

} // namespace
