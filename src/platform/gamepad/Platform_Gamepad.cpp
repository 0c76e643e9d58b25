/*
 * Reads SDL joysticks in two ways: as four user slots whose raw inputs pass through per-pad
 * bindings into one fixed state, and as raw devices kept in a map by SDL instance id. The slots
 * look after themselves: every XInput call goes through User, which drops and seats pads before it
 * looks at the slot. Raw devices are opened by DirectInput_CreateDevice and stay open until they
 * are released or everything is closed. The slots and the map are shared by these functions
 * without a lock.
 */
#include "platform/gamepad/Platform_Gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

// Asked once, when a pad is seated. A pad already in a slot keeps its bindings if this pointer is
// set later.
bool (*g_pXInputBindings)(const uint8_t guid[PAD_GUID_BYTES], PadBinding bindings[PAD_CONTROL_COUNT]) = nullptr;

namespace {

// A slot owns one open of its joystick. A null joystick marks the slot as free, and its id is then
// -1.
struct XInputUser
{
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
    PadBinding bindings[PAD_CONTROL_COUNT];
};

XInputUser s_users[XINPUT_USER_COUNT];
// Holds only opened joysticks. SDL counts opens, so a pad may be open here and in a user slot at
// once, and each side closes its own.
std::map<int32_t, SDL_Joystick*> s_directInputDevices;

bool Started()
{
    return SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
}

// Products that only ever speak XInput, whatever SDL's table says of them.
bool KnownXInputProduct(uint16_t vendor, uint16_t product)
{
    return (vendor == 0x28DE && product == 0x11FF) || (vendor == 0x045E && product == 0x02A1) ||
           (vendor == 0x045E && product == 0x028E);
}

// Works from the device index, so a pad can be sorted before it is opened.
bool IsXInputDevice(int deviceIndex)
{
    const SDL_GameControllerType type = SDL_GameControllerTypeForIndex(deviceIndex);
    if (type == SDL_CONTROLLER_TYPE_XBOX360 || type == SDL_CONTROLLER_TYPE_XBOXONE)
        return true;
    return KnownXInputProduct(SDL_JoystickGetDeviceVendor(deviceIndex), SDL_JoystickGetDeviceProduct(deviceIndex));
}

void PadGuid(SDL_JoystickGUID guid, uint8_t out[PAD_GUID_BYTES])
{
    std::memcpy(out, guid.data, PAD_GUID_BYTES);
    out[2] = out[3] = 0;
}

// Device indices shift as pads come and go while an instance id stays with its pad, so the index
// is looked up just before opening.
int DeviceIndexOf(SDL_JoystickID id)
{
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return i;
    return -1;
}

// How Linux's Xbox driver lays a pad out: buttons a, b, x, y, the shoulders, back, start, guide
// and the sticks; axes left x and y, left trigger, right x and y, right trigger; the d-pad on hat 0.
void XboxDriverBindings(PadBinding bindings[PAD_CONTROL_COUNT])
{
    const auto set = [bindings](int control, int32_t kind, int32_t index, int32_t mask = -1) {
        bindings[control] = PadBinding{kind, index, mask, 0};
    };
    const int buttons[] = {PAD_A, PAD_B, PAD_X, PAD_Y, PAD_LEFTSHOULDER, PAD_RIGHTSHOULDER,
                           PAD_BACK, PAD_START, PAD_GUIDE, PAD_LEFTSTICK, PAD_RIGHTSTICK};
    // The place in the list is the raw button index: PAD_X stands third and reads raw button 2.
    // The bound must match the list's length.
    for (int i = 0; i < 11; ++i)
        set(buttons[i], PAD_BIND_BUTTON, i);
    const int axes[] = {PAD_LEFTX, PAD_LEFTY, PAD_LEFTTRIGGER, PAD_RIGHTX, PAD_RIGHTY, PAD_RIGHTTRIGGER};
    // Here too the place is the raw index: PAD_RIGHTX reads axis 3, because the left trigger takes
    // axis 2.
    for (int i = 0; i < 6; ++i)
        set(axes[i], PAD_BIND_AXIS, i);
    set(PAD_DPUP, PAD_BIND_HAT, 0, SDL_HAT_UP);
    set(PAD_DPDOWN, PAD_BIND_HAT, 0, SDL_HAT_DOWN);
    set(PAD_DPLEFT, PAD_BIND_HAT, 0, SDL_HAT_LEFT);
    set(PAD_DPRIGHT, PAD_BIND_HAT, 0, SDL_HAT_RIGHT);
}

// A raw source outside the joystick's counts reads as released or at rest.
int AxisValue(SDL_Joystick* joystick, int32_t index)
{
    return index >= 0 && index < SDL_JoystickNumAxes(joystick) ? SDL_JoystickGetAxis(joystick, index) : 0;
}

bool SourcePressed(SDL_Joystick* joystick, const PadBinding& binding)
{
    switch (binding.kind) {
    case PAD_BIND_BUTTON:
        return binding.index >= 0 && binding.index < SDL_JoystickNumButtons(joystick) &&
               SDL_JoystickGetButton(joystick, binding.index) != 0;
    case PAD_BIND_AXIS:
        // The threshold is 32767 / 2 = 16383, so an axis counts as pressed from 16384 up.
        return AxisValue(joystick, binding.index) > SDL_JOYSTICK_AXIS_MAX / 2;
    case PAD_BIND_HAT:
        // One shared bit is enough, so a diagonal presses two directions: up and right together
        // read 3, which meets both mask 1 and mask 2.
        return binding.index >= 0 && binding.index < SDL_JoystickNumHats(joystick) &&
               (SDL_JoystickGetHat(joystick, binding.index) & binding.mask) != 0;
    default:
        return false;
    }
}

uint8_t TriggerValue(SDL_Joystick* joystick, const PadBinding& binding)
{
    // Spreads the axis's whole range over a byte: -32768 gives 0, 0 gives 127 and 32767 gives 255.
    if (binding.kind == PAD_BIND_AXIS)
        return static_cast<uint8_t>((AxisValue(joystick, binding.index) + 32768) * 255 / 65535);
    return SourcePressed(joystick, binding) ? 255 : 0;
}

// XInput's thumbs point up where SDL's axes point down.
int16_t ThumbValue(SDL_Joystick* joystick, const PadBinding& binding, bool vertical)
{
    if (binding.kind != PAD_BIND_AXIS)
        return SourcePressed(joystick, binding) ? 32767 : 0;
    // Cutting -32768 to -32767 keeps the negated value within int16_t, which cannot hold 32768.
    const int value = std::clamp(AxisValue(joystick, binding.index), -32767, 32767);
    return static_cast<int16_t>(vertical ? -value : value);
}

void CloseUser(XInputUser& user)
{
    if (user.joystick != nullptr)
        SDL_JoystickClose(user.joystick);
    // Puts back the default id and bindings, so the next pad in this slot inherits nothing.
    user = XInputUser{};
}

// Drops pads that were detached and seats newly attached ones in the first free slots.
void RefreshUsers()
{
    // Detached pads go first, so that a slot freed here can be filled in the same pass. Pads that
    // remain are not moved and keep their user number.
    for (XInputUser& user : s_users)
        if (user.joystick != nullptr && !SDL_JoystickGetAttached(user.joystick))
            CloseUser(user);
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!IsXInputDevice(i))
            continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // A device that vanished during the scan has id -1, which matches any free slot and so is
        // skipped here as well.
        if (std::any_of(std::begin(s_users), std::end(s_users), [id](const XInputUser& u) { return u.id == id; }))
            continue;
        XInputUser* free = std::find_if(std::begin(s_users), std::end(s_users),
                                        [](const XInputUser& u) { return u.joystick == nullptr; });
        // With all slots taken, further pads wait. The scan runs again on the next call and seats
        // them once a slot is free.
        if (free == std::end(s_users))
            return;
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        // The slot has not been written yet, so it stays free for the next device.
        if (joystick == nullptr)
            continue;
        free->joystick = joystick;
        free->id = id;
        XboxDriverBindings(free->bindings);
        uint8_t guid[PAD_GUID_BYTES];
        PadGuid(SDL_JoystickGetDeviceGUID(i), guid);
        // The lookup fills a separate array, so one that returns false cannot leave the default
        // layout half overwritten.
        PadBinding mapped[PAD_CONTROL_COUNT];
        if (g_pXInputBindings != nullptr && g_pXInputBindings(guid, mapped))
            std::copy(std::begin(mapped), std::end(mapped), free->bindings);
    }
}

