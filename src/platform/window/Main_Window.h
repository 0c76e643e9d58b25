#pragma once
// The main window: one SDL window that carries the renderer's GL context. This is the least the
// renderer needs; input, focus tracking and the window built-ins complete it.
#include <SDL.h>

extern SDL_Window* g_hMainWindow;

// Creates the main window hidden, with a GL-capable surface of the given client size, and sets
// the renderer's frame size to that size. On failure g_hMainWindow stays null.
void CreateMainWindow(int width, int height);
void DestroyMainWindow();
void ShowMainWindow();
// Takes every pending window event off the queue.
void ProcessMessages();

// Window placement and the display it is on. The window argument may be null (the main window).
void MainWindow_PlaceClient(int x, int y, int width, int height);
void MainWindow_GetClientPosition(int* x, int* y);
bool MainWindow_SetFullscreen(bool fullscreen);
bool MainWindow_GetDisplaySize(SDL_Window* window, int* width, int* height);
int MainWindow_GetDisplayIndex();
// The refresh rate of the window's display mode in Hz; 0 when unknown.
int MainWindow_GetRefreshRate();
void MainWindow_GetCursorScreenPos(int* x, int* y);
void MainWindow_SetCursorScreenPos(int x, int y);
