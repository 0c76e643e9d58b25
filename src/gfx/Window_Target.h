#pragma once
// Render targets kept in the window. While a texture's pixels live in the window's own
// framebuffer, drawing into that texture draws straight into the window, and a finished frame
// reaches the screen without a copy. Some drivers finish all queued drawing before a rendered
// texture can be read, so each copy of a frame costs a wait; without it a frame is rasterized
// once, into the window. Whatever needs a texture's own pixels (a read, a draw from it, a bind
// beside other targets) first gets them back, unchanged.
//
// Besides the texture held, the window may stand for a second one, shadowed: the application
// surface after the room is drawn, whose pixels are the frame's until something else is drawn.
struct GR_Texture;
struct GR_RenderTargetLevel;

// Cleared by tests to compare frames drawn both ways.
extern bool g_WindowTargetAllowed;

// The texture whose pixels are in the window now, or null.
GR_Texture* WindowTarget_Texture();

// At the start of a frame: moves the texture's colour, depth and stencil into the window, unless
// they are there already. Refused (false) when the window cannot stand in for it: another size,
// a window that loses its pixels on a swap, a multisampled texture, or a recent read of it.
bool WindowTarget_Enter(GR_Texture* texture);

// Before the texture itself is read, written or bound beside other targets: gives it back its
// pixels from the window and binds the current targets again. Nothing when the window holds none
// of them.
void WindowTarget_Leave(const GR_Texture* texture);

// Before anything is drawn, cleared or copied into the window: a shadowed texture takes its
// pixels back first, and a depth clear left pending for the held texture is done.
void WindowTarget_BeforeWrite();

// A new device: the window holds nothing, and what was learnt of the last one is forgotten.
void WindowTarget_Reset();

// The texture's device objects are going away: the window keeps nothing for it.
void WindowTarget_Forget(const GR_Texture* texture);

// True when the level draws into the window's texture alone, so that the window is its target.
bool WindowTarget_IsLevel(const GR_RenderTargetLevel& level);

// Copies source, single-sampled and of the window's texture's size and format, onto the window
// while that texture is the bound target (CopyTextureOntoTarget checks both).
bool WindowTarget_CopyOnto(GR_Texture* source);

// A frame drawn through a surface that covers the whole window. Exchange gives the window to
// the surface, whose pixels are copied in unless the window shadows them already; the pixels of
// the texture held until then are thrown away, so the caller must know that nothing reads them
// before they are covered. The targets are bound again by the caller's next change of target.
bool WindowTarget_Exchange(GR_Texture* surface);
// After the surface is drawn: the window becomes the texture's again, now showing the surface,
// which it shadows.
void WindowTarget_HandOver(GR_Texture* texture);
// The held texture's depth and stencil are cleared (to 1 and 0) before the window is next
// written or the texture read.
void WindowTarget_PendDepthClear();
// True when the window shows the texture's pixels, untouched since it was shadowed.
bool WindowTarget_Shadows(const GR_Texture* texture);
