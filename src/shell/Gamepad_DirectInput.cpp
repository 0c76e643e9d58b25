// DirectInput pads: every other game controller. Eight devices are made in advance; a controller
// takes the device on top of a free stack when it is found and gives it back when it goes, so a
// controller plugged in after another that left takes that one's slot again.
#include "shell/Gamepad_Input.h"

#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "platform/gamepad/Platform_Gamepad.h"
#include "shell/Gamepad_Device.h"
#include "shell/Gamepad_Mapping.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kPoolSize = 8;
constexpr int kPoolButtons = 128;
constexpr int kPoolAxes = 40;

struct DirectInputPad
{
    DirectInputInstance instance;
    DirectInputCaps caps;
    GamepadDevice* device = nullptr;
};

std::vector<GamepadDevice*> s_pool;      // in slot order
std::vector<GamepadDevice*> s_free;      // the top is the back
std::vector<DirectInputPad> s_pads;      // the reverse of the enumeration order
bool s_started = false;

// A controller whose set-up fails is left out.
bool SetUp(DirectInputPad* pad)
{
    return DirectInput_CreateDevice(pad->instance.instance, &pad->caps);
}

// The list of attached controllers, newest enumeration first, without XInput pads.
std::vector<DirectInputPad> Enumerate()
{
    std::vector<DirectInputPad> pads;
    for (DirectInputInstance& instance : DirectInput_EnumDevices())
        if (!instance.xinput)
            pads.insert(pads.begin(), DirectInputPad{std::move(instance), {}, nullptr});
    return pads;
}

// Takes the device on top of the free stack; false when every device is taken.
bool GiveDevice(DirectInputPad* pad)
{
    if (s_free.empty())
        return false;
    pad->device = s_free.back();
    s_free.pop_back();
    pad->device->SetGuid(pad->instance.product);
    pad->device->m_description =
        pad->device->m_mapping != nullptr ? pad->device->m_mapping->name : pad->instance.productName;
    return true;
}

void Forget(DirectInputPad* pad)
{
    if (pad->device != nullptr) {
        pad->device->m_description.clear();
        GamepadSetConnected(pad->device, false);
        s_free.push_back(pad->device);
        pad->device = nullptr;
    }
    DirectInput_ReleaseDevice(pad->instance.instance);
}

void Poll(DirectInputPad* pad)
{
    GamepadDevice* device = pad->device;
    DirectInputState state;
    if (!DirectInput_Poll(pad->instance.instance, &state)) {
        // SDL gives no code for a detached controller.
        device->ClearState();
        GamepadSetConnected(device, false);
        g_pErrorConsole->Printf("Lost device -> %s - %08x\n", pad->instance.instanceName.c_str(), 0u);
        return;
    }
    float buttons[DINPUT_MAX_BUTTONS];
    for (int i = 0; i < pad->caps.buttons; ++i)
        buttons[i] = state.buttons[i] != 0 ? 1.0f : 0.0f;
    if (device->m_mapping != nullptr) {
        Gamepad_ApplyMapping(device, buttons, pad->caps.buttons, state.axes, pad->caps.axes, state.hats,
                             pad->caps.hats);
    } else {
        device->Resize(pad->caps.buttons, pad->caps.axes, pad->caps.hats);
        device->Store(buttons, state.axes, state.hats);
    }
    GamepadSetConnected(device, true);
}

} // namespace

void DirectInput_MakePool()
{
    if (!s_pool.empty())
        return;
    for (int i = 0; i < kPoolSize; ++i)
        s_pool.push_back(new GamepadDevice(kPoolButtons, kPoolAxes, 0));
    s_free.assign(s_pool.rbegin(), s_pool.rend());
}

void DirectInput_Init()
{
    if (g_NoDirectInput) {
        XInput_Init(0);
        return;
    }
    s_started = PlatformGamepad_Start();
    if (s_started) {
        s_pads.clear();
        for (DirectInputPad& pad : Enumerate())
            if (SetUp(&pad))
                s_pads.push_back(std::move(pad));
    }
    XInput_Init(kPoolSize);
}

void DirectInput_PlacePool()
{
    for (DirectInputPad& pad : s_pads)
        GiveDevice(&pad);
    for (size_t i = 0; i < s_pool.size() && XINPUT_USER_COUNT + i < g_Gamepads.size(); ++i)
        g_Gamepads[XINPUT_USER_COUNT + i] = s_pool[i];
}

void DirectInput_Enumerate()
{
    if (!s_started)
        return;
    std::vector<DirectInputPad> found = Enumerate();
    std::vector<DirectInputPad> kept;
    for (DirectInputPad& pad : found) {
        const auto known = std::find_if(s_pads.begin(), s_pads.end(), [&pad](const DirectInputPad& p) {
            return p.instance.instance == pad.instance.instance;
        });
        if (known != s_pads.end()) {
            kept.push_back(std::move(*known));
            s_pads.erase(known);
        } else if (SetUp(&pad)) {
            if (GiveDevice(&pad))
                kept.push_back(std::move(pad));
            else
                DirectInput_ReleaseDevice(pad.instance.instance);
        }
    }
    for (DirectInputPad& gone : s_pads)
        Forget(&gone);
    s_pads = std::move(kept);
}

void DirectInput_PollPads()
{
    if (!s_started)
        return;
    for (DirectInputPad& pad : s_pads)
        if (pad.device != nullptr)
            Poll(&pad);
}

void DirectInput_Release()
{
    for (DirectInputPad& pad : s_pads)
        DirectInput_ReleaseDevice(pad.instance.instance);
    s_pads.clear();
    for (GamepadDevice* device : s_pool) {
        std::replace(g_Gamepads.begin(), g_Gamepads.end(), device, static_cast<GamepadDevice*>(nullptr));
        delete device;
    }
    s_pool.clear();
    s_free.clear();
    s_started = false;
}
