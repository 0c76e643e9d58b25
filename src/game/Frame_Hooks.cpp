#include "game/Frame_Hooks.h"

#include "game/Debug_Overlay.h"
#include "game/Debug_Timing.h"
#include "game/Run_Loop.h"
#include "gfx/Graphics_Hooks.h"

// Until the shell fills the table: no window and no input.
constinit FrameWindowHooks g_FrameWindowHooks = {
    .startInputFrame = [] {},
    .processPauseEvent = [] {},
    .keyboardEvents = [] {},
    .joystickEvents = [] {},
    .mouseEvents = [] {},
    .clearInput = [] {},
    .queueGamepadDiscovered = [] {},
    .setCursor = [](int) {},
    .setWindowColour = [](uint32_t) {},
    .drawVirtualKeys = [] {},
    .clearVirtualKeys = [] {},
    .windowWidth = [] { return 0; },
    .windowHeight = [] { return 0; },
    .mousePosition = [](int* x, int* y) { *x = *y = 0; },
    .mouseButtonReleased = [](int, int) { return false; },
};

// Until the drawing folder fills the table: no particle systems and no text state.
constinit FrameDrawHooks g_FrameDrawHooks = {
    .updateParticles = [] {},
    .processParticleDepthChanges = [] {},
    .particlesRoomEnd = [] {},
    .particlesRoomStart = [] {},
    .clearEffects = [] {},
    .findParticleShapeImages = [] {},
    .resetTextState = [] {},
};

// Until the audio folder fills the table: no sound.
constinit FrameAudioHooks g_FrameAudioHooks = {
    .init = [] {},
    .prepare = [] {},
    .tick = [] {},
    .processPending = [] {},
    .stopAll = [] {},
    .videoTick = [] {},
};

namespace {
// The renderer spends a paced frame's wait on the frame loop's deferred work and draws the debug
// overlay over each presented frame.
const bool s_GraphicsHooksFilled =
    (g_GraphicsHooks.spendIdleTime = SpendIdleTime, g_GraphicsHooks.debugOverlayInit = DebugOverlay_Init,
     g_GraphicsHooks.debugOverlayDraw = DebugOverlay_Draw, g_GraphicsHooks.debugTimingReset = DebugTiming_Reset, true);
} // namespace
