// Built-in family of gamepads, in its fixed registration order.
#include "vm/Function_Families.h"
#include "vm/Function_Table.h"

namespace {

constexpr BuiltinSpec kGamepadBuiltins[] = {
    {"gamepad_is_supported", -1}, {"gamepad_get_device_count", -1}, {"gamepad_is_connected", -1},
    {"gamepad_get_description", -1}, {"gamepad_get_button_threshold", -1},
    {"gamepad_set_button_threshold", -1}, {"gamepad_get_axis_deadzone", -1},
    {"gamepad_set_axis_deadzone", -1}, {"gamepad_button_count", -1}, {"gamepad_axis_count", -1},
    {"gamepad_hat_count", -1}, {"gamepad_button_check", -1}, {"gamepad_button_check_pressed", -1},
    {"gamepad_button_check_released", -1}, {"gamepad_button_value", -1}, {"gamepad_axis_value", -1},
    {"gamepad_hat_value", -1}, {"gamepad_set_vibration", -1}, {"gamepad_set_color", -1},
    {"gamepad_set_option", -1}, {"gamepad_get_option", -1}, {"gamepad_get_guid", -1},
    {"gamepad_get_mapping", -1}, {"gamepad_test_mapping", -1}, {"gamepad_remove_mapping", -1},
    {"gamepad_add_hardware_mapping_from_string", -1}, {"gamepad_add_hardware_mapping_from_file", -1},
    {"gamepad_get_hardware_mappings", -1},
};

} // namespace

void Function_Gamepad_Init()
{
    FUNCTION_ADD_TABLE(kGamepadBuiltins);
}