// Gives a pointer into s_users, or null for a bad index, an empty slot or a subsystem that is not
// running. A later call may empty the slot, so the pointer is not for keeping.
XInputUser* User(int user)
{
    if (!Started() || user < 0 || user >= XINPUT_USER_COUNT)
        return nullptr;
    RefreshUsers();
    return s_users[user].joystick != nullptr ? &s_users[user] : nullptr;
}

} // namespace

bool PlatformGamepad_Start()
{
    // SDL counts subsystem starts, so a repeated call must not add another.
    return Started() || SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

void PlatformGamepad_Update()
{
    if (Started())
        SDL_JoystickUpdate();
}

// Leaves the subsystem running, so a later XInput call seats the attached pads again.
void PlatformGamepad_CloseAll()
{
    for (XInputUser& user : s_users)
        CloseUser(user);
    for (auto& [instance, joystick] : s_directInputDevices)
        SDL_JoystickClose(joystick);
    s_directInputDevices.clear();
}

bool XInputGetState(int user, XInputGamepadState* state)
{
    const XInputUser* pad = User(user);
    if (pad == nullptr)
        return false;
    SDL_Joystick* j = pad->joystick;
    const PadBinding* b = pad->bindings;
    // PAD_GUIDE is left out because the button word has no bit for it.
    static constexpr std::pair<int, uint16_t> kButtonBits[] = {
        {PAD_DPUP, XINPUT_GAMEPAD_DPAD_UP}, {PAD_DPDOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {PAD_DPLEFT, XINPUT_GAMEPAD_DPAD_LEFT}, {PAD_DPRIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
        {PAD_START, XINPUT_GAMEPAD_START}, {PAD_BACK, XINPUT_GAMEPAD_BACK},
        {PAD_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB}, {PAD_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {PAD_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER}, {PAD_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {PAD_A, XINPUT_GAMEPAD_A}, {PAD_B, XINPUT_GAMEPAD_B}, {PAD_X, XINPUT_GAMEPAD_X}, {PAD_Y, XINPUT_GAMEPAD_Y},
    };
    // Built apart and copied at the end. On false the caller's state is untouched.
    XInputGamepadState s;
    for (const auto& [control, bit] : kButtonBits)
        if (SourcePressed(j, b[control]))
            s.buttons |= bit;
    s.leftTrigger = TriggerValue(j, b[PAD_LEFTTRIGGER]);
    s.rightTrigger = TriggerValue(j, b[PAD_RIGHTTRIGGER]);
    s.thumbLX = ThumbValue(j, b[PAD_LEFTX], false);
    s.thumbLY = ThumbValue(j, b[PAD_LEFTY], true);
    s.thumbRX = ThumbValue(j, b[PAD_RIGHTX], false);
    s.thumbRY = ThumbValue(j, b[PAD_RIGHTY], true);
    *state = s;
    return true;
}

bool XInputGetCapabilities(int user, int* subtype)
{
    if (User(user) == nullptr)
        return false;
    *subtype = XINPUT_DEVSUBTYPE_GAMEPAD;
    return true;
}

void XInputSetState(int user, uint16_t leftMotor, uint16_t rightMotor)
{
    // An empty slot is ignored. The duration of 0 sets no expiry, so the caller must send zero
    // speeds to stop the motors.
    if (const XInputUser* pad = User(user))
        SDL_JoystickRumble(pad->joystick, leftMotor, rightMotor, 0);
}

// Lists XInput pads too, only flagged, so leaving them out is up to the caller.
std::vector<DirectInputInstance> DirectInput_EnumDevices()
{
    std::vector<DirectInputInstance> devices;
    if (!Started())
        return devices;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        DirectInputInstance device;
        device.instance = SDL_JoystickGetDeviceInstanceID(i);
        if (device.instance < 0)
            continue;
        PadGuid(SDL_JoystickGetDeviceGUID(i), device.product);
        const char* name = SDL_JoystickNameForIndex(i);
        device.instanceName = device.productName = name != nullptr ? name : "";
        device.xinput = IsXInputDevice(i);
        devices.push_back(std::move(device));
    }
    return devices;
}

// Calling this again for an open device reuses the joystick and just reads its counts anew.
bool DirectInput_CreateDevice(int32_t instance, DirectInputCaps* caps)
{
    if (!Started())
        return false;
    // The lookup inserts a null entry when there is none. A failed open must erase it, or
    // DirectInput_Poll would find an entry without a joystick.
    SDL_Joystick*& joystick = s_directInputDevices[instance];
    if (joystick == nullptr) {
        const int index = DeviceIndexOf(instance);
        joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (joystick == nullptr) {
            s_directInputDevices.erase(instance);
            return false;
        }
    }
    caps->axes = std::clamp(SDL_JoystickNumAxes(joystick), 0, DINPUT_MAX_AXES);
    caps->buttons = std::clamp(SDL_JoystickNumButtons(joystick), 0, DINPUT_MAX_BUTTONS);
    caps->hats = std::clamp(SDL_JoystickNumHats(joystick), 0, DINPUT_MAX_HATS);
    return true;
}

bool DirectInput_Poll(int32_t instance, DirectInputState* state)
{
    const auto found = s_directInputDevices.find(instance);
    // A detached device keeps its entry until DirectInput_ReleaseDevice is called.
    if (found == s_directInputDevices.end() || !SDL_JoystickGetAttached(found->second))
        return false;
    SDL_Joystick* joystick = found->second;
    DirectInputState s;
    const int axes = std::min(SDL_JoystickNumAxes(joystick), DINPUT_MAX_AXES);
    // -32768 / 32767 falls just below -1, hence the clamp. Axes the pad lacks stay 0.
    for (int i = 0; i < axes; ++i)
        s.axes[i] = std::clamp(static_cast<float>(SDL_JoystickGetAxis(joystick, i)) / 32767.0f, -1.0f, 1.0f);
    const int hats = std::min(SDL_JoystickNumHats(joystick), DINPUT_MAX_HATS);
    for (int i = 0; i < hats; ++i)
        s.hats[i] = SDL_JoystickGetHat(joystick, i);
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), DINPUT_MAX_BUTTONS);
    for (int i = 0; i < buttons; ++i)
        s.buttons[i] = SDL_JoystickGetButton(joystick, i) != 0 ? 1 : 0;
    *state = s;
    return true;
}

void DirectInput_ReleaseDevice(int32_t instance)
{
    // An unknown or already released id does nothing.
    const auto found = s_directInputDevices.find(instance);
    if (found == s_directInputDevices.end())
        return;
    SDL_JoystickClose(found->second);
    s_directInputDevices.erase(found);
}
