// STAND-IN: the renderer services that start-up and shutdown call, until the renderer is built.
#include "gfx/State_Manager.h"
#include "gfx/Vertex_Builder.h"

void VertexFormat_FreeAll() {}
