/*
 * Keeps the GL context, the window it draws on and the sizes and window mode that go with them,
 * under device and swap-chain names. GraphicsInit takes the settings and either starts the device
 * at once or leaves that for later, when GraphicsHasDevice or a GL call brings it up. Starting
 * runs in a fixed order: context, swap chain, then the targets, shaders and states that live on
 * them. GraphicsDeviceLost tears these down and repeats the order from the remembered window, size
 * and flags. A size asked for while running waits in the pending pair until
 * GraphicsApplyWindowMode takes it.
 */
#include "gfx/Graphics_Display.h"
#include "core/Memory_Manager.h"
#include "core/Console.h"

#include "gfx/Builtin_Shaders.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Shader_Device.h"
#include "vm/RuntimeError.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/State_Manager.h"
#include "gfx/Surface.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "platform/gpu/GL_Context.h"
#include "platform/window/Main_Window.h"

#include <cstdio>
#include <cstring>
#include <string>

SDL_GLContext GR_D3D_Device = nullptr;
SDL_Window* g_SwapChain = nullptr;
uint32_t g_InitFlags = 0;
uint8_t g_InterpolatePixels = 0;
uint8_t g_KeepAspect = 0;
int32_t g_BackBufferWidth = 640, g_BackBufferHeight = 480;
// The size GetBackBufferWidth and GetBackBufferHeight report. GraphicsCreateSwapChain changes only
// the back buffer pair above, so the two can differ for a while.
int32_t g_FrameWidth = 640, g_FrameHeight = 480;
int32_t g_WindowedWidth = 640, g_WindowedHeight = 480;
// -1 means that no size is waiting. Only the width is tested, so both must be set and cleared
// together.
int32_t g_PendingWidth = -1, g_PendingHeight = -1;
// The windowed size put aside by a fullscreen start. The first change to windowed mode uses it
// once, unless another size is pending, and sets it back to -1.
int32_t g_InitialWindowedWidth = -1, g_InitialWindowedHeight = -1;
int32_t g_DisplayWidth = 640, g_DisplayHeight = 480;
uint8_t g_FullscreenRequested = 0, g_FullscreenActive = 0, g_VsyncEnabled = 0, g_SizeUnchanged = 0, g_SwapChainResizing = 0;
uint8_t g_ShowWindowPending = 1, g_DeviceErrorShown = 0, g_FullscreenStyle = 0, g_WindowHasFocus = 1;
uint32_t g_MultisampleSupport = 0;
int32_t g_MultisampleLevel = 0;
GR_AdapterDesc g_AdapterDesc;
GR_Texture* g_pBackBufferTexture = nullptr;
GR_Texture* g_pWhiteTexture = nullptr;
bool g_DevicePending = false;

