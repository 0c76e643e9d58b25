#pragma once
// What the renderer asks of the folders above it: the deferred work the frame loop does while a
// paced frame waits, the debug overlay drawn over each presented frame, whether the active
// camera turns or projects the view, and the atlas pages of skeleton sprites. The game, room and
// sprite folders fill the table when they are linked in; until then no work is done while
// waiting, there is no overlay, no camera is active and no sprite has a skeleton.

#include <cstdint>

struct GraphicsHooks
{
    // Spends up to the given microseconds on deferred work; answers the microseconds left.
    int64_t (*spendIdleTime)(int64_t microseconds);
    // At graphics start-up, and over each presented frame.
    void (*debugOverlayInit)();
    void (*debugOverlayDraw)();
    // Before each present: the timing bars of the frame start over.
    void (*debugTimingReset)();
    // A camera is active and its view is not axis-aligned orthographic (tiling and sprite
    // rounding then go through the full transform).
    bool (*activeCameraTransforms)();
    // The atlas pages of a sprite's skeleton (0 for a sprite without one) and the texture index
    // of one page.
    int (*skeletonAtlasPageCount)(int sprite);
    int (*skeletonAtlasTexture)(int sprite, int page);
};
extern GraphicsHooks g_GraphicsHooks;
