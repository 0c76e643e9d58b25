/*
 * Holds two snapshots of each pad's input, the current one and the one before, and answers script
 * reads from them. Store shifts current to previous and takes the new values, so a press or
 * release is a difference between the last two Store calls. Button reads share Sample, which
 * decodes the index, while axis reads decode their own and rescale around the deadzone. Pads are
 * found through g_Gamepads, whose slot number is also what connection events report. Script
 * constants have to pass through the index functions at the end before they reach a read.
 */
#include "shell/Gamepad_Device.h"

#include "core/Console.h"
#include "data/DS_Native.h"
#include "net/Async_Events.h"
#include "shell/Gamepad_Mapping.h"

#include <algorithm>
#include <cmath>

std::vector<GamepadDevice*> g_Gamepads;

namespace {

constexpr int32_t kSystemEventSubtype = 75;
constexpr int kXInputPads = 4;

// The half of an axis a button read of it sees.
float HalfAxis(float value, float deadzone, bool negative)
{
    // Both comparisons are strict, so a value equal to the deadzone reads 0. Nothing is rescaled
    // here, unlike in GetAxisValue: with a deadzone of 0.2, a raw 0.6 stays 0.6.
    if (negative)
        return value < -deadzone ? std::fabs(value) : 0.0f;
    return value > deadzone ? value : 0.0f;
}

int32_t PadIndex(const GamepadDevice* device)
{
    const auto found = std::find(g_Gamepads.begin(), g_Gamepads.end(), device);
    return found != g_Gamepads.end() ? static_cast<int32_t>(found - g_Gamepads.begin()) : -1;
}

} // namespace

GamepadDevice::GamepadDevice(int buttons, int axes, int hats)
{
    Resize(buttons, axes, hats);
}

// Deletes the mapping only if the device owns it. The check reads the mapping's listed flag, so a
// listed mapping must still exist at this point or have been unhooked by Gamepad_FreeMappings.
GamepadDevice::~GamepadDevice()
{
    ClearMapping();
}

int GamepadDevice::ButtonCount() const
{
    return m_connected ? static_cast<int>(m_buttons.size()) : 0;
}

int GamepadDevice::AxisCount() const
{
    return m_connected ? static_cast<int>(m_axes.size()) : 0;
}

int GamepadDevice::HatCount() const
{
    return m_connected ? static_cast<int>(m_hats.size()) : 0;
}

float GamepadDevice::GetAxisValue(int32_t index) const
{
    if (index < 0)
        return 0.0f;
    // A button read as an axis skips the deadzone: 0x1003 gives the plain value of button 3.
    if (index & GAMEPAD_HALF_AXIS) {
        const size_t button = static_cast<size_t>(index - GAMEPAD_HALF_AXIS);
        return button < m_buttons.size() ? m_buttons[button] : 0.0f;
    }
    const float sign = (index & GAMEPAD_AXIS_NEGATED) ? -1.0f : 1.0f;
    const size_t axis = static_cast<size_t>(index & ~GAMEPAD_AXIS_NEGATED);
    if (axis >= m_axes.size())
        return 0.0f;
    const float v = m_axes[axis];
    const float d = m_deadzone;
    const float direction = v >= 0.0f ? 1.0f : -1.0f;
    if (d <= 0.0f)
        return sign * v;
    if (std::fabs(v) < d)
        return 0.0f;
    // Keeps the division below from dividing by zero; a value that gets this far counts as full
    // deflection.
    if (d >= 1.0f)
        return sign * direction;
    // Stretches what lies beyond the deadzone back to 0..1, so the reading starts from 0 at its
    // edge. With d = 0.2 and v = -0.6 this is 0.4 / 0.8 * -1 = -0.5, or 0.5 for a negated index.
    return sign * (std::fabs(v) - d) / (1.0f - d) * direction;
}

bool GamepadDevice::Sample(int32_t index, const std::vector<float>& buttons, const std::vector<float>& axes,
                           float* value) const
{
    if (index < 0)
        return false;
    if (index & GAMEPAD_HALF_AXIS) {
        // The flag bits are masked off to leave the axis number: 0x3002 is the negative half of
        // axis 2, so a raw -0.7 reads 0.7 with no deadzone.
        const size_t axis = static_cast<size_t>(index & ~(GAMEPAD_HALF_AXIS | GAMEPAD_NEGATIVE_HALF | 0x4000));
        if (axis >= axes.size())
            return false;
        *value = HalfAxis(axes[axis], m_deadzone, (index & GAMEPAD_NEGATIVE_HALF) != 0);
        return true;
    }
    if (static_cast<size_t>(index) >= buttons.size())
        return false;
    *value = buttons[static_cast<size_t>(index)];
    return true;
}

float GamepadDevice::GetButtonValue(int32_t index) const
{
    float value = 0.0f;
    return Sample(index, m_buttons, m_axes, &value) ? value : 0.0f;
}

bool GamepadDevice::ButtonDown(int32_t index) const
{
    float value = 0.0f;
    // The result of Sample is tested as well as the value, because with a threshold of 0 an index
    // that reads nothing would otherwise count as held.
    return Sample(index, m_buttons, m_axes, &value) && Held(value);
}

bool GamepadDevice::ButtonPressed(int32_t index) const
{
    float now = 0.0f, before = 0.0f;
    // The threshold itself counts as held: at 0.5, going from 0.3 to 0.5 is a press.
    return Sample(index, m_buttons, m_axes, &now) && Sample(index, m_prevButtons, m_prevAxes, &before) && Held(now) &&
           !Held(before);
}

