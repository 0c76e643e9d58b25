// The keyboard and mouse queries of the interaction family over the frame's input state, the live
// keyboard and the keys a game sends itself.
#include "shell/Function_Interaction_Input.h"

#include "platform/window/Platform_Keyboard.h"
#include "shell/IO_Input.h"
#include "shell/Window_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

namespace {

constexpr int kKeyCount = 256;
constexpr int kButtonCount = 5;

using KeyTest = bool (*)(int key);

// Key 0: no key held (or pressed, released); key 1: any key; 2-255: that key; others 0.
int KeyboardTest(KeyTest test, int key)
{
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < kKeyCount && !any; ++k)
            any = test(k);
        return (key == 1) == any ? 1 : 0;
    }
    return key >= 2 && key < kKeyCount && test(key) ? 1 : 0;
}

bool ButtonIn(ButtonState state, int button, int device)
{
    switch (state) {
    case ButtonState::Held:
        return IO_MouseButtonDown(button, device);
    case ButtonState::Pressed:
        return IO_MouseButtonPressed(button, device);
    case ButtonState::Released:
        return IO_MouseButtonReleased(button, device);
    }
    return false;
}

void F_KeyboardCheck(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, KeyboardTest(IO_KeyDown, ZqGI32(args, 0)));
}

void F_KeyboardCheckPressed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, KeyboardTest(IO_KeyPressed, ZqGI32(args, 0)));
}

void F_KeyboardCheckReleased(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, KeyboardTest(IO_KeyReleased, ZqGI32(args, 0)));
}

template <ButtonState State>
void F_MouseCheck(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, MouseButtonTest(State, ZqGI32(args, 0), 0));
}

// The live keyboard, not the frame's: key 1 is any key from 8 up (the mouse buttons below are
// left out), any other code that key or button.
void F_KeyboardCheckDirect(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int key = ZqGI32(args, 0);
    uint8_t down[PLATFORM_KEY_COUNT];
    Platform_KeysDownNow(down);
    bool held = false;
    if (key == 1) {
        for (int k = 8; k < PLATFORM_KEY_COUNT - 1 && !held; ++k)
            held = down[k] != 0;
    } else {
        held = key >= 0 && key < PLATFORM_KEY_COUNT && down[key] != 0;
    }
    RValue_SetReal(&result, held ? 1 : 0);
}

void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Platform_SendKey(ZqGI32(args, 0), true);
}

void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Platform_SendKey(ZqGI32(args, 0), false);
}

// On while the lock is on and the key is not held.
bool NumLockOn()
{
    return Platform_NumLockOn() && !Platform_KeyPhysicallyDown(PLATFORM_VK_NUMLOCK);
}

void F_KeyboardGetNumlock(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, NumLockOn() ? 1 : 0);
}

void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (NumLockOn() == ZqGB(args, 0))
        return;
    Platform_SendKey(PLATFORM_VK_NUMLOCK, true);
    Platform_SendKey(PLATFORM_VK_NUMLOCK, false);
}

// Input the system has already queued is pumped first, so that the clear reaches it too.
void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int key = ZqGI32(args, 0);
    ProcessMessages();
    IO_ClearKey(key);
}

void F_MouseClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int button = ZqGI32(args, 0);
    ProcessMessages();
    if (button == -1) {
        for (int b = 1; b <= kButtonCount; ++b)
            IO_ClearMouseButton(b, 0);
    } else {
        IO_ClearMouseButton(button, 0);
    }
}

void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    ProcessMessages();
    ClearInput();
}

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IO_SetKeyMap(ZqGI32(args, 0), ZqGI32(args, 1));
}

void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, IO_GetKeyMap(ZqGI32(args, 0)));
}

void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*)
{
    IO_ResetKeyMap();
}

void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, IO_WheelUp(0) ? 1 : 0);
}

void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, IO_WheelDown(0) ? 1 : 0);
}

// Registered without arguments, yet a game may pass its flag: it is read and has no effect.
void F_DeviceMouseDbclickEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0)
        ZqGB(args, 0);
}

void F_BrowserInputCapture(RValue&, CInstance*, CInstance*, int, RValue*) {}

// No on-screen keyboard on this platform: asking for one, or about it, does nothing.
void F_KeyboardVirtual(RValue&, CInstance*, CInstance*, int, RValue*) {}

constexpr BuiltinRoutine kInputQueryRoutines[] = {
    {"keyboard_get_numlock", F_KeyboardGetNumlock},
    {"keyboard_set_numlock", F_KeyboardSetNumlock},
    {"keyboard_key_press", F_KeyboardKeyPress},
    {"keyboard_key_release", F_KeyboardKeyRelease},
    {"keyboard_set_map", F_KeyboardSetMap},
    {"keyboard_get_map", F_KeyboardGetMap},
    {"keyboard_unset_map", F_KeyboardUnsetMap},
    {"keyboard_check", F_KeyboardCheck, kInPlace},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, kInPlace},
    {"keyboard_check_released", F_KeyboardCheckReleased, kInPlace},
    {"keyboard_check_direct", F_KeyboardCheckDirect},
    {"mouse_check_button", F_MouseCheck<ButtonState::Held>},
    {"mouse_check_button_pressed", F_MouseCheck<ButtonState::Pressed>},
    {"mouse_check_button_released", F_MouseCheck<ButtonState::Released>},
    {"mouse_wheel_up", F_MouseWheelUp},
    {"mouse_wheel_down", F_MouseWheelDown},
    {"keyboard_clear", F_KeyboardClear},
    {"mouse_clear", F_MouseClear},
    {"io_clear", F_IoClear},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable},
    {"browser_input_capture", F_BrowserInputCapture},
    {"keyboard_virtual_show", F_KeyboardVirtual},
    {"keyboard_virtual_hide", F_KeyboardVirtual},
    {"keyboard_virtual_status", F_KeyboardVirtual},
    {"keyboard_virtual_height", F_KeyboardVirtual},
};

} // namespace

BuiltinRoutines InputQueryRoutines()
{
    return kInputQueryRoutines;
}

int MouseButtonTest(ButtonState state, int button, int device)
{
    if (button == 0 || button == -1) {
        bool any = false;
        for (int b = 1; b <= kButtonCount && !any; ++b)
            any = ButtonIn(state, b, device);
        return (button == -1) == any ? 1 : 0;
    }
    return button >= 1 && button <= kButtonCount && ButtonIn(state, button, device) ? 1 : 0;
}
