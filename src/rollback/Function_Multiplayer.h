#pragma once
// Built-in family: rollback multiplayer. The order fixes the ids.

void Function_Multiplayer_Init();
