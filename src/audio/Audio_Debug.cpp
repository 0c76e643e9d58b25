// The debug overlay draws the audio system's displays through its hook table.
#include "audio/Audio_Debug.h"

#include "game/Debug_Overlay.h"

namespace {
const bool s_OverlayHooksFilled =
    (g_DebugOverlayAudioHooks = DebugOverlayAudioHooks{AudioDebugOverlay, Audio_SyncGroupDebugDraw}, true);
} // namespace
