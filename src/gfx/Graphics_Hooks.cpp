#include "gfx/Graphics_Hooks.h"

// Until the folders above fill the table: nothing to do while waiting, no overlay, no camera and
// no skeletons.
constinit GraphicsHooks g_GraphicsHooks = {
    .spendIdleTime = [](int64_t microseconds) { return microseconds; },
    .debugOverlayInit = [] {},
    .debugOverlayDraw = [] {},
    .debugTimingReset = [] {},
    .activeCameraTransforms = [] { return false; },
    .skeletonAtlasPageCount = [](int) { return 0; },
    .skeletonAtlasTexture = [](int, int) { return -1; },
};
