#pragma once
// The debug overlay drawn at the end of every scene: the frame-rate line with the renderer's
// counters, a bar per timing marker, and a hidden menu opened by clicking a fixed sequence of
// window cells.
#include <cstdint>

// Overlay flags (g_DebugOverlayFlags).
enum : int
{
    DEBUG_OVERLAY_MENU = 0x01,
    DEBUG_OVERLAY_FRAME_RATE = 0x02,
    DEBUG_OVERLAY_OPTIONS = 0x08,
    DEBUG_OVERLAY_AUDIO = 0x10,
    DEBUG_OVERLAY_SYNC_GROUPS = 0x20,
};

// The time the window's full width stands for in the timing bars (1/15 s).
constexpr double DEBUG_BAR_PERIOD_US = 66666.664;

// One step of a click sequence: a cell of the window divided 10 x 10, and how many cells off in
// either direction still match.
struct DebugClickStep
{
    uint8_t column, row, tolerance;
};

constexpr int DEBUG_MENU_STEPS = 7;
constexpr int DEBUG_OPTIONS_STEPS = 8;
// The access codes: the sequence that opens the menu, and the one that shows its options.
// The audio system's debug displays, drawn in the overlay's screen-space mode with the debug
// text and rectangles; the audio folder fills the table when it is linked in.
struct DebugOverlayAudioHooks
{
    // The mixer's source list (DEBUG_OVERLAY_AUDIO).
    void (*drawSources)();
    // The synchronised sound groups (DEBUG_OVERLAY_SYNC_GROUPS).
    void (*drawSyncGroups)();
};
extern DebugOverlayAudioHooks g_DebugOverlayAudioHooks;

extern const DebugClickStep g_DebugMenuSequence[DEBUG_MENU_STEPS];
extern const DebugClickStep g_DebugOptionsSequence[DEBUG_OPTIONS_STEPS];

// At graphics start-up: no frame open, the debug font's texture made when it is not yet made,
// the debug line height.
void DebugOverlay_Init();
// Everything the overlay shows, for a frame whose previous measured rate was previousFps.
void DebugOverlay_DrawScreen(float previousFps);
// The timing bars and their quarter ticks across the window's width.
void DebugTiming_DrawBars();
// Feeds a click at (x, y) to a sequence of steps; true when it completes the sequence. A click
// outside the window's cells is ignored; a wrong cell starts the sequence again.
bool DebugOverlay_ClickSequence(const DebugClickStep* sequence, int steps, int x, int y);
