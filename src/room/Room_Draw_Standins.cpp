// STAND-IN: the per-step layer update (layer scrolling and element animation), until it is built.
// The frame calls it every step.
#include "room/Room_Layers.h"

void Room_UpdateLayers(CRoom*) {}
