#pragma once
// What the buffers use of surfaces and script vertex buffers: existence, size, and the pixels of a
// surface's whole texture (rows of width x 4 bytes, top to bottom).
#include "data/Buffer_Graphics_Hooks.h"

#include <cstdint>

bool SurfaceExists(int32_t id);
int32_t SurfaceGetWidth(int32_t id);
int32_t SurfaceGetHeight(int32_t id);
// A new memory-manager block of width x height x 4 bytes read back from the surface, or null.
uint8_t* Surface_ReadPixels(int32_t id);
// Uploads width x height x 4 bytes as the surface's whole texture.
void Surface_WritePixels(int32_t id, const uint8_t* bytes);

// Surfaces as render targets: made, resized and freed with their render-target textures, drawn
// stretched, and bound through the surface-target stack.
// Set while the room draw makes the application surface.
extern bool g_CreatingApplicationSurface;
// A new surface (id -1) or a new texture for an existing id; the id, or -1.
int32_t SurfaceCreate(int32_t width, int32_t height, int32_t id);
// Leaves the application surface alone unless forced.
void SurfaceFree(int32_t id, bool force);
bool SurfaceResize(int32_t id, int32_t width, int32_t height);
// The surface's texture index; -1 for an id without a surface.
int32_t SurfaceGetTexture(int32_t id);
bool SurfaceDrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// Makes the surface the target of a slot (0 to 3); slot 0 saves the viewport and view to return to.
bool SurfaceSetTarget(int slot, int32_t id);
bool SurfaceResetTarget();
// Entries on the surface-target stack.
int32_t SurfaceStackCount();

// The vertex buffer of an index, or null.
const VertexBufferData* VertexBuffer_Get(int32_t index);
