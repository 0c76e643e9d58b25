#pragma once
// The main window as the engine sees it: its creation from the header's size and flags, the
// state its event handler keeps, the handler itself (the window procedure, which writes the
// pending input copy) and the message pump.
#include <SDL.h>

#include <cstdint>

// Header window flags that the window reads.
constexpr uint32_t WINDOWFLAG_START_FULLSCREEN = 0x1;
constexpr uint32_t WINDOWFLAG_KEEP_ASPECT = 0x10;
constexpr uint32_t WINDOWFLAG_SHOW_CURSOR = 0x20;
constexpr uint32_t WINDOWFLAG_RESIZABLE = 0x40;
constexpr uint32_t WINDOWFLAG_NO_CAPTION = 0x4000;
constexpr uint32_t WINDOWFLAG_BUILTIN_SPLASH = 0x10000;

extern uint32_t g_WindowStyle;           // the windowed style (MAINWINDOW_* bits of the layer)
extern int32_t g_WindowWidth, g_WindowHeight;              // the client size the window recorded
extern int32_t g_DefaultWindowWidth, g_DefaultWindowHeight; // the header's size
extern int32_t g_CaptureCount;           // mouse buttons held over the window
extern uint8_t g_WindowSizing;           // the user drags the border
extern uint8_t g_WindowSizeChanged;      // the renderer clears it once it has adapted
extern uint8_t g_SkipFirstSize;          // the first size event after start is not a resize
extern uint8_t g_WindowDestroyed;
extern uint8_t g_MainWindowShown;        // the window is on the screen (the mouse events need it)
extern int32_t g_CurrentCursor;          // index into the cursor table

// Fits the header's client size to a screen: the width to the screen, then the height to the
// screen less the decoration (none when borderless), scaling the other side when the aspect is
// kept.
void FitWindowToScreen(int* width, int* height, int screenWidth, int screenHeight, int decorationHeight,
                       uint32_t windowFlags);

// The window procedure: one SDL event, as the window messages it stands for.
void MainWindowProc(const SDL_Event& event);
void MainWindow_KeyDown(int virtualKey, bool wasDown);
void MainWindow_KeyUp(int virtualKey);
void BringMainWindowToFront();

void ProcessMessages();
void PumpPendingMessages();
void CreateMainWindow(int width, int height);
void DestroyMainWindow();
void FocusMainWindow();
