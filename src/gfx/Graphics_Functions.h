#pragma once
// Device matrices, the viewport and scissor rectangle, lights, clears and region copies.
#include <cstdint>

struct GR_Texture;

enum : int
{
    MATRIX_VIEW = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_WORLD = 2,
    MATRIX_WORLD_VIEW = 3,
    MATRIX_WORLD_VIEW_PROJECTION = 4,
    MATRIX_SLOTS = 5,
};

struct GR_Light
{
    int32_t kind; // 0 directional, 1 point
    float x, y, z, range;
    float colour[4];
    uint8_t enabled;
};

struct GR_Rect
{
    int32_t x, y, width, height;
};

extern float g_Matrices[MATRIX_SLOTS][16];
extern GR_Rect g_ViewportRect;
extern GR_Light g_Lights[8];
extern float g_AmbientColour[4];
extern int32_t g_ClearCount;

void GetMatrix(int slot, float* out);
void SetMatrix(int slot, const float* matrix);
void SetMatrixAndDirty(int slot, const float* matrix);
void SetMatrices(const float* world, const float* view, const float* projection);
void SetViewportAndScissor(int x, int y, int width, int height);
// Sends g_ViewportRect to GL again for the bound target (its origin may have changed).
void ApplyViewportAndScissor();

void SetLightDirectional(int light, float x, float y, float z, uint32_t colour);
void SetLightPoint(int light, float x, float y, float z, float range, uint32_t colour);
void SetLightEnable(int light, bool enable);
void SetAmbientColour(uint32_t colour);

// Flags: 1 colour, 2 depth and stencil.
void ClearTargets(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// Clears colour, depth and stencil of the current target.
void DrawClear(uint32_t colour);

uint8_t* GetTextureRegionData(GR_Texture* texture, int x, int y, int w, int h);
uint8_t* ReadTextureRegion(GR_Texture* texture, int x, int y, int w, int h);
uint8_t* GetScreenRegionData(int x, int y, int w, int h);
void UploadTextureRegion(const uint8_t* pixels, GR_Texture* texture, int x, int y, int w, int h);

struct GR_SizeRecord
{
    int32_t width, height;
};
void CopyTextureRegion(const GR_SizeRecord* destination, int x, int y, GR_Texture* source, int sx, int sy, int w, int h);
