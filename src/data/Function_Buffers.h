#pragma once
// Built-in family: buffers (the vertex built-ins follow, registered with them by the shell). The
// order fixes the ids.

void Function_Buffers_Init();
