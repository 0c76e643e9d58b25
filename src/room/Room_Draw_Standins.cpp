// STAND-IN: drawing a room through its views and layers, and the per-step layer update, until
// room drawing is built. The frame calls both every step.
#include "room/Room_Layers.h"

void Room_DrawFrame() {}
void Room_UpdateLayers(CRoom*) {}