namespace {

// The window the device draws on when the main window carries no GL; only ever hidden.
SDL_Window* s_DeviceWindow = nullptr;

// Refuses a bring-up at once. It is installed after a failed start, so that later GL calls do not
// run the whole start again.
bool NoDevice()
{
    return false;
}

// What the swap chain is remade with after a device loss.
SDL_Window* g_SwapChainWindow = nullptr;
int32_t g_SwapChainWidth = 640;
int32_t g_SwapChainHeight = 480;
uint32_t g_SwapChainFlags = 0;

void SetupContextDefaults()
{
    // Rows are packed without padding. With GL's default alignment of 4, a row of three one-byte
    // pixels would be taken as four bytes long.
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g_GL.Enable(GL_SCISSOR_TEST);
    g_StateManager.windowTarget = false;
    SetTargetOrigin(true);
}

void ReleaseDeviceObjects()
{
    FreeBackBufferTargets();
    ReleaseVertexBuffers();
    ReleaseShaderObjects();
    FlushAllTextures(true);
    ReleaseStateObjects();
    GR_ReleaseFramebuffers();
}

void RestoreDeviceObjects()
{
    CreateBackBufferTargets();
    CreateBuiltinShaders();
    RestoreShaderObjects();
    g_StateManager.dirty = 0x7FFF;
}

// Clearing the handle matters as much as destroying the context: GraphicsHasDevice and
// GraphicsDeviceIsUp judge by it alone whether there is a device.
void DestroyContext()
{
    GL_DestroyContext(GR_D3D_Device);
    GR_D3D_Device = nullptr;
}

void ProbeMultisample()
{
    GLint maxSamples = 0;
    g_GL.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    g_MultisampleSupport = 0;
    // The counts are powers of two, so each serves as its own bit: a limit of 8 samples gives 2 +
    // 4 + 8 = 14. The limit starts at 0, so a query that writes nothing leaves the mask empty.
    for (int count = 2; count <= 16; count *= 2)
        if (count <= maxSamples)
            g_MultisampleSupport |= static_cast<uint32_t>(count);
    GR_CheckGLError("GR_D3D_Device->CheckMultisampleQualityLevels", __LINE__, __FILE__);
}

// Switches the window to the requested mode; a refusal leaves it windowed until a later reset.
void ApplyFullscreenRequest(bool leaveFullscreen)
{
    if (g_FullscreenRequested) {
        g_FullscreenActive = MainWindow_SetFullscreen(true) ? 1 : 0;
        if (!g_FullscreenActive)
            g_pDebugConsole->Printf("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
        return;
    }
    // False when the swap chain is made for the first time or after a device loss; the window's
    // mode is then left as it stands.
    if (leaveFullscreen)
        MainWindow_SetFullscreen(false);
    g_FullscreenActive = 0;
}

void PlaceWindow(int x, int y, int width, int height)
{
    MainWindow_PlaceClient(x, y, width, height);
}

// After a change of mode the window may not have the size asked for (the system restores the
// windowed size, a window manager refuses a size), and no size event need follow: the back
// buffer takes the size from the window it draws on.
void FollowWindowSize()
{
    int width = 0, height = 0;
    // Sizes stay as they are when drawing goes to another window than the main one, or when the
    // window gives no usable size.
    if (g_SwapChainWindow == nullptr || g_SwapChainWindow != g_hMainWindow || !MainWindow_GetClientSize(&width, &height) ||
        width <= 0 || height <= 0)
        return;
    g_BackBufferWidth = g_FrameWidth = g_SwapChainWidth = width;
    g_BackBufferHeight = g_FrameHeight = g_SwapChainHeight = height;
    // In fullscreen the windowed size is left alone, so that it is still known when the window
    // leaves that mode.
    if (!g_FullscreenRequested) {
        g_WindowedWidth = width;
        g_WindowedHeight = height;
    }
}

} // namespace

// Results of zero and above pass in silence. So does everything after a reported device loss,
// until GraphicsCreateDevice clears g_DeviceErrorShown; otherwise each call on the dead context
// would report again.
void CheckHResult(int32_t result, const char* errorText, const char* call, int line, const char* file)
{
    if (result >= 0 || g_DeviceErrorShown)
        return;
    const char* name = file != nullptr ? file : "";
    // Cuts the path at its last separator, which stays in front: src/gfx/a.cpp is shown as /a.cpp,
    // and a bare name is shown whole.
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            name = p;
    char text[2048];
    int length = std::snprintf(text, sizeof text, "Win32 function failed: %s\n\nCall: %s at line %d in file %s",
                               errorText != nullptr ? errorText : "", call != nullptr ? call : "", line, name);
    if (result == GR_DEVICE_REMOVED) {
        g_DeviceErrorShown = 1;
        int32_t reason = GR_DEVICE_REMOVED;
        if (GR_D3D_Device != nullptr)
            GL_ContextLost(&reason);
        // snprintf returns the length it needed, not the length it wrote, so 2048 or more means
        // the text was cut and has no room for the reason.
        if (length > 0 && length < static_cast<int>(sizeof text))
            std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "\nDevice lost - reason: 0x%x\n",
                          static_cast<unsigned>(reason));
        // GL_ContextLost may put a more exact reason in place of the general code. If it did not,
        // the text goes to the console only, without a message box.
        if (reason == GR_DEVICE_REMOVED) {
            g_pDebugConsole->Printf("%s", text);
            return;
        }
    }
    ShowMessage(text);
}

void GR_ReportFailure(const char* errorText, const char* call, int line, const char* file)
{
    CheckHResult(GR_FAILED, errorText, call, line, file);
}

