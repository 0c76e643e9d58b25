#pragma once
// Built-in family: sockets and networking. The order fixes the ids.
#include <cstdint>

void Function_Networking_Init();

// A script socket of the type in a new slot (bound to the port when asked): the slot, or -1.
int32_t CreateSocket(int32_t type, bool bind, int port);
