/*
 * Each push function fills a zeroed SDL_Event and queues it, so fields it does not set, such as
 * the window ID, stay 0. ScancodeTyping supplies scancodes for PushKey.
 */
#pragma once
// Window-system events a test puts on SDL's queue, for the runner's message pump to take.
#include <SDL.h>

inline void PushKey(SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    // The key code follows SDL's current keyboard layout, so it agrees with the scancode.
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

inline void PushText(const char* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Text longer than the event's fixed array is cut to fit, with its terminating null.
    SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
    SDL_PushEvent(&event);
}

inline void PushPointerMove(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

inline void PushMouseButton(Uint8 button, bool down, int x, int y)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

// The key that types a letter (either case), a digit or a space.
inline SDL_Scancode ScancodeTyping(char c)
{
    if (c == ' ')
        return SDL_SCANCODE_SPACE;
    // SDL places the 0 key after 9, so it cannot be counted from SDL_SCANCODE_1 as '3' can (1 +
    // 2).
    if (c == '0')
        return SDL_SCANCODE_0;
    if (c >= '1' && c <= '9')
        return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
    // Letter scancodes are consecutive: 'C' becomes 'c', then SDL_SCANCODE_A + 2. Other characters
    // must not reach this point.
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (lower - 'a'));
}
