#pragma once
// The audio system's debug displays, drawn by the debug overlay in its screen-space mode with
// the debug text and rectangles.

// The mixer's source list (overlay flag 0x10).
void AudioDebugOverlay();
// The synchronised sound groups (overlay flag 0x20).
void Audio_SyncGroupDebugDraw();
