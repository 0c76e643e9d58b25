#pragma once
// Built-in family: gamepads. The order fixes the ids.

void Function_Gamepad_Init();
