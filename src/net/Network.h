#pragma once
// Sockets: what shutdown asks of them.

void Socket_FreeAll();
