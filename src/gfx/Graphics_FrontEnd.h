#pragma once
// The front end over the device: graphics start-up, frame begin and end, the screen view, the
// viewport, the 2-D view area with its matrices, the visible bounds and the draw depth.
#include <SDL.h>

#include <cstdint>

struct TextureEntry;

struct GR_ViewArea
{
    float x, y, width, height, angle;
};
struct GR_ProjectionInfo
{
    uint8_t orthographic;
    float nearPlane, farPlane;
};
struct GR_Bounds
{
    float left, top, right, bottom;
};

extern int32_t g_ScreenViewWidth, g_ScreenViewHeight;
extern int32_t g_Viewport[4];
extern GR_ViewArea g_ViewArea;
extern int32_t g_YSign;
extern GR_ProjectionInfo g_Projection;
extern GR_Bounds g_VisibleBounds;
extern GR_Bounds g_ModelViewBounds; // min x, min y, max x, max y
extern uint8_t g_MatricesDirty;
extern float g_CurrentDepth;
extern uint8_t g_CullingDisabled;
extern int32_t g_WhiteTextureIndex;
extern TextureEntry* g_pWhiteTextureEntry;
extern int64_t g_LastPresentTime;

bool GR_D3D_Init(SDL_Window* window, int width, int height, uint32_t flags);
// Makes the device that waited for its first use, and does on it what GR_D3D_Init and the start
// of a frame did without it. GraphicsBringUpDevice calls it.
bool GR_D3D_StartDevice();
bool BeginFrame();
bool EndFrame(bool present);
void SetScreenViewArea(int width, int height);
void GetScreenViewSize(int* width, int* height);
void SetViewport(int x, int y, int width, int height);
void SetViewArea(float x, float y, float width, float height, float angle);
void SetViewBounds(float x, float y, float width, float height, float angle);
void SetViewMatrices(float x, float y, float width, float height, float angle);
void SetMatricesDirty();
void UpdateModelViewBounds();
void SetDrawDepth(float depth);
void MatrixIdentity(float* matrix);
bool MatrixInvert(float* matrix);
bool GraphicsResetAfterResize();
void GraphicsFrontEndShutdown();
uint32_t ReadScreenPixel(int x, int y);
