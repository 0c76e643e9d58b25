#include "game/Frame_Hooks.h"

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
