// STAND-IN: the renderer services that start-up and shutdown call, until the renderer is built.
#include "shell/Runner_Services.h"

void VertexFormat_FreeAll() {}
void RenderState_Free() {}
