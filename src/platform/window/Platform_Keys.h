#pragma once
// SDL keys to the Windows virtual-key codes that scripts use.
#include <SDL.h>

// The virtual-key code of a key event; 0 when the key has none. Letters and digits follow the
// keyboard layout (the keycode), every other key its position (the scancode). Both Shift keys
// give 16, both Ctrl keys 17 and both Alt keys 18: the window's event handler adds the sides.
int Platform_VirtualKey(SDL_Keycode keycode, SDL_Scancode scancode);