bool GR_CheckGLError(const char* call, int line, const char* file)
{
    if (!GL_Loaded())
        return true;
    const GLenum error = g_GL.GetError();
    if (error == GL_NO_ERROR)
        return true;
    // Later errors of the same call say nothing new; clear them so the next check starts clean.
    for (int i = 0; i < 16 && g_GL.GetError() != GL_NO_ERROR; ++i) {
    }
    // Error 0x0507 takes the device-removed path of CheckHResult; other errors are plain failures.
    // The caller gets false even when CheckHResult stays silent.
    CheckHResult(error == 0x0507 ? GR_DEVICE_REMOVED : GR_FAILED, GL_ErrorName(error), call, line, file);
    return false;
}

bool GraphicsInit(SDL_Window* window, int width, int height, uint32_t flags, bool deferDevice)
{
    g_InitFlags = flags;
    // Must come before GetMonitorSize, which asks for the display of this window.
    g_SwapChainWindow = window;
    // A fullscreen start swaps the size asked for with the monitor's: 800 by 600 on a 1920 by 1080
    // display is put aside as the initial windowed size, and the back buffer and frame become 1920
    // by 1080.
    if (flags & 0x1) {
        g_InitialWindowedWidth = width;
        g_InitialWindowedHeight = height;
        GetMonitorSize(&width, &height);
        g_BackBufferWidth = g_FrameWidth = width;
        g_BackBufferHeight = g_FrameHeight = height;
    }
    g_FullscreenRequested = g_FullscreenActive = g_FullscreenStyle = (flags & 0x1) ? 1 : 0;
    g_MultisampleLevel = 0;
    // Every run makes its main window anew, hidden: the first present of the run shows it.
    g_ShowWindowPending = 1;
    g_VsyncEnabled = (flags & 0x2) ? 1 : 0;
    g_InterpolatePixels = (flags & 0x8) ? 1 : 0;
    g_KeepAspect = (flags & 0x10) ? 1 : 0;
    if (deferDevice) {
        // Without a device this only takes the sizes, which everything until the device comes
        // up reads.
        GraphicsCreateSwapChain(window, width, height, flags);
        SetMaxTextureSize();
        return true;
    }
    // GraphicsStartDevice takes no sizes and reads these instead. On the deferred path
    // GraphicsCreateSwapChain has stored them.
    g_SwapChainWidth = width;
    g_SwapChainHeight = height;
    g_SwapChainFlags = flags;
    return GraphicsStartDevice(false);
}

bool GraphicsStartDevice(bool ownWindow)
{
    if (ownWindow && g_SwapChainWindow != nullptr && !GL_WindowCanCarryContext(g_SwapChainWindow)) {
        // Made once and kept for later starts; GraphicsShutdown destroys it.
        if (s_DeviceWindow == nullptr) {
            std::string error;
            s_DeviceWindow = GL_CreateDeviceWindow(g_SwapChainWidth, g_SwapChainHeight, &error);
            if (s_DeviceWindow == nullptr) {
                GR_ReportFailure(error.c_str(), "SDL_CreateWindow", __LINE__, __FILE__);
                return false;
            }
        }
        g_SwapChainWindow = s_DeviceWindow;
    }
    // With no usable context the runner cannot draw a frame: start-up must fail, not carry on.
    if (!GraphicsCreateDevice())
        return false;
    GraphicsCreateSwapChain(g_SwapChainWindow, g_SwapChainWidth, g_SwapChainHeight, g_SwapChainFlags);
    if (!GraphicsHasDevice())
        return false;
    // A deferred start has had only the fallback limit so far; now the driver can be asked.
    SetMaxTextureSize();
    CreateBackBufferTargets();
    CreateBuiltinShaders();
    RestoreShaderObjects();
    g_StateManager.dirty = 0x7FFF;
    ProbeMultisample();
    return true;
}

void GraphicsDeferDevice()
{
    g_DevicePending = true;
    // The flag serves code that asks GraphicsHasDevice first, the callback serves code that calls
    // GL without asking. Both lead to GraphicsBringUpDevice.
    GL_DeferFunctions(&GraphicsBringUpDevice);
}

