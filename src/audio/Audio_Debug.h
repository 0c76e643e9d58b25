#pragma once
// The audio system's debug displays, drawn by the debug overlay in its screen-space mode with
// the debug text and rectangles.
#include <cstdint>

// The layout both pages share: white outlined text from the left edge below the overlay's own
// lines, and each queued buffer of a source as a box.
constexpr uint32_t kAudioDebugOutline = 0xFF000000;
constexpr uint32_t kAudioDebugWhite = 0xFFFFFFFF;
constexpr float kAudioDebugLeft = 10.0f;
constexpr float kAudioDebugTop = 100.0f;
constexpr float kAudioDebugBoxWidth = 100.0f;
constexpr float kAudioDebugBoxPitch = 105.0f;

// The mixer's source list (overlay flag 0x10).
void AudioDebugOverlay();
// The synchronised sound groups (overlay flag 0x20).
void Audio_SyncGroupDebugDraw();
