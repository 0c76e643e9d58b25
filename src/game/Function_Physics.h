#pragma once
// Built-in family: physics. The order fixes the ids.

void Function_Physics_Init();
