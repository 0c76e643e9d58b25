#pragma once
// Built-in family: events, external calls, debug, alarms, variables, collector, dates and more. The order fixes the ids.

void Function_Misc_Init();
