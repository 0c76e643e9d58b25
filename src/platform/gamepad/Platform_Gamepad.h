#pragma once
// Gamepads over SDL's joystick subsystem, in the two shapes the runner's gamepad code was written
// for: XInput (Xbox pads in four user slots, each read as one fixed gamepad state) and DirectInput
// (every other game controller, read raw). Only SDL's joysticks are used; SDL's game-controller
// objects and mapping data are not: the mappings are the engine's own.
//
// A pad's GUID is SDL's joystick GUID with bytes 2 and 3 set to 0: SDL keeps a checksum of the
// device name there, which mapping lines carry as 0000.
#include <cstdint>
#include <string>
#include <vector>

// Starts SDL's joystick subsystem once; false when it cannot start (then no pad is ever seen).
bool PlatformGamepad_Start();
// Reads every opened joystick's state afresh; once per frame, before the pads are read.
void PlatformGamepad_Update();
// Closes every joystick the layer opened.
void PlatformGamepad_CloseAll();

// One binding of a standard control to a raw input, as a mapping line gives it.
enum : int32_t
{
    PAD_BIND_NONE = 0,
    PAD_BIND_AXIS = 1,
    PAD_BIND_BUTTON = 2,
    PAD_BIND_HAT = 3,
};
struct PadBinding
{
    int32_t kind = PAD_BIND_NONE;
    int32_t index = -1;
    int32_t mask = -1;
    int32_t flags = 0; // 1 "+", 2 "-", 4 "~"
};

// The standard controls, in the order of a mapping's bindings.
enum PadControl : int
{
    PAD_A, PAD_B, PAD_X, PAD_Y, PAD_LEFTSHOULDER, PAD_RIGHTSHOULDER, PAD_LEFTTRIGGER, PAD_RIGHTTRIGGER,
    PAD_GUIDE, PAD_START, PAD_LEFTSTICK, PAD_RIGHTSTICK, PAD_DPUP, PAD_DPDOWN, PAD_DPLEFT, PAD_DPRIGHT,
    PAD_LEFTX, PAD_LEFTY, PAD_RIGHTX, PAD_RIGHTY, PAD_BACK,
    PAD_CONTROL_COUNT
};

constexpr int PAD_GUID_BYTES = 16;

// ---- XInput: joysticks SDL types as Xbox 360 or Xbox One pads, and three known XInput products.

constexpr int XINPUT_USER_COUNT = 4;
constexpr int XINPUT_DEVSUBTYPE_GAMEPAD = 1;

// Bits of the button word.
enum : uint16_t
{
    XINPUT_GAMEPAD_DPAD_UP = 0x0001,
    XINPUT_GAMEPAD_DPAD_DOWN = 0x0002,
    XINPUT_GAMEPAD_DPAD_LEFT = 0x0004,
    XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008,
    XINPUT_GAMEPAD_START = 0x0010,
    XINPUT_GAMEPAD_BACK = 0x0020,
    XINPUT_GAMEPAD_LEFT_THUMB = 0x0040,
    XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080,
    XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100,
    XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200,
    XINPUT_GAMEPAD_A = 0x1000,
    XINPUT_GAMEPAD_B = 0x2000,
    XINPUT_GAMEPAD_X = 0x4000,
    XINPUT_GAMEPAD_Y = 0x8000,
};

// Triggers 0 to 255; thumbs -32767 to 32767 with y up.
struct XInputGamepadState
{
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};

// Where the layer finds the bindings an Xbox pad is read through: the engine's mapping for the
// pad's GUID, filled by the engine. Without one (or without a line for the GUID) the layer reads
// the pad as Linux's Xbox driver lays it out.
extern bool (*g_pXInputBindings)(const uint8_t guid[PAD_GUID_BYTES], PadBinding bindings[PAD_CONTROL_COUNT]);

// False when no pad is in the user slot. A newly attached pad takes the first free slot.
bool XInputGetState(int user, XInputGamepadState* state);
bool XInputGetCapabilities(int user, int* subtype);
// Motor speeds 0 to 65535, held until set again.
void XInputSetState(int user, uint16_t leftMotor, uint16_t rightMotor);

// ---- DirectInput: every joystick that is not an XInput pad.

constexpr int DINPUT_MAX_AXES = 8; // X, Y, Z, Rx, Ry, Rz and two sliders
constexpr int DINPUT_MAX_HATS = 4;
constexpr int DINPUT_MAX_BUTTONS = 128;

struct DirectInputInstance
{
    int32_t instance = -1;                 // SDL's joystick instance id
    uint8_t product[PAD_GUID_BYTES] = {};  // the pad's GUID
    std::string instanceName;
    std::string productName;
    bool xinput = false;                   // an XInput pad: the DirectInput side leaves it out
};

struct DirectInputCaps
{
    int axes = 0;
    int buttons = 0;
    int hats = 0;
};

// Axes -1 to 1; hats as direction bits (1 up, 2 right, 4 down, 8 left); buttons 0 or 1.
struct DirectInputState
{
    float axes[DINPUT_MAX_AXES] = {};
    int32_t hats[DINPUT_MAX_HATS] = {};
    uint8_t buttons[DINPUT_MAX_BUTTONS] = {};
};

// The attached game controllers, in SDL's device order.
std::vector<DirectInputInstance> DirectInput_EnumDevices();
// Opens the controller and reads its counts (at most the state's); false when it cannot be opened.
bool DirectInput_CreateDevice(int32_t instance, DirectInputCaps* caps);
// False when the controller no longer answers (it was detached).
bool DirectInput_Poll(int32_t instance, DirectInputState* state);
void DirectInput_ReleaseDevice(int32_t instance);
