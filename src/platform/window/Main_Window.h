#pragma once
// The main window layer over SDL: one SDL window that carries the renderer's GL context, its
// placement, caption, cursors and focus, and the quit message.
// The engine's window code (shell/Window_Main.h) decides what to do with them.
#include <SDL.h>

#include <cstdint>

extern SDL_Window* g_hMainWindow;

// Style bits of the layer's window.
constexpr uint32_t MAINWINDOW_BORDERLESS = 0x1;
constexpr uint32_t MAINWINDOW_RESIZABLE = 0x2;
// A window that carries no GL context. Making a window GL-capable loads the GL driver, which costs
// more than the rest of start-up; a run that shows nothing draws, if at all, on a window of the
// device's own (GL_CreateDeviceWindow).
constexpr uint32_t MAINWINDOW_NO_GL = 0x4;

// Makes the (hidden, GL-capable unless MAINWINDOW_NO_GL) window with the client size centred on the primary display.
// Null on failure; the error text is SDL's.
SDL_Window* MainWindow_Create(int width, int height, uint32_t style);
void MainWindow_Destroy(SDL_Window* window);
void ShowMainWindow();
// The primary display's size; false when the layer cannot tell.
bool MainWindow_GetScreenSize(int* width, int* height);
// Height a window manager adds above and below the client area (caption and frames); 0 when
// windows have no decoration (offscreen, no window manager).
int MainWindow_DecorationHeight();

// Window placement and the display it is on. The window argument may be null (the main window).
void MainWindow_PlaceClient(int x, int y, int width, int height);
void MainWindow_MoveClient(int x, int y);
void MainWindow_GetClientPosition(int* x, int* y);
bool MainWindow_GetClientSize(int* width, int* height);
bool MainWindow_SetFullscreen(bool fullscreen);
bool MainWindow_GetDisplaySize(SDL_Window* window, int* width, int* height);
int MainWindow_GetDisplayIndex();
// The refresh rate of the window's display mode in Hz; 0 when unknown.
int MainWindow_GetRefreshRate();
// The screen's horizontal and vertical pixels per inch; 96 each when the display cannot tell.
void MainWindow_GetDisplayDpi(float* x, float* y);
void MainWindow_GetCursorScreenPos(int* x, int* y);
void MainWindow_SetCursorScreenPos(int x, int y);
void MainWindow_SetClientCursorPos(int x, int y);
void MainWindow_SetTitle(const char* utf8);
void MainWindow_SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
void MainWindow_Minimise();
void MainWindow_Restore();
// Raises the window above the others and gives it the input focus.
void MainWindow_BringToFront();
void MainWindow_SetCaptureMouse(bool capture);
// The main window is the active one: it has the keyboard focus. Tests set the answer (-1: ask the
// system again), as a window of the offscreen driver never gets the focus.
bool MainWindow_IsActive();
void MainWindow_SetActiveForTests(int active);

// The cursor table: 16 system cursors in the window's order (arrow, none, cross, I-beam, the
// NE/SW, N/S, NW/SE and W/E sizing arrows, up arrow, wait, hand, no, application starting,
// help, the four-way arrow, none). Index 1 and 15 hide the cursor.
constexpr int MAINWINDOW_CURSOR_COUNT = 16;
void MainWindow_LoadCursors();
void MainWindow_FreeCursors();
void MainWindow_ApplyCursor(int index);

// Posts a quit message; the pump ends the main loop when it takes it (before any later event).
void MainWindow_PostQuit();
bool MainWindow_TakeQuit();

// Starts the event queue ahead of the window: from then on a SIGTERM or SIGINT waits in it as a
// system quit for the pump, where before it ended the process wherever it stood. When the queue
// cannot start, the signals keep their default action.
void MainWindow_CatchQuitSignals();