bool GamepadDevice::ButtonReleased(int32_t index) const
{
    float now = 0.0f, before = 0.0f;
    return Sample(index, m_buttons, m_axes, &now) && Sample(index, m_prevButtons, m_prevAxes, &before) &&
           !Held(now) && Held(before);
}

int32_t GamepadDevice::HatValue(int hat) const
{
    return hat >= 0 && static_cast<size_t>(hat) < m_hats.size() ? m_hats[static_cast<size_t>(hat)] : 0;
}

void GamepadDevice::SetVibration(float left, float right)
{
    m_vibrationLeft = std::clamp(left, 0.0f, 1.0f);
    m_vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

void GamepadDevice::SetMapping(GamepadMapping* mapping)
{
    // Setting the mapping the device already has must not delete it, hence the comparison.
    if (m_mapping != nullptr && m_mapping != mapping && !m_mapping->listed)
        delete m_mapping;
    m_mapping = mapping;
}

void GamepadDevice::SetGuid(const uint8_t* guid)
{
    m_guid = Gamepad_GuidText(guid);
    SetMapping(Gamepad_FindMapping(guid));
}

void GamepadDevice::Resize(int buttons, int axes, int hats)
{
    // Negative counts become 0. Entries that remain keep their values and new ones start at 0;
    // each previous array gets the size of its current one, so an index valid in one is valid in
    // both.
    m_buttons.resize(static_cast<size_t>(std::max(buttons, 0)));
    m_prevButtons.resize(m_buttons.size());
    m_axes.resize(static_cast<size_t>(std::max(axes, 0)));
    m_prevAxes.resize(m_axes.size());
    m_hats.resize(static_cast<size_t>(std::max(hats, 0)));
    m_prevHats.resize(m_hats.size());
}

void GamepadDevice::Store(const float* buttons, const float* axes, const int32_t* hats)
{
    // The copy lengths come from the device's own arrays, so callers call Resize first and pass at
    // least that many values.
    m_prevButtons = m_buttons;
    std::copy_n(buttons, m_buttons.size(), m_buttons.begin());
    m_prevAxes = m_axes;
    std::copy_n(axes, m_axes.size(), m_axes.begin());
    if (hats == nullptr)
        return;
    m_prevHats = m_hats;
    std::copy_n(hats, m_hats.size(), m_hats.begin());
}

void GamepadDevice::ClearState()
{
    // The previous values are cleared too, so losing a pad doesn't read as its buttons being
    // released.
    for (std::vector<float>* values : {&m_buttons, &m_prevButtons, &m_axes, &m_prevAxes})
        std::fill(values->begin(), values->end(), 0.0f);
    std::fill(m_hats.begin(), m_hats.end(), 0);
    std::fill(m_prevHats.begin(), m_prevHats.end(), 0);
}

GamepadDevice* Gamepad_Get(int pad)
{
    return pad >= 0 && static_cast<size_t>(pad) < g_Gamepads.size() ? g_Gamepads[static_cast<size_t>(pad)] : nullptr;
}

void SetGamepadCount(int count)
{
    g_pErrorConsole->Printf("Attempting to set gamepadcount to %d\n", count);
    // Only slots change here; no device is created or deleted.
    g_Gamepads.resize(static_cast<size_t>(std::max(count, 0)), nullptr);
}

void GamepadPostConnection(const GamepadDevice* device, bool connected)
{
    const int32_t map = DsMap_CreateFromPairs(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost",
                                              "pad_index", static_cast<double>(PadIndex(device)), nullptr);
    CreateAsyncEvent(map, kSystemEventSubtype);
}

void GamepadSetConnected(GamepadDevice* device, bool connected)
{
    // Polling calls this with the same state again and again, so only a change may post an event.
    if (device->m_connected != connected) {
        device->m_connected = connected;
        GamepadPostConnection(device, connected);
    }
    if (!connected)
        device->ClearState();
}

void Gamepads_DeleteAll()
{
    // DirectInput_Release has to come before this: it deletes its pool's devices itself and
    // empties their slots here.
    for (GamepadDevice* device : g_Gamepads)
        delete device;
    g_Gamepads.clear();
}

int32_t Gamepad_ButtonIndex(int pad, int32_t constant)
{
    if (constant < 32768)
        return constant;
    if (pad >= 0 && pad < kXInputPads) {
        // Face buttons, shoulders, triggers, select, start, sticks, then the d-pad.
        static constexpr int32_t kXInputButtons[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
        const int32_t at = constant - 32769;
        // On an XInput pad 32769 becomes button 12 and 32777 becomes button 5. A constant outside
        // the table gives button 0, while on other pads it passes unchanged.
        return at >= 0 && at < 16 ? kXInputButtons[at] : 0;
    }
    return constant >= 32769 && constant <= 32784 ? constant - 32769 : constant;
}

int32_t Gamepad_AxisIndex(int pad, int32_t constant)
{
    if (constant < 32768)
        return constant;
    if (pad >= 0 && pad < kXInputPads) {
        // XInput's y axes point up, scripts' down.
        static constexpr int32_t kXInputAxes[] = {0, 1 | GAMEPAD_AXIS_NEGATED, 2, 3 | GAMEPAD_AXIS_NEGATED};
        const int32_t at = constant - 32785;
        // For 32786 an XInput pad gives 0x8001, which GetAxisValue reads as axis 1 negated; other
        // pads give plain 1.
        return at >= 0 && at < 4 ? kXInputAxes[at] : 0;
    }
    return constant >= 32785 && constant <= 32788 ? constant - 32785 : constant;
}
