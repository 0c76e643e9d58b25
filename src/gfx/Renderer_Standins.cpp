// STAND-IN: the renderer services that start-up and shutdown call, until the renderer is built.
#include "shell/Runner_Services.h"

namespace {
bool s_textureInterpolation = false;
}

void Circle_InitTable() {}
bool GetTextureInterpolation() { return s_textureInterpolation; }
void SetTextureInterpolation(bool on) { s_textureInterpolation = on; }
void BeginFrame() {}
void EndFrame(bool) {}
void DrawClear(uint32_t) {}
void FlushVerts() {}
void VertexFormat_FreeAll() {}
void Texture_FreeAll() {}
void RenderState_Free() {}
