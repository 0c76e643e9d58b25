#include "platform/gpu/GL_Context.h"

#include "platform/gpu/GL_Api.h"
#include "platform/timer/Platform_Timer.h"

#include <cstdio>
#include <cstring>

namespace {

bool g_ForcedLoss = false;
bool g_RefuseSwapInterval = false;
bool g_SwapKeepsPixels = false;

// Frames the driver may still be drawing when the next one begins: one to draw while the next is
// built, one more to spare, as a swap chain queues them.
constexpr int kFramesInFlight = 2;
GLsync g_FrameFences[kFramesInFlight] = {};
int g_NextFence = 0;
// How long a swap waits at most for the oldest frame in flight.
constexpr GLuint64 kFrameWaitNanoseconds = 1'000'000'000;
int64_t g_SlowFrameWait = 0;

// Deleting needs the fences' context current with its entry points loaded.
void ForgetFrameFences(bool deleteThem)
{
    for (GLsync& fence : g_FrameFences) {
        if (fence != nullptr && deleteThem)
            g_GL.DeleteSync(fence);
        fence = nullptr;
    }
    g_NextFence = 0;
}

// Two clears of distinct colours, each swapped and read back: a buffer that flips or is thrown
// away on a swap cannot give both back.
bool ProbeSwapKeepsPixels(SDL_Window* window)
{
    static constexpr uint8_t kColours[2][4] = {{51, 102, 153, 255}, {204, 153, 102, 255}};
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The swaps must not wait for a vertical blank of a window not shown yet.
    const int interval = SDL_GL_GetSwapInterval();
    SDL_GL_SetSwapInterval(0);
    bool kept = true;
    for (const auto& colour : kColours) {
        const float rgba[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f};
        GL_ClearWindowColour(rgba);
        SDL_GL_SwapWindow(window);
        uint8_t pixel[4] = {};
        g_GL.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        kept = kept && std::memcmp(pixel, colour, 4) == 0;
    }
    SDL_GL_SetSwapInterval(interval);
    while (g_GL.GetError() != GL_NO_ERROR) {
    }
    return kept;
}

bool ContextHasClipControl()
{
    GLint major = 0;
    GLint minor = 0;
    g_GL.GetIntegerv(GL_MAJOR_VERSION, &major);
    g_GL.GetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 4 || (major == 4 && minor >= 5) || GL_HasExtension("GL_ARB_clip_control");
}

} // namespace

void GL_SetWindowAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // The window takes the frame's own depth and stencil when the frame is drawn straight into
    // it, in the layout of the render targets' depth buffers.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

bool GL_WindowCanCarryContext(SDL_Window* window)
{
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0;
}

SDL_Window* GL_CreateDeviceWindow(int width, int height, std::string* error)
{
    GL_SetWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width > 0 ? width : 1,
                                          height > 0 ? height : 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr)
        *error = SDL_GetError();
    return window;
}

SDL_GLContext GL_CreateContext(SDL_Window* window, std::string* error)
{
    g_ForcedLoss = false;
    if (window == nullptr) {
        *error = "no window";
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        *error = SDL_GetError();
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        *error = SDL_GetError();
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    const char* missing = nullptr;
    if (!GL_LoadFunctions(&missing)) {
        *error = std::string("the context has no ") + missing;
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    if (!ContextHasClipControl()) {
        *error = "the context offers neither OpenGL 4.5 nor GL_ARB_clip_control";
        GL_UnloadFunctions();
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    g_SwapKeepsPixels = ProbeSwapKeepsPixels(window);
    ForgetFrameFences(false);
    return context;
}

void GL_DestroyContext(SDL_GLContext context)
{
    if (context == nullptr)
        return;
    ForgetFrameFences(GL_Loaded());
    GL_UnloadFunctions();
    SDL_GL_DeleteContext(context);
    g_ForcedLoss = false;
}

bool GL_SetSwapInterval(int interval)
{
    if (g_RefuseSwapInterval)
        return false;
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void GL_RefuseSwapInterval(bool refuse)
{
    g_RefuseSwapInterval = refuse;
}

int64_t GL_SwapWindow(SDL_Window* window)
{
    // Swapping a window without buffers to exchange (an off-screen one) hands the driver nothing
    // and holds nothing back: a software rasterizer would go on gathering frames, dozens of them
    // each with the memory of its binned triangles, while the frames counted as shown are not
    // drawn yet. The frame goes to the driver here, and the oldest still being drawn is waited for.
    const GLsync fence = g_GL.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    g_GL.Flush();
    GLsync& oldest = g_FrameFences[g_NextFence];
    int64_t waited = 0;
    if (oldest != nullptr) {
        const int64_t start = PlatformTimer_NowMicroseconds();
        g_GL.ClientWaitSync(oldest, 0, kFrameWaitNanoseconds);
        PlatformTimer_SleepMicroseconds(g_SlowFrameWait);
        waited = PlatformTimer_NowMicroseconds() - start;
        g_GL.DeleteSync(oldest);
    }
    oldest = fence;
    g_NextFence = (g_NextFence + 1) % kFramesInFlight;
    SDL_GL_SwapWindow(window);
    return waited;
}

void GL_SlowFrameWait(int64_t microseconds)
{
    g_SlowFrameWait = microseconds;
}

bool GL_SwapKeepsPixels()
{
    return g_SwapKeepsPixels;
}

void GL_ClearWindowColour(const float rgba[4])
{
    // glClearBufferfv leaves the colour alone where the window has one buffer that the driver
    // names the back buffer for drawing and the front one for reading; glClear finds it.
    g_GL.ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    g_GL.Clear(GL_COLOR_BUFFER_BIT);
}

void GL_DrawableSize(SDL_Window* window, int* width, int* height)
{
    SDL_GL_GetDrawableSize(window, width, height);
}

bool GL_ContextLost(int32_t* reason)
{
    if (g_ForcedLoss) {
        *reason = GL_FORCED_LOSS_REASON;
        return true;
    }
    if (g_GL.GetGraphicsResetStatus == nullptr)
        return false;
    const GLenum status = g_GL.GetGraphicsResetStatus();
    *reason = static_cast<int32_t>(status);
    return status != GL_NO_ERROR;
}

void GL_ForceContextLoss()
{
    g_ForcedLoss = true;
}
