// Visible virtual keys drawn over the frame as white rectangles, placed in the back buffer as the
// window maps onto it when the application surface is letterboxed; read back under the offscreen
// driver.
#include "game/Run_State.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Vertex_Builder.h"
#include "room/Application_Surface.h"
#include "shell/Virtual_Keys.h"
#include "support/Overlay_Screen.h"

#include <gtest/gtest.h>

namespace {

constexpr int kKeysWidth = 160, kKeysHeight = 120;

bool IsWhite(uint32_t pixel)
{
    return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

} // namespace

TEST(VirtualKeysDraw, VisibleKeysAreWhiteRectanglesInTheLetterboxedBuffer)
{
    OpenOverlayScreen(kKeysWidth, kKeysHeight);
    const ApplicationSurfaceState surface = g_ApplicationSurfaceState;
    // A 160 x 60 surface in a 160 x 120 window: 30 rows of bars above and below.
    g_ApplicationSurfaceState.enabled = 1;
    g_ApplicationSurfaceState.keepAspect = 1;
    g_ApplicationSurfaceWidth = kKeysWidth;
    g_ApplicationSurfaceHeight = 60;
    VirtualKeys_Init();
    VirtualKey_Fill(0, 0, 0, 80, 60, 65);     // the window's top-left quarter
    VirtualKey_Fill(1, 100, 100, 20, 20, 66); // not shown
    VirtualKey_SetVisible(0, true);
    DrawClear(0xFF000000u);
    IO_DrawVirtualKeys();
    FlushVerts();

    struct Probe
    {
        int x, y;
        bool white;
    };
    const Probe probes[] = {
        {1, 31, true}, {78, 31, true}, {40, 45, true}, {78, 58, true}, // rows 30 to 59, columns 0 to 79
        {40, 28, false}, {40, 62, false}, {82, 45, false},              // outside it
        {110, 110, false},                                               // the hidden key
    };
    for (const Probe& p : probes)
        EXPECT_EQ(IsWhite(ReadScreenPixel(p.x, p.y)), p.white) << p.x << "," << p.y;

    VirtualKeys_Free();
    g_ApplicationSurfaceState = surface;
    g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = -1;
    CloseOverlayScreen();
}
