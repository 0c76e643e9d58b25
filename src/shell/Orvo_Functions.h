#pragma once
// Built-in family: the platform and other platforms' stubs, then the language, Windows 8 and UWP, and layer
// built-ins. The order fixes the ids.

void Orvo_Functions_Init();
void Win8_Register();
