#pragma once
// A main window with the renderer on it and a frame begun, as the debug overlay's drawing tests
// need it, and its teardown.
#include "game/Debug_Overlay.h"
#include "game/Game_Header.h"
#include "game/Room.h"
#include "gfx/Embedded_Blocks.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Present.h"
#include "platform/window/Main_Window.h"
#include "core/CommandLine_Switches.h"
#include "shell/Window_Main.h"

#include <SDL.h>
#include <gtest/gtest.h>

inline void OpenOverlayScreen(int width, int height)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SetEmbeddedBlocks(EmbeddedBlocks_Image());
    CreateMainWindow(width, height);
    ASSERT_NE(g_hMainWindow, nullptr);
    ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, width, height, 0));
    ASSERT_TRUE(BeginFrame());
    g_WindowWidth = width;
    g_WindowHeight = height;
    g_pCurrentRoom = nullptr;
    g_GameHeader.overlayName = nullptr; // an earlier test's game data is gone
    g_DebugOverlayFlags = 0;
}

inline void CloseOverlayScreen()
{
    g_DebugOverlayFlags = 0;
    if (g_SceneBegun)
        GraphicsEndScene();
    GraphicsFrontEndShutdown();
    DestroyMainWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
