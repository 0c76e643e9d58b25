#pragma once
// The GL context of the main window: creation with the checks the renderer needs, the swap
// interval, buffer swaps and the detection of a lost context.
#include <SDL.h>

#include <cstdint>
#include <string>

// Asks SDL for what the renderer's context needs; must run before the window is created.
void GL_SetWindowAttributes();

// True when a context can be made on the window.
bool GL_WindowCanCarryContext(SDL_Window* window);

// A hidden window of the client size that only carries a context, for when the main window
// carries none. Null on failure, with SDL's reason in *error.
SDL_Window* GL_CreateDeviceWindow(int width, int height, std::string* error);

// Creates a 3.3 core context (or later) on the window, makes it current and loads the entry
// points. Null on failure, with the reason (the SDL error or the missing capability) in *error.
SDL_GLContext GL_CreateContext(SDL_Window* window, std::string* error);

void GL_DestroyContext(SDL_GLContext context);

// Sets the swap interval; false when the driver refuses it.
bool GL_SetSwapInterval(int interval);

// Hands the frame's drawing to the driver and shows it, after the frame two before it is drawn.
// Returns the microseconds spent waiting for that earlier frame: the driver's drawing, which is
// no part of a wait for the vertical blank.
int64_t GL_SwapWindow(SDL_Window* window);

// Whether the window's framebuffer keeps its pixels across a buffer swap, as an off-screen
// buffer does and a flipping double buffer does not. Found out once per context, when it is made,
// by clearing, swapping and reading back.
bool GL_SwapKeepsPixels();

// Clears the colour of the window's framebuffer, which must be bound, within the scissor and the
// colour mask.
void GL_ClearWindowColour(const float rgba[4]);

// The size in pixels of the window's framebuffer.
void GL_DrawableSize(SDL_Window* window, int* width, int* height);

// True when the current context was lost (reset by the driver, or by GL_ForceContextLoss);
// *reason receives the reset status.
bool GL_ContextLost(int32_t* reason);

// Makes the context report itself lost until it is destroyed; tests drive device-loss recovery
// with it.
void GL_ForceContextLoss();

// Makes every later swap-interval request fail (as on drivers that cannot set one), or lifts
// that; tests drive the fallback to sleep pacing with it.
void GL_RefuseSwapInterval(bool refuse);

// Makes every later wait for a frame still being drawn last this many microseconds longer, as
// with a driver that draws slowly, or lifts that with 0; tests drive the pacing with it.
void GL_SlowFrameWait(int64_t microseconds);

// The reason the forced loss reports.
constexpr int32_t GL_FORCED_LOSS_REASON = 0x8253; // GL_GUILTY_CONTEXT_RESET
