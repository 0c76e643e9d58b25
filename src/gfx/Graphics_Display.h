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

// With deferDevice, only the settings and sizes are taken: the device and everything made with it
// wait for GraphicsStartDevice.
bool GraphicsInit(SDL_Window* window, int width, int height, uint32_t flags, bool deferDevice = false);
// Makes the device, the swap chain and the objects every frame needs, for the window and sizes
// GraphicsInit took; with ownWindow, on a hidden window of the device's own when that window
// carries no GL (a headless run's main window).
bool GraphicsStartDevice(bool ownWindow);
bool GraphicsCreateDevice();
void GraphicsCreateSwapChain(SDL_Window* window, int width, int height, uint32_t flags);
void GraphicsApplyWindowMode();
void ApplyPendingWindowSize();
void GraphicsDeviceLost();
void GraphicsShutdown();
void SetMaxTextureSize();

// Set while the device waits for its first use (a headless run makes it only when something is
// drawn, uploaded or read back).
extern bool g_DevicePending;

// From now on the device comes up the first time it is asked for (GraphicsHasDevice) or a GL
// call is made.
void GraphicsDeferDevice();

// Brings up the device that waits for its first use, with everything start-up would have made
// on it (GR_D3D_StartDevice). False when none waits or it cannot be made; after a failure the
// renderer runs without a device.
bool GraphicsBringUpDevice();

// True when GL calls can be made. Asking is what brings up a device that waits for its first use.
inline bool GraphicsHasDevice()
{
    return GR_D3D_Device != nullptr || (g_DevicePending && GraphicsBringUpDevice());
}

// True when the device is up; asking does not bring it up.
inline bool GraphicsDeviceIsUp()
{
    return GR_D3D_Device != nullptr;
}

// True when there is a device or one waits for its first use. State that is only recorded
// (matrices, the viewport) is kept then, and a waiting device receives it when it comes up.
inline bool GraphicsTakesState()
{
    return GR_D3D_Device != nullptr || g_DevicePending;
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
