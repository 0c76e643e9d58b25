#pragma once
// The device (a GL context on the main window), the swap chain (the window's own framebuffer),
// window modes and sizes, device loss and the reporter of failed device calls.
#include <SDL.h>

#include <cstdint>

struct GR_Texture;

// A failed call that means the context is gone (the device-removed code of the engine).
constexpr int32_t GR_DEVICE_REMOVED = static_cast<int32_t>(0x887A0005u);
constexpr int32_t GR_FAILED = -1;

struct GR_AdapterDesc
{
    char description[128];
    uint32_t vendorId;
};

extern SDL_GLContext GR_D3D_Device;
extern SDL_Window* g_SwapChain; // the window whose framebuffer is presented; null without one
extern uint32_t g_InitFlags;
extern uint8_t g_InterpolatePixels;
extern uint8_t g_KeepAspect;
extern int32_t g_BackBufferWidth, g_BackBufferHeight;
extern int32_t g_FrameWidth, g_FrameHeight;
extern int32_t g_WindowedWidth, g_WindowedHeight;
extern int32_t g_PendingWidth, g_PendingHeight;
extern int32_t g_InitialWindowedWidth, g_InitialWindowedHeight;
extern int32_t g_DisplayWidth, g_DisplayHeight;
extern uint8_t g_FullscreenRequested, g_FullscreenActive, g_VsyncEnabled, g_SizeUnchanged, g_SwapChainResizing;
extern uint8_t g_ShowWindowPending, g_DeviceErrorShown, g_FullscreenStyle, g_WindowHasFocus;
extern uint32_t g_MultisampleSupport;
extern int32_t g_MultisampleLevel;
extern GR_AdapterDesc g_AdapterDesc;
extern GR_Texture* g_pBackBufferTexture;
extern GR_Texture* g_pWhiteTexture;

bool GraphicsInit(SDL_Window* window, int width, int height, uint32_t flags);
bool GraphicsCreateDevice();
void GraphicsCreateSwapChain(SDL_Window* window, int width, int height, uint32_t flags);
void GraphicsApplyWindowMode();
void ApplyPendingWindowSize();
void GraphicsDeviceLost();
void GraphicsShutdown();
void SetMaxTextureSize();

inline bool GraphicsHasDevice()
{
    return GR_D3D_Device != nullptr;
}

int GetBackBufferWidth();
int GetBackBufferHeight();
int GetDisplayWidth();
int GetDisplayHeight();
void GetMonitorSize(int* width, int* height);
int GetCursorScreenX();
int GetCursorScreenY();
void SetCursorScreenPos(int x, int y);
void GraphicsSetMultisample(int count);
void GraphicsSetVsync(bool enable);
void GraphicsPrepareForDialog();
bool GraphicsShadersSupported();

// The one reporter of failed device calls. errorText names the GL or SDL error.
void CheckHResult(int32_t result, const char* errorText, const char* call, int line, const char* file);
// Reports a failure that has no code of its own.
void GR_ReportFailure(const char* errorText, const char* call, int line, const char* file);
// Reports the pending GL error, if any, for the call; true when there was none.
bool GR_CheckGLError(const char* call, int line, const char* file);
