#pragma once
// Built-in family: ds containers. The order fixes the ids.

void Function_Data_Structures_Init();
