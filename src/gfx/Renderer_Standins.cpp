// STAND-IN: the renderer services that start-up and shutdown call, until the renderer is built.
#include "shell/Runner_Services.h"

void Circle_InitTable() {}
void VertexFormat_FreeAll() {}
void Texture_FreeAll() {}
void RenderState_Free() {}
