/*
 * Wraps SDL's window, display, mouse and cursor calls around one shared window, g_hMainWindow, and
 * mostly does nothing or answers a neutral value while that pointer is null. MainWindow_Create
 * returns its window without storing it, and MainWindow_Destroy does not clear the pointer, so
 * both are up to the caller. Cursors are loaded into a table once video is running and then chosen
 * by index. A quit travels from MainWindow_PostQuit to MainWindow_TakeQuit through an atomic flag.
 */
#include "platform/window/Main_Window.h"

#include "platform/gpu/GL_Context.h"

#include <atomic>
#include <cstring>

SDL_Window* g_hMainWindow = nullptr;

namespace {

// A null entry is meaningful: MainWindow_ApplyCursor hides the pointer for it.
SDL_Cursor* s_cursors[MAINWINDOW_CURSOR_COUNT] = {};
// The client size before the window went fullscreen.
int s_windowedWidth = 0, s_windowedHeight = 0;
// A posted quit waits here rather than in SDL's queue: SDL returns an event pushed while the
// queue is being drained only at the next drain, and the pump must see the quit in the same one.
std::atomic<bool> s_quitPosted{false};
// What tests made MainWindow_IsActive answer; -1: ask the system.
int s_activeOverride = -1;

SDL_Window* Target(SDL_Window* window)
{
    return window != nullptr ? window : g_hMainWindow;
}

// The offscreen and dummy drivers draw no caption or frame. A null name means that no video driver
// is running, which is treated the same way.
bool UndecoratedDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

} // namespace

// The window stays hidden until it is shown explicitly, so the caller can finish setting it up
// first. Null means that video or the window could not be started.
SDL_Window* MainWindow_Create(int width, int height, uint32_t style)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    // The window procedure posts its own quit on a close request; SDL must not add another.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (!(style & MAINWINDOW_NO_GL)) {
        // SDL reads the GL attributes while it creates the window, so they have to be set before
        // SDL_CreateWindow.
        GL_SetWindowAttributes();
        flags |= SDL_WINDOW_OPENGL;
    }
    if (style & MAINWINDOW_BORDERLESS)
        flags |= SDL_WINDOW_BORDERLESS;
    if (style & MAINWINDOW_RESIZABLE)
        flags |= SDL_WINDOW_RESIZABLE;
    return SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
}

void MainWindow_Destroy(SDL_Window* window)
{
    if (window != nullptr)
        SDL_DestroyWindow(window);
}

void ShowMainWindow()
{
    if (g_hMainWindow != nullptr)
        SDL_ShowWindow(g_hMainWindow);
}

// Asks about the first display and needs no window. On failure *width and *height are left
// untouched.
bool MainWindow_GetScreenSize(int* width, int* height)
{
    SDL_DisplayMode mode;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

int MainWindow_DecorationHeight()
{
    if (UndecoratedDriver())
        return 0;
    int top = 0, left = 0, bottom = 0, right = 0;
    // The call fails where the system cannot tell the border sizes, and the estimate below is used
    // then as well. Left and right do not count towards the height.
    if (g_hMainWindow != nullptr && SDL_GetWindowBordersSize(g_hMainWindow, &top, &left, &bottom, &right) == 0)
        return top + bottom;
    return 30; // a common caption and frame when no window exists yet to ask
}

void MainWindow_PlaceClient(int x, int y, int width, int height)
{
    if (g_hMainWindow == nullptr)
        return;
    SDL_SetWindowSize(g_hMainWindow, width, height);
    SDL_SetWindowPosition(g_hMainWindow, x, y);
}

void MainWindow_MoveClient(int x, int y)
{
    if (g_hMainWindow != nullptr)
        SDL_SetWindowPosition(g_hMainWindow, x, y);
}

void MainWindow_GetClientPosition(int* x, int* y)
{
    *x = *y = 0;
    if (g_hMainWindow != nullptr)
        SDL_GetWindowPosition(g_hMainWindow, x, y);
}

bool MainWindow_GetClientSize(int* width, int* height)
{
    *width = *height = 0;
    if (g_hMainWindow == nullptr)
        return false;
    SDL_GetWindowSize(g_hMainWindow, width, height);
    return true;
}

// True when SDL accepted the change, also when the window was already in the requested state.
bool MainWindow_SetFullscreen(bool fullscreen)
{
    if (g_hMainWindow == nullptr)
        return false;
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test
    // recognises both kinds.
    const bool wasFullscreen = (SDL_GetWindowFlags(g_hMainWindow) & SDL_WINDOW_FULLSCREEN) != 0;
    // Saved just on the way in. A repeated request while fullscreen would otherwise replace a
    // saved 1280x720 with the size of the screen.
    if (fullscreen && !wasFullscreen)
        SDL_GetWindowSize(g_hMainWindow, &s_windowedWidth, &s_windowedHeight);
    // The desktop kind covers the screen at its present resolution, without switching the display
    // mode.
    if (SDL_SetWindowFullscreen(g_hMainWindow, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return false;
    // Leaving fullscreen gives the window back the size it had before, as a desktop does; not
    // every video driver does it itself.
    if (!fullscreen && wasFullscreen && s_windowedWidth > 0 && s_windowedHeight > 0)
        SDL_SetWindowSize(g_hMainWindow, s_windowedWidth, s_windowedHeight);
    return true;
}

// A null window stands for the main one; with neither, or when SDL cannot place the window, the
// first display is used. The outputs are written on success alone.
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

// Takes the current mode, not the desktop's. 0 means unknown, either from here or from SDL itself,
// so callers must not divide by it unchecked.
int MainWindow_GetRefreshRate()
{
    const int display = MainWindow_GetDisplayIndex();
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

void MainWindow_GetDisplayDpi(float* x, float* y)
{
    constexpr float kDefaultDpi = 96.0f;
    const int display = MainWindow_GetDisplayIndex();
    float horizontal = 0.0f, vertical = 0.0f;
    // If either axis is missing, both take the default, so that a real value is never paired with
    // an invented one.
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, nullptr, &horizontal, &vertical) != 0 || horizontal <= 0.0f ||
        vertical <= 0.0f)
        horizontal = vertical = kDefaultDpi;
    *x = horizontal;
    *y = vertical;
}

void MainWindow_GetCursorScreenPos(int* x, int* y)
{
    *x = *y = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_GetGlobalMouseState(x, y);
}

void MainWindow_SetCursorScreenPos(int x, int y)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WarpMouseGlobal(x, y);
}

void MainWindow_SetClientCursorPos(int x, int y)
{
    if (g_hMainWindow != nullptr)
        SDL_WarpMouseInWindow(g_hMainWindow, x, y);
}

void MainWindow_SetTitle(const char* utf8)
{
    if (g_hMainWindow != nullptr)
        SDL_SetWindowTitle(g_hMainWindow, utf8 != nullptr ? utf8 : "");
}

// SDL refuses a minimum below 1, so an absent one becomes 1. A maximum given for one side, such as
// 800 by 0, is passed on as 800 by 16384.
void MainWindow_SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    if (g_hMainWindow == nullptr)
        return;
    SDL_SetWindowMinimumSize(g_hMainWindow, minWidth > 0 ? minWidth : 1, minHeight > 0 ? minHeight : 1);
    // SDL reads 0 as no limit only when both sides are 0; a missing side gets a size past any screen.
    constexpr int kNoLimit = 16384;
    if (maxWidth <= 0 && maxHeight <= 0)
        SDL_SetWindowMaximumSize(g_hMainWindow, 0, 0);
    else
        SDL_SetWindowMaximumSize(g_hMainWindow, maxWidth > 0 ? maxWidth : kNoLimit, maxHeight > 0 ? maxHeight : kNoLimit);
}

