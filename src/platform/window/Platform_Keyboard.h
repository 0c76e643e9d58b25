#pragma once
// The keyboard and mouse buttons as the system sees them now, by virtual-key code, apart from the
// key messages the window has taken so far; and key presses the runner sends itself, which reach
// the main window as key messages and count as held until they are sent up.
#include <SDL.h>

#include <cstdint>

constexpr int PLATFORM_KEY_COUNT = 256;
constexpr int PLATFORM_VK_NUMLOCK = 144;

// Every virtual-key code held now: the keys (with the left and right Shift, Ctrl and Alt codes
// beside the generic ones), the mouse buttons (1, 2, 4, 5, 6) and the keys sent down. Tests set
// the answer for single codes instead.
void Platform_KeysDownNow(uint8_t down[PLATFORM_KEY_COUNT]);
bool Platform_KeyPhysicallyDown(int virtualKey);
void Platform_SetKeyStateForTests(int virtualKey, int down); // down -1: ask the system again
// The Shift (1), Alt (2) and Ctrl (4) bits of the keys held now.
int Platform_ModifierState();

// Sends a key-down or key-up of a code 1 to 255 to the main window (others are no key); a
// Num Lock down toggles the lock, as the key does.
void Platform_SendKey(int virtualKey, bool down);
// A key message Platform_SendKey queued: its code, whether it goes down and whether the key was
// already held then. False for any other event.
bool Platform_TakeSentKey(const SDL_Event& event, int* virtualKey, bool* down, bool* wasDown);
// Num Lock is toggled on.
bool Platform_NumLockOn();
