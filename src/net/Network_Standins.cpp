// STAND-IN: sockets, until networking is built.
#include "net/Network.h"

void Socket_FreeAll() {}
