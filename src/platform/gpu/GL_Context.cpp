#include "platform/gpu/GL_Context.h"

#include "platform/gpu/GL_Api.h"


#include <cstdio>
#include <cstring>

namespace {

bool g_ForcedLoss = false;
bool g_RefuseSwapInterval = false;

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
    // Frames are drawn into framebuffer objects with their own depth buffers; the window only
    // receives the finished image, or a game's drawing straight to it, whose clip masks need the
    // stencil.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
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
    return context;
}

void GL_DestroyContext(SDL_GLContext context)
{
    if (context == nullptr)
        return;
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

void GL_SwapWindow(SDL_Window* window)
{
    SDL_GL_SwapWindow(window);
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
