#pragma once
// Built-in family: time sources and the tempo conversions. The order fixes the ids.

void Function_Time_Init();
