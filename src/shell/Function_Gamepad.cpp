// Built-in family: gamepads. The order fixes the ids.
#include "shell/Function_Gamepad.h"

#include "core/Console.h"
#include "shell/Gamepad_Device.h"
#include "shell/Gamepad_Input.h"
#include "shell/Gamepad_Mapping.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"

#include <string>

namespace {

using Args = RValue*;

// Script names with their argument counts. Since position decides the id, a new entry belongs at
// the end: one put in the middle would shift the id of each name after it. The two spellings of
// the colour built-in are separate entries with separate ids.
constexpr BuiltinSpec kGamepadBuiltins[] = {
    {"gamepad_is_supported", 0}, {"gamepad_get_device_count", 0}, {"gamepad_is_connected", 1},
    {"gamepad_get_description", 1}, {"gamepad_get_button_threshold", 1}, {"gamepad_set_button_threshold", 2},
    {"gamepad_get_axis_deadzone", 1}, {"gamepad_set_axis_deadzone", 2}, {"gamepad_button_count", 1},
    {"gamepad_button_check", 2}, {"gamepad_button_check_pressed", 2}, {"gamepad_button_check_released", 2},
    {"gamepad_button_value", 2}, {"gamepad_axis_count", 1}, {"gamepad_axis_value", 2},
    {"gamepad_hat_value", 2}, {"gamepad_hat_count", 1}, {"gamepad_remove_mapping", 1},
    {"gamepad_test_mapping", 2}, {"gamepad_get_mapping", 1}, {"gamepad_get_guid", 1},
    {"gamepad_set_vibration", 3}, {"gamepad_add_hardware_mapping_from_string", 1},
    {"gamepad_add_hardware_mapping_from_file", 1}, {"gamepad_get_hardware_mappings", 0},
    {"gamepad_set_color", 2}, {"gamepad_set_colour", 2}, {"gamepad_set_option", 3}, {"gamepad_get_option", 2},
};

// What the mapping and GUID getters return as their text when there is no pad at the index; they
// raise no error.
constexpr const char* kOutOfRange = "device index out of range";

// Without an XInput library the gamepad reads say so, once per process, and go on.
void XInputCheck()
{
    static bool s_reported = false;
    // The flag is set only when the message is printed, so calls made while the library is loaded
    // don't use up the one report.
    if (g_XInputLoaded || s_reported)
        return;
    s_reported = true;
    g_pDebugConsole->Printf("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
}

// Gives the pad named by the first argument. The result can be null, so each caller checks it and
// falls back to a neutral answer such as 0 or an empty string.
GamepadDevice* Pad(Args a)
{
    return Gamepad_Get(ZqGI32(a, 0));
}

void F_IsSupported(RValue& r, CInstance*, CInstance*, int, Args)
{
    RValue_SetReal(&r, g_XInputLoaded ? 1.0 : 0.0);
}

void F_DeviceCount(RValue& r, CInstance*, CInstance*, int, Args)
{
    // Counts the entries of the pad list, connected or not. A script has to ask
    // gamepad_is_connected about each index as well.
    RValue_SetReal(&r, static_cast<double>(g_Gamepads.size()));
}

void F_IsConnected(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const GamepadDevice* pad = Pad(a);
    // An entry can exist with nothing plugged in, so both the pointer and its flag are tested.
    RValue_SetReal(&r, pad != nullptr && pad->m_connected ? 1.0 : 0.0);
}

void F_GetDescription(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const GamepadDevice* pad = Pad(a);
    RValue_SetString(&r, pad != nullptr ? pad->m_description.c_str() : "");
}

// A number of the pad (threshold, dead zone, counts).
template <double (*Read)(const GamepadDevice&)>
void F_PadNumber(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const GamepadDevice* pad = Pad(a);
    RValue_SetReal(&r, pad != nullptr ? Read(*pad) : 0.0);
}

// These five readers are the template arguments of F_PadNumber, so they must keep its exact
// signature. The results become double here because script numbers are reals.
double Threshold(const GamepadDevice& pad) { return pad.m_threshold; }
double Deadzone(const GamepadDevice& pad) { return pad.m_deadzone; }
double Buttons(const GamepadDevice& pad) { return pad.ButtonCount(); }
double Axes(const GamepadDevice& pad) { return pad.AxisCount(); }
double Hats(const GamepadDevice& pad) { return pad.HatCount(); }

// The threshold and dead-zone setters refuse values outside 0..1 and keep the old one.
template <float GamepadDevice::*Field>
void F_SetUnitValue(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Set first so that the early returns below leave a defined result too. A successful set also
    // gives 0, so the result doesn't tell whether the value was taken.
    RValue_SetReal(&r, 0.0);
    GamepadDevice* pad = Pad(a);
    if (pad == nullptr)
        return;
    const double value = ZqGR(a, 1);
    // Both ends are allowed: 0 and 1 are stored, while 1.5 raises the error and leaves the field
    // as it was.
    if (value < 0.0 || value > 1.0) {
        // The member pointer also picks the message. Any field other than m_threshold gets the
        // dead-zone text, so a third setting built on this template would need its own wording.
        RuntimeError(Field == &GamepadDevice::m_threshold ? "Button threshold is outside the accepted range"
                                                          : "Axis dead zone is outside the accepted range");
        return;
    }
    pad->*Field = static_cast<float>(value);
}

// One body for the down, pressed and released checks, with the member function as template
// argument. All three therefore treat a missing pad and the button translation alike.
template <bool (GamepadDevice::*Test)(int32_t) const>
void F_ButtonCheck(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInputCheck();
    const GamepadDevice* pad = Pad(a);
    // The script's button number is turned into the pad's own index first, and that translation
    // needs the device as well as the button. The && keeps both the translation and the test from
    // running without a pad.
    const bool on = pad != nullptr && (pad->*Test)(Gamepad_ButtonIndex(ZqGI32(a, 0), ZqGI32(a, 1)));
    RValue_SetReal(&r, on ? 1.0 : 0.0);
}

void F_ButtonValue(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInputCheck();
    const GamepadDevice* pad = Pad(a);
    // Goes through the same index translation as the checks above, but gives the button's value in
    // place of yes or no.
    RValue_SetReal(&r, pad != nullptr ? pad->GetButtonValue(Gamepad_ButtonIndex(ZqGI32(a, 0), ZqGI32(a, 1))) : 0.0);
}

void F_AxisValue(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInputCheck();
    const GamepadDevice* pad = Pad(a);
    // Axes are translated through a function of their own, so an axis number must not be sent
    // through Gamepad_ButtonIndex.
    RValue_SetReal(&r, pad != nullptr ? pad->GetAxisValue(Gamepad_AxisIndex(ZqGI32(a, 0), ZqGI32(a, 1))) : 0.0);
}

void F_HatValue(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInputCheck();
    const GamepadDevice* pad = Pad(a);
    // The hat number goes to the pad as the script gave it, with no translation like that of
    // buttons and axes.
    RValue_SetReal(&r, pad != nullptr ? pad->HatValue(ZqGI32(a, 1)) : 0.0);
}

void F_RemoveMapping(RValue& r, CInstance*, CInstance*, int, Args a)
{
    RValue_SetReal(&r, 0.0);
    if (GamepadDevice* pad = Pad(a))
        pad->ClearMapping();
}

void F_TestMapping(RValue& r, CInstance*, CInstance*, int, Args a)
{
    RValue_SetReal(&r, 0.0);
    // The parsed mapping is handed straight to this one pad. F_AddMappingFromString differs in
    // that it names no pad and goes through Gamepad_AddMappingLine.
    if (GamepadDevice* pad = Pad(a))
        pad->SetMapping(Gamepad_ParseMappingLine(ZqGS(a, 1)));
}

void F_GetMapping(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const GamepadDevice* pad = Pad(a);
    // Three answers are possible: the out-of-range text, "no mapping" for a pad without one, or
    // the mapping written out. The string made by ToString lives until the end of the whole
    // statement, so its pointer holds for the call.
    if (pad == nullptr)
        RValue_SetString(&r, kOutOfRange);
    else
        RValue_SetString(&r, pad->m_mapping != nullptr ? pad->m_mapping->ToString().c_str() : "no mapping");
}

void F_GetGuid(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const GamepadDevice* pad = Pad(a);
    // An empty GUID reads as "none", which keeps it apart from the out-of-range answer.
    if (pad == nullptr)
        RValue_SetString(&r, kOutOfRange);
    else
        RValue_SetString(&r, pad->m_guid.empty() ? "none" : pad->m_guid.c_str());
}

void F_SetVibration(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInputCheck();
    // The result is 0 whether or not a pad was there to vibrate.
    RValue_SetReal(&r, 0.0);
    if (GamepadDevice* pad = Pad(a))
        pad->SetVibration(ZqGF(a, 1), ZqGF(a, 2));
}

void F_AddMappingFromString(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // The script gets undefined for a good line and a bad one alike; a line that fails to parse
    // shows only in the error console.
    RValue_SetUndefined(&r);
    const char* line = ZqGS(a, 0);
    if (!Gamepad_AddMappingLine(line))
        g_pErrorConsole->Printf("Unable to parse mapping string - %s\n", line != nullptr ? line : "");
}

void F_AddMappingFromFile(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // The loader's return value becomes the script's result unchanged.
    RValue_SetReal(&r, Gamepad_LoadMappingFile(ZqGS(a, 0)));
}

void F_GetHardwareMappings(RValue& r, CInstance*, CInstance*, int, Args)
{
    // Walks the linked list from its head and ends each mapping with a line break, the last one
    // included. An empty list gives an empty string.
    std::string text;
    for (const GamepadMapping* m = Gamepad_MappingList(); m != nullptr; m = m->next)
        text += m->ToString() + "\n";
    RValue_SetString(&r, text.c_str());
}

// This platform's pads have no light to colour.
void F_SetColour(RValue& r, CInstance*, CInstance*, int, Args)
{
    XInputCheck();
    RValue_SetReal(&r, 0.0);
}

// This platform's pads have no options: every set fails and every get finds nothing.
void F_SetOption(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInputCheck();
    RValue_SetBool(&r, false);
    // A null name is replaced by empty text below, because printing a null pointer with %s is
    // undefined. Unlike the XInput notice, this message is printed on every call.
    const char* name = ZqGS(a, 1);
    g_pErrorConsole->Printf("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", ZqGI32(a, 0));
}

void F_GetOption(RValue& r, CInstance*, CInstance*, int, Args a)
{
    XInputCheck();
    // Undefined can't be mistaken for an option whose value is 0 or false.
    RValue_SetUndefined(&r);
    const char* name = ZqGS(a, 1);
    g_pErrorConsole->Printf("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", ZqGI32(a, 0));
}

// Holds the same names as kGamepadBuiltins, so a built-in added to one table needs its entry in
// the other.
constexpr BuiltinRoutine kGamepadRoutines[] = {
    {"gamepad_is_supported", F_IsSupported},
    {"gamepad_get_device_count", F_DeviceCount},
    {"gamepad_is_connected", F_IsConnected},
    {"gamepad_get_description", F_GetDescription},
    {"gamepad_get_button_threshold", F_PadNumber<Threshold>},
    {"gamepad_set_button_threshold", F_SetUnitValue<&GamepadDevice::m_threshold>},
    {"gamepad_get_axis_deadzone", F_PadNumber<Deadzone>},
    {"gamepad_set_axis_deadzone", F_SetUnitValue<&GamepadDevice::m_deadzone>},
    {"gamepad_button_count", F_PadNumber<Buttons>},
    {"gamepad_button_check", F_ButtonCheck<&GamepadDevice::ButtonDown>},
    {"gamepad_button_check_pressed", F_ButtonCheck<&GamepadDevice::ButtonPressed>},
    {"gamepad_button_check_released", F_ButtonCheck<&GamepadDevice::ButtonReleased>},
    {"gamepad_button_value", F_ButtonValue},
    {"gamepad_axis_count", F_PadNumber<Axes>},
    {"gamepad_axis_value", F_AxisValue},
    {"gamepad_hat_value", F_HatValue},
    {"gamepad_hat_count", F_PadNumber<Hats>},
    {"gamepad_remove_mapping", F_RemoveMapping},
    {"gamepad_test_mapping", F_TestMapping},
    {"gamepad_get_mapping", F_GetMapping},
    {"gamepad_get_guid", F_GetGuid},
    {"gamepad_set_vibration", F_SetVibration},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile},
    {"gamepad_get_hardware_mappings", F_GetHardwareMappings},
    {"gamepad_set_color", F_SetColour},
    {"gamepad_set_colour", F_SetColour},
    {"gamepad_set_option", F_SetOption},
    {"gamepad_get_option", F_GetOption},
};

} // namespace

void Function_Gamepad_Init()
{
    // The built-ins are registered whether or not XInput loads. Scripts can then still call them
    // without the library: gamepad_is_supported answers 0, and XInputCheck prints its notice.
    FUNCTION_ADD_TABLE(kGamepadBuiltins, kGamepadRoutines);
    Gamepad_LoadMappings();
    LoadXInput();
}
