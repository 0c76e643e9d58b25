#pragma once
// Built-in family: sockets and networking. The order fixes the ids.

void Function_Networking_Init();
