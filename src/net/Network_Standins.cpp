// STAND-IN: sockets, until networking is built.
#include "shell/Runner_Services.h"

void Socket_FreeAll() {}
