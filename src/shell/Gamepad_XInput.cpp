// XInput pads: slots 0 to 3 of the gamepad table, read as one fixed layout of 16 buttons (the
// button word's bits, the triggers in 10 and 11) and 4 axes.
#include "shell/Gamepad_Input.h"

#include "core/CommandLine_Switches.h"
#include "game/Game_Header.h"
#include "platform/gamepad/Platform_Gamepad.h"
#include "platform/window/Main_Window.h"
#include "shell/Gamepad_Device.h"
#include "shell/Gamepad_Mapping.h"

#include <algorithm>
#include <iterator>

bool g_XInputLoaded = false;

namespace {

constexpr uint64_t kGamepadFeature = 0x4;
constexpr int kXInputButtons = 16;
constexpr int kXInputAxes = 4;

// Guards both detection and polling. The size test matters because both loops index g_Gamepads by
// user number without a further check, and the table is long enough only once XInput_Init has
// sized it.
bool GamepadFeatureOn()
{
    return g_XInputLoaded && (g_GameHeader.gameFlags & kGamepadFeature) != 0 &&
           g_Gamepads.size() >= XINPUT_USER_COUNT;
}

const char* SubtypeDescription(int subtype)
{
    switch (subtype) {
    case 1: return "XInput STANDARD GAMEPAD";
    case 2: return "XInput WHEEL";
    case 3: return "XInput ARCADE STICK";
    case 4: return "XInput FLIGHT STICK";
    case 5: return "XInput DANCE PAD";
    case 6:
    case 7:
    case 11: return "XInput GUITAR";
    case 8: return "XInput DRUM KIT";
    case 19: return "XInput ARCADE PAD";
    default: return "XInput device";
    }
}

// A pad that does not answer loses its description and reads nothing.
void Lost(GamepadDevice* pad)
{
    pad->m_description.clear();
    GamepadSetConnected(pad, false);
}

// An Xbox pad with a line of its own in the database is read through that line.
bool MappedBindings(const uint8_t guid[PAD_GUID_BYTES], PadBinding bindings[PAD_CONTROL_COUNT])
{
    const GamepadMapping* mapping = Gamepad_FindMapping(guid);
    if (mapping == nullptr)
        return false;
    std::copy(std::begin(mapping->bindings), std::end(mapping->bindings), bindings);
    return true;
}

// The comma expression installs MappedBindings in g_pXInputBindings during static initialization
// and then yields true; the constant exists only to make that assignment run.
const bool s_BindingsInstalled = (g_pXInputBindings = MappedBindings, true);

} // namespace

void LoadXInput()
{
    g_XInputLoaded = PlatformGamepad_Start();
}

void XInput_Init(int directInputSlots)
{
    // The table is sized before any slot is written. The XInput slots come first and the
    // DirectInput ones follow, so 8 DirectInput slots give a table of 12.
    SetGamepadCount(directInputSlots + XINPUT_USER_COUNT);
    for (int pad = 0; pad < XINPUT_USER_COUNT; ++pad) {
        delete g_Gamepads[pad];
        g_Gamepads[pad] = new GamepadDevice(kXInputButtons, kXInputAxes, 0);
    }
    if (!g_NoDirectInput)
        DirectInput_PlacePool();
    XInput_Detect();
}

void XInput_Detect()
{
    if (!GamepadFeatureOn())
        return;
    XInputGamepadState state;
    for (int user = 0; user < XINPUT_USER_COUNT; ++user) {
        GamepadDevice* pad = g_Gamepads[user];
        if (!XInputGetState(user, &state)) {
            Lost(pad);
            continue;
        }
        // A pad already marked connected is left alone, so re-enumeration neither announces it
        // again nor changes its description.
        if (pad->m_connected)
            continue;
        GamepadSetConnected(pad, true);
        int subtype = 0;
        if (XInputGetCapabilities(user, &subtype))
            pad->m_description = SubtypeDescription(subtype);
    }
}

void XInput_PollPads()
{
    // While the window is inactive the stored values stay as they were, no vibration is sent and a
    // pad that goes away is not noticed here.
    if (!GamepadFeatureOn() || !MainWindow_IsActive())
        return;
    XInputGamepadState state;
    for (int user = 0; user < XINPUT_USER_COUNT; ++user) {
        GamepadDevice* pad = g_Gamepads[user];
        if (!pad->m_connected)
            continue;
        if (!XInputGetState(user, &state)) {
            Lost(pad);
            continue;
        }
        float buttons[kXInputButtons];
        for (int i = 0; i < kXInputButtons; ++i)
            buttons[i] = (state.buttons >> i) & 1 ? 1.0f : 0.0f;
        // The triggers overwrite whatever bits 10 and 11 put there. Dividing by 256 keeps a full
        // pull of 255 just under 1, at about 0.996.
        buttons[10] = static_cast<float>(state.leftTrigger) / 256.0f;
        buttons[11] = static_cast<float>(state.rightTrigger) / 256.0f;
        // Dividing by 32768 maps the signed 16-bit range to -1 up to just under 1: -32768 gives
        // -1.0 and 16384 gives 0.5.
        const float axes[kXInputAxes] = {state.thumbLX / 32768.0f, state.thumbLY / 32768.0f,
                                         state.thumbRX / 32768.0f, state.thumbRY / 32768.0f};
        pad->Store(buttons, axes, nullptr);
        // Vibration is sent again on every poll, scaled from 0..1 to the 16-bit motor range; 0.5
        // becomes 32767.
        XInputSetState(user, static_cast<uint16_t>(pad->m_vibrationLeft * 65535.0f),
                       static_cast<uint16_t>(pad->m_vibrationRight * 65535.0f));
    }
}