void MainWindow_Minimise()
{
    if (g_hMainWindow != nullptr)
        SDL_MinimizeWindow(g_hMainWindow);
}

void MainWindow_Restore()
{
    if (g_hMainWindow != nullptr)
        SDL_RestoreWindow(g_hMainWindow);
}

// Showing comes first, because a hidden window can be neither raised nor given the focus.
void MainWindow_BringToFront()
{
    if (g_hMainWindow == nullptr)
        return;
    SDL_ShowWindow(g_hMainWindow);
    SDL_RaiseWindow(g_hMainWindow);
    SDL_SetWindowInputFocus(g_hMainWindow);
}

bool MainWindow_IsActive()
{
    if (s_activeOverride >= 0)
        return s_activeOverride != 0;
    // SDL reports a null focus when another program has the keyboard. Without the null check, a
    // missing window would compare equal to it and count as active.
    return g_hMainWindow != nullptr && SDL_GetKeyboardFocus() == g_hMainWindow;
}

// Any negative value returns to asking the system, and any positive one counts as 1.
void MainWindow_SetActiveForTests(int active)
{
    s_activeOverride = active < 0 ? -1 : (active != 0 ? 1 : 0);
}

void MainWindow_SetCaptureMouse(bool capture)
{
    if (g_hMainWindow != nullptr)
        SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void MainWindow_LoadCursors()
{
    // The position in this table is the cursor index that callers use, so its order must not
    // change. Indices 1 and 15 hold -1 and stay null, which hides the pointer; so does a cursor
    // that SDL fails to create.
    static constexpr int kSystem[MAINWINDOW_CURSOR_COUNT] = {
        SDL_SYSTEM_CURSOR_ARROW,    -1, SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,        SDL_SYSTEM_CURSOR_SIZENWSE,
        SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_ARROW,         SDL_SYSTEM_CURSOR_WAIT,
        SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,            SDL_SYSTEM_CURSOR_WAITARROW,
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZEALL,       -1,
    };
    // Frees an earlier set first, so that loading twice leaks nothing.
    MainWindow_FreeCursors();
    for (int i = 0; i < MAINWINDOW_CURSOR_COUNT; ++i)
        if (kSystem[i] >= 0)
            s_cursors[i] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(kSystem[i]));
}

void MainWindow_FreeCursors()
{
    // Iterates by reference so that the null reaches the table itself; a second call then finds
    // nothing to free.
    for (SDL_Cursor*& cursor : s_cursors) {
        if (cursor != nullptr)
            SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
}

void MainWindow_ApplyCursor(int index)
{
    // An index outside the table leaves the pointer as it is, unlike an empty entry, which hides
    // it.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || index < 0 || index >= MAINWINDOW_CURSOR_COUNT)
        return;
    if (s_cursors[index] == nullptr) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_SetCursor(s_cursors[index]);
    // Needed after an empty entry has hidden the pointer, as setting a cursor does not show it
    // again.
    SDL_ShowCursor(SDL_ENABLE);
}

// May be called from any thread. Several posts before the next take count as one quit.
void MainWindow_PostQuit()
{
    s_quitPosted.store(true);
}

// Reads and clears in one atomic step, so a quit is handed out once and one posted at the same
// moment is not lost.
bool MainWindow_TakeQuit()
{
    return s_quitPosted.exchange(false);
}

// With the handlers in place, these signals arrive as SDL quit events instead of ending the
// process at once. No window or video is needed for it.
void MainWindow_CatchQuitSignals()
{
    // SDL installs its SIGTERM and SIGINT handlers as its event queue starts.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        SDL_InitSubSystem(SDL_INIT_EVENTS);
}
