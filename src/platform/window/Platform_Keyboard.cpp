/*
 * Merges three sources of key state into one table indexed by virtual-key code: what SDL reports,
 * the keys sent by Platform_SendKey, and overrides set by tests. Platform_SendKey records the key
 * as held and also queues a registered SDL user event, which Platform_TakeSentKey unpacks on the
 * receiving side. An event watch clears the held mark when the real key is released. Slot 0 of the
 * tables collects keys without a code and is cleared before overrides are applied.
 */
#include "platform/window/Platform_Keyboard.h"

#include "platform/window/Main_Window.h"
#include "platform/window/Platform_Keys.h"

#include <cstring>

namespace {

// -1 means no override, 0 forced up, 1 forced down. Static storage starts as zeros, which would
// force every key up, so the table is ignored until s_keyOverrideReady says it was filled with -1.
int8_t s_keyOverride[PLATFORM_KEY_COUNT];
bool s_keyOverrideReady = false;
// Keys the runner sent down and has not sent up; a real release of the key also lets go of it.
uint8_t s_sentDown[PLATFORM_KEY_COUNT];
// The event type from SDL_RegisterEvents; 0 means not registered yet.
Uint32 s_sentKeyEvent = 0;

// The side code a key message does not carry: the input step and the direct checks ask for it.
int SideCode(SDL_Scancode scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT: return 160;
    case SDL_SCANCODE_RSHIFT: return 161;
    case SDL_SCANCODE_LCTRL: return 162;
    case SDL_SCANCODE_RCTRL: return 163;
    case SDL_SCANCODE_LALT: return 164;
    case SDL_SCANCODE_RALT: return 165;
    default: return 0;
    }
}

// SDL's key state is indexed by position, so the layout's keycode is looked up first. On a French
// layout the key at the Q position gives 'A'.
int ScancodeVirtualKey(SDL_Scancode scancode)
{
    return Platform_VirtualKey(SDL_GetKeyFromScancode(scancode), scancode);
}

// Clears the generic and the side code, as either may have been sent: releasing left Shift clears
// 16 and 160. SDL ignores a watch's return value.
int ReleaseWatch(void*, SDL_Event* event)
{
    if (event->type == SDL_KEYUP) {
        const SDL_Scancode scancode = event->key.keysym.scancode;
        s_sentDown[Platform_VirtualKey(event->key.keysym.sym, scancode)] = 0;
        s_sentDown[SideCode(scancode)] = 0;
    }
    return 1;
}

// Code 3 is skipped because it is not a mouse button. The |= keeps marks already made for sent
// keys.
void MarkMouseButtons(uint8_t down[PLATFORM_KEY_COUNT])
{
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    down[1] |= (buttons & SDL_BUTTON_LMASK) ? 1 : 0;
    down[2] |= (buttons & SDL_BUTTON_RMASK) ? 1 : 0;
    down[4] |= (buttons & SDL_BUTTON_MMASK) ? 1 : 0;
    down[5] |= (buttons & SDL_BUTTON_X1MASK) ? 1 : 0;
    down[6] |= (buttons & SDL_BUTTON_X2MASK) ? 1 : 0;
}

void MarkKeys(uint8_t down[PLATFORM_KEY_COUNT])
{
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int i = 0; keys != nullptr && i < count; ++i) {
        if (keys[i] == 0)
            continue;
        const SDL_Scancode scancode = static_cast<SDL_Scancode>(i);
        down[ScancodeVirtualKey(scancode)] = 1;
        down[SideCode(scancode)] = 1;
    }
}

} // namespace

// Later steps win: sent keys fill the whole array, real keys and buttons add to it, and overrides
// replace the result last. The caller need not clear the array.
void Platform_KeysDownNow(uint8_t down[PLATFORM_KEY_COUNT])
{
    std::memcpy(down, s_sentDown, PLATFORM_KEY_COUNT);
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        MarkKeys(down);
        MarkMouseButtons(down);
    }
    // Code 0 is no key: the key tables mark keys without a code there.
    down[0] = 0;
    if (s_keyOverrideReady)
        for (int key = 0; key < PLATFORM_KEY_COUNT; ++key)
            if (s_keyOverride[key] >= 0)
                down[key] = static_cast<uint8_t>(s_keyOverride[key]);
}

bool Platform_KeyPhysicallyDown(int virtualKey)
{
    if (virtualKey < 0 || virtualKey >= PLATFORM_KEY_COUNT)
        return false;
    uint8_t down[PLATFORM_KEY_COUNT];
    Platform_KeysDownNow(down);
    return down[virtualKey] != 0;
}

// A negative value removes the override and any other non-zero value counts as down. Codes outside
// the table are ignored.
void Platform_SetKeyStateForTests(int virtualKey, int down)
{
    if (!s_keyOverrideReady) {
        std::memset(s_keyOverride, -1, sizeof s_keyOverride);
        s_keyOverrideReady = true;
    }
    if (virtualKey >= 0 && virtualKey < PLATFORM_KEY_COUNT)
        s_keyOverride[virtualKey] = static_cast<int8_t>(down < 0 ? -1 : (down != 0 ? 1 : 0));
}

// Shift and Ctrl together give 1 | 4 = 5; left and right keys count alike.
int Platform_ModifierState()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    const SDL_Keymod mod = SDL_GetModState();
    return ((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_ALT) ? 2 : 0) | ((mod & KMOD_CTRL) ? 4 : 0);
}

void Platform_SendKey(int virtualKey, bool down)
{
    if (virtualKey < 1 || virtualKey >= PLATFORM_KEY_COUNT)
        return;
    // Has to be read before s_sentDown changes, or every key-down would report the key as already
    // held.
    const bool wasDown = Platform_KeyPhysicallyDown(virtualKey);
    s_sentDown[virtualKey] = down ? 1 : 0;
    if (down && virtualKey == PLATFORM_VK_NUMLOCK)
        SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
    // Once, and again after the event loop was stopped and started (which forgets the watches).
    SDL_DelEventWatch(ReleaseWatch, nullptr);
    SDL_AddEventWatch(ReleaseWatch, nullptr);
    // Without the event system no message is queued, but the key still counts as held or released.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    if (s_sentKeyEvent == 0) {
        s_sentKeyEvent = SDL_RegisterEvents(1);
        // Registration failed: going back to 0 makes the next call try again and
        // Platform_TakeSentKey match nothing.
        if (s_sentKeyEvent == static_cast<Uint32>(-1)) {
            s_sentKeyEvent = 0;
            return;
        }
    }
    SDL_Event event{};
    event.type = s_sentKeyEvent;
    event.user.windowID = g_hMainWindow != nullptr ? SDL_GetWindowID(g_hMainWindow) : 0;
    // The low byte is the code, 0x100 the direction and 0x200 the earlier state. Code 65 going
    // down while held is 65 + 256 + 512 = 833.
    event.user.code = virtualKey | (down ? 0x100 : 0) | (wasDown ? 0x200 : 0);
    SDL_PushEvent(&event);
}

// The outputs are left untouched when it returns false.
bool Platform_TakeSentKey(const SDL_Event& event, int* virtualKey, bool* down, bool* wasDown)
{
    if (s_sentKeyEvent == 0 || event.type != s_sentKeyEvent)
        return false;
    *virtualKey = event.user.code & 0xFF;
    *down = (event.user.code & 0x100) != 0;
    *wasDown = (event.user.code & 0x200) != 0;
    return true;
}

bool Platform_NumLockOn()
{
    return (SDL_GetModState() & KMOD_NUM) != 0;
}
