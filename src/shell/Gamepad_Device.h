#pragma once
// A gamepad as scripts see it, and the table of them indexed by the pad number scripts use:
// slots 0 to 3 are the XInput pads, 4 to 11 the DirectInput pads (none with "-nodirectinput").
//
// Index encoding of a read: a button read of n reads button n, of n + 0x1000 axis n as a half axis
// (the positive half, or the negative one with 0x2000 added); an axis read of n reads axis n,
// negated with 0x8000 added, and of n + 0x1000 button n as an axis value.
#include <cstdint>
#include <string>
#include <vector>

struct GamepadMapping;

constexpr int32_t GAMEPAD_HALF_AXIS = 0x1000;
constexpr int32_t GAMEPAD_NEGATIVE_HALF = 0x2000;
constexpr int32_t GAMEPAD_AXIS_NEGATED = 0x8000;

class GamepadDevice
{
public:
    GamepadDevice(int buttons, int axes, int hats);
    ~GamepadDevice();
    GamepadDevice(const GamepadDevice&) = delete;
    GamepadDevice& operator=(const GamepadDevice&) = delete;

    // The counts scripts see: 0 while the pad is not connected.
    int ButtonCount() const;
    int AxisCount() const;
    int HatCount() const;
    // The hat entries the arrays hold, connected or not.
    int HatCapacity() const { return static_cast<int>(m_hats.size()); }

    float GetAxisValue(int32_t index) const;
    float GetButtonValue(int32_t index) const;
    bool ButtonDown(int32_t index) const;
    bool ButtonPressed(int32_t index) const;
    bool ButtonReleased(int32_t index) const;
    int32_t HatValue(int hat) const;

    // Both clamped to 0..1.
    void SetVibration(float left, float right);
    // Replaces the mapping; one the list does not hold belongs to the device and is deleted.
    void SetMapping(GamepadMapping* mapping);
    void ClearMapping() { SetMapping(nullptr); }
    // Sets the GUID text and takes the mapping the list has for it (none when there is none).
    void SetGuid(const uint8_t* guid);

    void Resize(int buttons, int axes, int hats);
    // The current arrays become the previous ones, then take the new values; null hats leave the
    // hat arrays as they are.
    void Store(const float* buttons, const float* axes, const int32_t* hats);
    // Every button, axis and hat back to 0.
    void ClearState();

    bool m_connected = false;
    std::vector<float> m_buttons, m_prevButtons;
    std::vector<float> m_axes, m_prevAxes;
    std::vector<int32_t> m_hats, m_prevHats;
    GamepadMapping* m_mapping = nullptr;
    std::string m_guid; // empty: none
    float m_threshold = 0.5f;
    float m_deadzone = 0.0f;
    float m_vibrationLeft = 0.0f;
    float m_vibrationRight = 0.0f;
    std::string m_description;

private:
    bool Held(float value) const { return value >= m_threshold; }
    // The button value at index in the given arrays; false when the index reads nothing.
    bool Sample(int32_t index, const std::vector<float>& buttons, const std::vector<float>& axes, float* value) const;
};

// The device table.
extern std::vector<GamepadDevice*> g_Gamepads;
// The device of a pad number, or null when the number is outside the table.
GamepadDevice* Gamepad_Get(int pad);
// Resizes the table (printing "Attempting to set gamepadcount to %d"); new slots are empty.
void SetGamepadCount(int count);
// Posts "gamepad discovered" or "gamepad lost" with the device's slot ("pad_index", -1 when it
// has none) as a System event.
void GamepadPostConnection(const GamepadDevice* device, bool connected);
// Marks the device connected or not; a change posts its event. A disconnected device reads all
// zeros.
void GamepadSetConnected(GamepadDevice* device, bool connected);
// Deletes every device and empties the table.
void Gamepads_DeleteAll();

// The script constants of buttons (32769 to 32784) and axes (32785 to 32788) as device indices;
// values below 32768 pass unchanged.
int32_t Gamepad_ButtonIndex(int pad, int32_t constant);
int32_t Gamepad_AxisIndex(int pad, int32_t constant);
