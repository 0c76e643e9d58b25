#include "platform/window/Main_Window.h"

#include "gfx/Graphics_Display.h"
#include "platform/gpu/GL_Context.h"

SDL_Window* g_hMainWindow = nullptr;

namespace {

SDL_Window* Target(SDL_Window* window)
{
    return window != nullptr ? window : g_hMainWindow;
}

} // namespace

void CreateMainWindow(int width, int height)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        GR_ReportFailure(SDL_GetError(), "SDL_InitSubSystem", __LINE__, __FILE__);
        return;
    }
    GL_SetWindowAttributes();
    g_hMainWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (g_hMainWindow == nullptr) {
        GR_ReportFailure(SDL_GetError(), "SDL_CreateWindow", __LINE__, __FILE__);
        return;
    }
    SDL_GetWindowSize(g_hMainWindow, &g_FrameWidth, &g_FrameHeight);
}

void DestroyMainWindow()
{
    if (g_hMainWindow != nullptr)
        SDL_DestroyWindow(g_hMainWindow);
    g_hMainWindow = nullptr;
}

void ShowMainWindow()
{
    if (g_hMainWindow != nullptr)
        SDL_ShowWindow(g_hMainWindow);
}

// STAND-IN: the window's event handler (keyboard, mouse, focus, sizing, close) comes with the
// input layer; until then pending events are only drained.
void ProcessMessages()
{
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void MainWindow_PlaceClient(int x, int y, int width, int height)
{
    if (g_hMainWindow == nullptr)
        return;
    SDL_SetWindowSize(g_hMainWindow, width, height);
    SDL_SetWindowPosition(g_hMainWindow, x, y);
}

void MainWindow_GetClientPosition(int* x, int* y)
{
    *x = *y = 0;
    if (g_hMainWindow != nullptr)
        SDL_GetWindowPosition(g_hMainWindow, x, y);
}

bool MainWindow_SetFullscreen(bool fullscreen)
{
    if (g_hMainWindow == nullptr)
        return false;
    return SDL_SetWindowFullscreen(g_hMainWindow, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool MainWindow_GetDisplaySize(SDL_Window* window, int* width, int* height)
{
    SDL_Window* target = Target(window);
    const int display = target != nullptr ? SDL_GetWindowDisplayIndex(target) : 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

int MainWindow_GetDisplayIndex()
{
    return g_hMainWindow != nullptr ? SDL_GetWindowDisplayIndex(g_hMainWindow) : -1;
}

int MainWindow_GetRefreshRate()
{
    const int display = MainWindow_GetDisplayIndex();
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

void MainWindow_GetCursorScreenPos(int* x, int* y)
{
    SDL_GetGlobalMouseState(x, y);
}

void MainWindow_SetCursorScreenPos(int x, int y)
{
    SDL_WarpMouseGlobal(x, y);
}