bool GraphicsBringUpDevice()
{
    if (!g_DevicePending)
        return GR_D3D_Device != nullptr;
    // Cleared first: the bring-up asks for the device itself, and must see none until it has one.
    g_DevicePending = false;
    GL_UnloadFunctions();
    // Goes through the front end rather than straight to GraphicsStartDevice, so that states,
    // viewport and a frame begun while waiting reach the device too.
    if (GR_D3D_StartDevice())
        return true;
    // GL calls that do not ask for the device first find nothing to do, as without a device.
    GL_DeferFunctions(&NoDevice);
    return false;
}

bool GraphicsCreateDevice()
{
    g_DeviceErrorShown = 0;
    std::string error;
    // Software GL drivers allocate and free vertex-output memory of several megabytes for every
    // draw: the heap keeps such blocks rather than paying for fresh pages at every draw.
    MemoryManager::KeepFreedLargeBlocks();
    GR_D3D_Device = GL_CreateContext(g_SwapChainWindow, &error);
    if (GR_D3D_Device == nullptr) {
        GR_ReportFailure(error.c_str(), "SDL_GL_CreateContext", __LINE__, __FILE__);
        return false;
    }
    SetupContextDefaults();
    const char* renderer = reinterpret_cast<const char*>(g_GL.GetString(GL_RENDERER));
    // Names of Mesa's software renderers. The result only chooses the console text.
    const bool software = renderer != nullptr && (std::strstr(renderer, "llvmpipe") != nullptr ||
                                                  std::strstr(renderer, "softpipe") != nullptr ||
                                                  std::strstr(renderer, "swrast") != nullptr);
    g_pDebugConsole->Printf(software ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n");
    return true;
}

// Stores window, size and flags before anything else, since a device that comes up later, or is
// remade after a loss, is built from them. Without a device that is all it does. With one, a null
// g_SwapChain means first creation, otherwise the existing window is switched and cleared anew.
void GraphicsCreateSwapChain(SDL_Window* window, int width, int height, uint32_t flags)
{
    g_SwapChainWindow = window;
    g_SwapChainFlags = flags;
    g_BackBufferWidth = g_SwapChainWidth = width;
    g_BackBufferHeight = g_SwapChainHeight = height;
    if (!GraphicsHasDevice())
        return;
    if (g_SwapChain != nullptr) {
        g_pDebugConsole->Printf("Resizing swap chain...\n");
        g_SwapChainResizing = 1;
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
        ApplyFullscreenRequest(true);
        g_SwapChainResizing = 0;
        int32_t reason = 0;
        // GraphicsDeviceLost calls this method again with g_SwapChain null, so that inner call has
        // already done the rest and this one must stop.
        if (GL_ContextLost(&reason)) {
            GraphicsDeviceLost();
            return;
        }
    } else {
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
        g_GL.Flush();
        const char* renderer = reinterpret_cast<const char*>(g_GL.GetString(GL_RENDERER));
        std::snprintf(g_AdapterDesc.description, sizeof g_AdapterDesc.description, "%s", renderer != nullptr ? renderer : "");
        int displayWidth = 0;
        int displayHeight = 0;
        if (MainWindow_GetDisplaySize(window, &displayWidth, &displayHeight)) {
            g_DisplayWidth = displayWidth;
            g_DisplayHeight = displayHeight;
        }
        ApplyFullscreenRequest(false);
        // Set last, because from now on calls take the resize branch.
        g_SwapChain = window;
    }
    // The window's framebuffer: bound alone, sized as the window's drawable, cleared to black.
    int drawableWidth = width;
    int drawableHeight = height;
    // The drawable can have more pixels than the window's size says on high-density displays, such
    // as 1280 by 960 for 640 by 480; the viewport must cover them all.
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    SetTargetOrigin(true);
    g_GL.Viewport(0, 0, drawableWidth, drawableHeight);
    // GL clears obey the scissor rectangle and the colour mask. An old rectangle or a masked
    // channel would leave part of the former picture, and the changed mask is why the blend state
    // is marked dirty afterwards.
    g_GL.Disable(GL_SCISSOR_TEST);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GL_ClearWindowColour(black);
    g_GL.Enable(GL_SCISSOR_TEST);
    g_StateManager.dirty |= DIRTY_BLEND;
    GR_CheckGLError("g_SwapChain->GetBuffer", __LINE__, __FILE__);
    g_PendingWidth = g_PendingHeight = -1;
}

// Settles the sizes, remakes the swap chain and moves the window. For a windowed change from 640
// by 480 to a pending 800 by 600 on a 1920 by 1080 display, the windowed, back buffer and frame
// sizes all become 800 by 600, and the window is placed at 560, 240.
void GraphicsApplyWindowMode()
{
    g_SleepTimingFallback = 0;
    bool restoreStyle = false;
    if (!g_FullscreenRequested && g_InitialWindowedWidth != -1) {
        if (g_PendingWidth == -1) {
            g_PendingWidth = g_InitialWindowedWidth;
            g_PendingHeight = g_InitialWindowedHeight;
        }
        g_InitialWindowedWidth = g_InitialWindowedHeight = -1;
        restoreStyle = true;
    }
    const bool pending = g_PendingWidth != -1;
    const int targetWidth = pending ? g_PendingWidth : g_BackBufferWidth;
    const int targetHeight = pending ? g_PendingHeight : g_BackBufferHeight;
    // Compared before the back buffer size is changed below. With nothing pending the target is
    // the back buffer itself, so the window is not moved.
    if (targetWidth == g_BackBufferWidth && targetHeight == g_BackBufferHeight)
        g_SizeUnchanged = 1;
    int monitorWidth = 0;
    int monitorHeight = 0;
    GetMonitorSize(&monitorWidth, &monitorHeight);
    if (g_FullscreenRequested) {
        g_FullscreenStyle = 1;
        g_BackBufferWidth = g_FrameWidth = g_DisplayWidth = monitorWidth;
        g_BackBufferHeight = g_FrameHeight = g_DisplayHeight = monitorHeight;
    } else {
        (void)restoreStyle; // the window layer keeps one windowed style; nothing to set again
        g_FullscreenStyle = 0;
        if (!pending && !g_SizeUnchanged) {
            g_FrameWidth = g_WindowedWidth;
            g_FrameHeight = g_WindowedHeight;
        }
    }
    // In fullscreen a pending size is only remembered as the windowed size; the back buffer keeps
    // the monitor's.
    if (pending) {
        g_WindowedWidth = g_PendingWidth;
        g_WindowedHeight = g_PendingHeight;
        if (!g_FullscreenRequested) {
            g_BackBufferWidth = g_PendingWidth;
            g_BackBufferHeight = g_PendingHeight;
        }
    }
    if (g_FullscreenRequested) {
        if (!g_SizeUnchanged) {
            g_pDebugConsole->Printf("Resizing fullscreen window...");
            PlaceWindow((monitorWidth - g_BackBufferWidth) / 2, (monitorHeight - g_BackBufferHeight) / 2, g_BackBufferWidth,
                        g_BackBufferHeight);
        }
        GraphicsCreateSwapChain(g_SwapChainWindow, g_BackBufferWidth, g_BackBufferHeight, g_InitFlags);
    } else {
        if (!g_SizeUnchanged) {
            g_FrameWidth = g_BackBufferWidth = g_WindowedWidth;
            g_FrameHeight = g_BackBufferHeight = g_WindowedHeight;
        }
        // This call is what leaves fullscreen, so the window is placed after it, whereas the
        // fullscreen branch places it before.
        GraphicsCreateSwapChain(g_SwapChainWindow, g_BackBufferWidth, g_BackBufferHeight, g_InitFlags);
        if (!g_SizeUnchanged) {
            g_pDebugConsole->Printf("Resizing window...");
            PlaceWindow((monitorWidth - g_BackBufferWidth) / 2, (monitorHeight - g_BackBufferHeight) / 2, g_BackBufferWidth,
                        g_BackBufferHeight);
        }
    }
    g_SizeUnchanged = 0;
    // Corrects the sizes before the view area below is set from them.
    FollowWindowSize();
    RecreateBackBufferTexture();
    SetScreenViewArea(g_BackBufferWidth, g_BackBufferHeight);
    ClearTargets(0, 1.0f, 0, 7);
    // GraphicsCreateSwapChain clears these too, but returns before doing so when there is no
    // device.
    g_PendingWidth = g_PendingHeight = -1;
}

// Resizes the window while the reset is still counting down. The pending pair is kept, because
// GraphicsApplyWindowMode has yet to take it.
void ApplyPendingWindowSize()
{
    if (g_DisplayResetCountdown <= 0 || g_FullscreenRequested || g_PendingWidth == -1)
        return;
    int x = 0;
    int y = 0;
    MainWindow_GetClientPosition(&x, &y);
    PlaceWindow(x, y, g_PendingWidth, g_PendingHeight);
    SetScreenViewArea(g_PendingWidth, g_PendingHeight);
}

void GraphicsDeviceLost()
{
    // GL objects die with their context: release them while it is still current, then make a
    // new context and everything that is made at start-up. Textures come back on first use.
    if (GraphicsHasDevice()) {
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
        g_GL.Flush();
    }
    SurfaceFreeAll();
    ReleaseDeviceObjects();
    // Null makes GraphicsCreateSwapChain treat the new context as a first creation instead of a
    // resize.
    g_SwapChain = nullptr;
    DestroyContext();
    if (!GraphicsCreateDevice())
        return;
    GraphicsCreateSwapChain(g_SwapChainWindow, g_SwapChainWidth, g_SwapChainHeight, g_SwapChainFlags);
    RestoreDeviceObjects();
    // The stack and the bindings may still refer to objects released above, so both are emptied.
    for (GR_RenderTargetLevel& level : g_RenderTargetStack)
        level = GR_RenderTargetLevel{};
    for (GR_Texture*& bound : g_BoundTextures)
        bound = nullptr;
}

void GraphicsShutdown()
{
    // Shutting down must not bring up a device that was never used.
    g_DevicePending = false;
    // These run with or without a device, and ReleaseDeviceObjects calls them again below, so they
    // have to bear being called twice.
    FreeBackBufferTargets();
    ReleaseVertexBuffers();
    ReleaseStateObjects();
    g_SwapChain = nullptr;
    if (GraphicsHasDevice()) {
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
        g_GL.Flush();
        SurfaceFreeAll();
        ReleaseDeviceObjects();
        DestroyContext();
    }
    GL_UnloadFunctions();
    if (s_DeviceWindow != nullptr) {
        SDL_DestroyWindow(s_DeviceWindow);
        s_DeviceWindow = nullptr;
    }
}

void SetMaxTextureSize()
{
    GLint size = 2048;
    if (GraphicsHasDevice())
        g_GL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // Keeps the limit between 2048 and MAX_TEXTURE_SIDE. Without a device the result is the lower
    // end.
    g_MaxTextureSize = size > MAX_TEXTURE_SIDE ? MAX_TEXTURE_SIDE : (size < 2048 ? 2048 : size);
}

int GetBackBufferWidth()
{
    return g_FrameWidth;
}

int GetBackBufferHeight()
{
    return g_FrameHeight;
}

int GetDisplayWidth()
{
    return g_DisplayWidth;
}

int GetDisplayHeight()
{
    return g_DisplayHeight;
}

void GetMonitorSize(int* width, int* height)
{
    if (!MainWindow_GetDisplaySize(g_SwapChainWindow, width, height)) {
        *width = g_DisplayWidth;
        *height = g_DisplayHeight;
    }
}

int GetCursorScreenX()
{
    int x = 0;
    int y = 0;
    MainWindow_GetCursorScreenPos(&x, &y);
    return x;
}

int GetCursorScreenY()
{
    int x = 0;
    int y = 0;
    MainWindow_GetCursorScreenPos(&x, &y);
    return y;
}

void SetCursorScreenPos(int x, int y)
{
    // Without focus the pointer is in use elsewhere, so the request is dropped.
    if (g_WindowHasFocus)
        MainWindow_SetCursorScreenPos(x, y);
}

void GraphicsSetMultisample(int count)
{
    // With a mask of 14, a count of 8 is kept and 16 becomes 0. Until ProbeMultisample has run the
    // mask is 0 and so is the result.
    g_MultisampleLevel = (count != 0 && (static_cast<uint32_t>(count) & g_MultisampleSupport) != 0) ? count : 0;
}

void GraphicsSetVsync(bool enable)
{
    g_VsyncEnabled = enable ? 1 : 0;
}

void GraphicsPrepareForDialog() {}

bool GraphicsShadersSupported()
{
    return true;
}
