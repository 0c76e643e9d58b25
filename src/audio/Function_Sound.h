#pragma once
// Built-in family: audio. The order fixes the ids.

void Function_Sound_Init();
