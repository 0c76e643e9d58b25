// STAND-IN: rooms, backgrounds and cameras, until the room subsystem is built.
#include "shell/Runner_Services.h"

void Room_FreeAll() {}
void Background_FreeAll() {}
