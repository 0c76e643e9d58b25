#pragma once
// What the frame loop, room changes and the debug overlay ask of the folders above the game: the
// window and input, which the shell fills, the particle systems and text state, which the
// drawing folder fills, and the audio system, which the audio folder fills. Until a folder is
// linked in its calls do nothing: there is no window, no input arrives, the mouse stands at
// (0, 0), no particle system runs and nothing sounds.

#include <cstdint>

struct FrameWindowHooks
{
    // The input step: the frame's input state begins (key and button edges, the mouse), then a
    // pause registered since the last frame takes effect.
    void (*startInputFrame)();
    void (*processPauseEvent)();
    // The keyboard, joystick and mouse event stages of the update.
    void (*keyboardEvents)();
    void (*joystickEvents)();
    void (*mouseEvents)();
    // Every key and button is released (a new game).
    void (*clearInput)();
    // Queues a "gamepad discovered" event for every connected gamepad (a restart).
    void (*queueGamepadDiscovered)();
    // The window's cursor: 0 the arrow, -1 none.
    void (*setCursor)(int kind);
    void (*setWindowColour)(uint32_t colour);
    // The on-screen virtual keys: drawn over the finished frame, removed when a room ends.
    void (*drawVirtualKeys)();
    void (*clearVirtualKeys)();
    int (*windowWidth)();
    int (*windowHeight)();
    // The mouse in window pixels, as this frame's input saw it.
    void (*mousePosition)(int* x, int* y);
    bool (*mouseButtonReleased)(int button, int device);
};
extern FrameWindowHooks g_FrameWindowHooks;

struct FrameDrawHooks
{
    // The particle systems' step, and their move to the depths changed during the frame.
    void (*updateParticles)();
    void (*processParticleDepthChanges)();
    // Room changes: the room's systems end and start with it; the effects of the old room go.
    void (*particlesRoomEnd)();
    void (*particlesRoomStart)();
    void (*clearEffects)();
    // After the texture pages are read: the particle shapes find their images.
    void (*findParticleShapeImages)();
    // The game ends: the draw colour, alpha, font and alignment start over.
    void (*resetTextState)();
};
extern FrameDrawHooks g_FrameDrawHooks;

struct FrameAudioHooks
{
    // Preparing a game: first of all the device, the listener and the mixer sources start; once
    // the scripts and objects are prepared, the sounds of the game data file's own group load.
    void (*init)();
    void (*prepare)();
    // Once per pass of the main loop, before the frame: the audio groups that finished loading
    // are marked loaded, and the voices advance.
    void (*tick)();
    // The frame's stage for pending changes: the sounds' queued changes take effect.
    void (*processPending)();
    // The game ends: every sound stops at once.
    void (*stopAll)();
    // Once per frame, after the backgrounds scroll: the video player's tick.
    void (*videoTick)();
};
extern FrameAudioHooks g_FrameAudioHooks;
