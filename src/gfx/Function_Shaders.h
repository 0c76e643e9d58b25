#pragma once
// Built-in family: shaders (the vertex-format built-ins follow). The order fixes the ids.

void Function_Shaders_Init();
