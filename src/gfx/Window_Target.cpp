/*
 * Moves a render target's pixels between its texture and the window's framebuffer with flipping
 * blits, and records whose pixels the window has. g_Held is the texture drawn through the window,
 * g_Shadowed a second one whose pixels still have to be fetched from there, and
 * g_DepthClearPending a depth clear owed to the held one. Before the window is overwritten, the
 * shadowed texture gets its pixels back and then the owed clear is done, in that order. Blits
 * leave other framebuffers bound, so the targets are bound again afterwards, by the function
 * itself or by its caller.
 */
#include "gfx/Window_Target.h"
#include "core/Console.h"

#include "gfx/Graphics_Display.h"
#include "gfx/State_Manager.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "platform/gpu/GL_Context.h"

bool g_WindowTargetAllowed = true;

namespace {

GR_Texture* g_Held = nullptr;
GR_Texture* g_Shadowed = nullptr;
bool g_DepthClearPending = false;
// Set once the window's depth buffer has refused a render target's: frames then stay in their
// textures for the rest of the run.
bool g_Unavailable = false;
// Frames still drawn into the texture after a read of it, so that a game that reads its frame
// back every frame does not pay a copy each way.
int g_FramesDeclined = 0;
constexpr int kFramesDeclinedAfterRead = 120;

bool FitsWindow(const GR_Texture* texture)
{
    if (g_SwapChain == nullptr || !GL_SwapKeepsPixels())
        return false;
    int width = 0, height = 0;
    GL_DrawableSize(g_SwapChain, &width, &height);
    return width == texture->width && height == texture->height && width == g_BackBufferWidth &&
           height == g_BackBufferHeight;
}

bool Movable(GR_Texture* texture)
{
    EnsureD3DTexture(texture, true, -1);
    const GR_TextureObjects* objects = texture->pObjects;
    return objects != nullptr && (objects->flags & OBJ_MULTISAMPLED) == 0 && FitsWindow(texture);
}

// GL hands out one recorded error per call, so older ones are drained until none is left;
// otherwise Blit would take them for its own failure.
void DiscardErrors()
{
    while (g_GL.GetError() != GL_NO_ERROR) {
    }
}

GLbitfield BuffersOf(const GR_Texture* texture)
{
    return GL_COLOR_BUFFER_BIT |
           (texture->pObjects->depthStencil != 0 ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0);
}

// One blit between the texture and the window. It turns the image over: a texture's first row is
// the top of its image, the window's the bottom. The caller binds the targets again.
bool Blit(GR_Texture* texture, bool intoWindow, GLbitfield buffers)
{
    if (texture->pObjects == nullptr)
        return false;
    DiscardErrors();
    const int w = texture->width, h = texture->height;
    const bool depth = (buffers & GL_DEPTH_BUFFER_BIT) != 0;
    const GLenum side = intoWindow ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
    GR_BindTextureFramebuffer(side, texture, depth);
    g_GL.BindFramebuffer(intoWindow ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, 0);
    g_GL.Disable(GL_SCISSOR_TEST);
    // Destination rows run from h down to 0: with h = 720, the first row lands in the last, 719.
    // The same flip on the way back restores the image.
    g_GL.BlitFramebuffer(0, 0, w, h, 0, h, w, 0, buffers, GL_NEAREST);
    g_GL.Enable(GL_SCISSOR_TEST);
    const bool done = g_GL.GetError() == GL_NO_ERROR;
    if (depth)
        g_GL.FramebufferRenderbuffer(side, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    return done;
}

// A clear obeys the scissor test and the write masks, so all of them are opened first. The
// depth-stencil state is marked dirty because the masks were changed outside the state manager.
void ClearWindowDepth()
{
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.DepthMask(GL_TRUE);
    g_GL.StencilMask(0xFF);
    g_GL.ClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
    g_GL.Enable(GL_SCISSOR_TEST);
    g_StateManager.dirty |= DIRTY_DEPTHSTENCIL;
}

// Both steps leave the framebuffer bindings to the caller.
void Unshadow()
{
    GR_Texture* shadowed = g_Shadowed;
    g_Shadowed = nullptr;
    Blit(shadowed, false, BuffersOf(shadowed));
}

// Must run after Unshadow: until then the window's depth buffer still holds the shadowed texture's
// depth.
void SettlePendingClear()
{
    if (g_DepthClearPending) {
        g_DepthClearPending = false;
        ClearWindowDepth();
    }
}

} // namespace

GR_Texture* WindowTarget_Texture()
{
    return g_Held;
}

bool WindowTarget_Enter(GR_Texture* texture)
{
    if (texture == nullptr)
        return false;
    if (texture == g_Held)
        return true;
    // Leaving sets the count to 120, so this call is declined as well, and the new texture is
    // tried at the 121st call at the earliest.
    if (g_Held != nullptr)
        WindowTarget_Leave(g_Held);
    if (g_FramesDeclined > 0) {
        --g_FramesDeclined;
        return false;
    }
    if (!g_WindowTargetAllowed || g_Unavailable || !GraphicsHasDevice() || !Movable(texture))
        return false;
    FlushVerts();
    WindowTarget_BeforeWrite();
    const bool moved = Blit(texture, true, BuffersOf(texture));
    if (moved) {
        g_Held = texture;
    } else {
        g_Unavailable = true;
        g_pDebugConsole->Printf("The window cannot take a frame's depth buffer - frames are drawn off-screen\n");
    }
    BindRenderTargets();
    return moved;
}

void WindowTarget_Leave(const GR_Texture* texture)
{
    if (texture == nullptr)
        return;
    if (texture == g_Shadowed) {
        Unshadow();
        BindRenderTargets();
    } else if (texture == g_Held) {
        GR_Texture* held = g_Held;
        // The texture must come back with its depth cleared, so the owed clear is done before the
        // blit, and the shadowed texture is saved before the clear. With no clear pending the
        // window's pixels do not change, and the shadow can stay.
        if (g_DepthClearPending) {
            if (g_Shadowed != nullptr)
                Unshadow();
            SettlePendingClear();
        }
        g_Held = nullptr;
        g_FramesDeclined = kFramesDeclinedAfterRead;
        Blit(held, false, BuffersOf(held));
        BindRenderTargets();
    }
}

void WindowTarget_BeforeWrite()
{
    if (g_Shadowed == nullptr && !g_DepthClearPending)
        return;
    if (g_Shadowed != nullptr)
        Unshadow();
    SettlePendingClear();
    BindRenderTargets();
}

void WindowTarget_Reset()
{
    g_Held = g_Shadowed = nullptr;
    g_DepthClearPending = false;
    g_Unavailable = false;
    g_FramesDeclined = 0;
}

void WindowTarget_Forget(const GR_Texture* texture)
{
    if (texture == nullptr)
        return;
    if (texture == g_Held) {
        g_Held = nullptr;
        g_DepthClearPending = false;
    }
    if (texture == g_Shadowed)
        g_Shadowed = nullptr;
}

bool WindowTarget_IsLevel(const GR_RenderTargetLevel& level)
{
    return g_Held != nullptr && level.colour[0] == g_Held && level.depth == g_Held && level.colour[1] == nullptr &&
           level.colour[2] == nullptr && level.colour[3] == nullptr;
}

bool WindowTarget_CopyOnto(GR_Texture* source)
{
    WindowTarget_BeforeWrite();
    const bool copied = Blit(source, true, GL_COLOR_BUFFER_BIT);
    // Blit left the window as the draw framebuffer; with the read side set back too, the window is
    // bound for both.
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return copied;
}

bool WindowTarget_Exchange(GR_Texture* surface)
{
    if (g_Held == nullptr || surface == nullptr || surface == g_Held || !Movable(surface) ||
        surface->pObjects->depthStencil == 0 || g_Held->pObjects == nullptr || g_Held->pObjects->depthStencil == 0)
        return false;
    FlushVerts();
    // The window already has the surface's pixels, so nothing is copied. The clear owed to the old
    // texture is dropped below, which leaves the surface its own depth.
    if (surface == g_Shadowed) {
        g_Shadowed = nullptr;
    } else {
        if (g_Shadowed != nullptr)
            Unshadow();
        if (!Blit(surface, true, BuffersOf(surface))) {
            BindRenderTargets();
            return false;
        }
    }
    g_Held = surface;
    g_DepthClearPending = false;
    return true;
}

// No pixels move, only the roles change. A successful Exchange leaves g_Shadowed null, so
// overwriting it after one loses no pixels.
void WindowTarget_HandOver(GR_Texture* texture)
{
    if (g_Held == nullptr || texture == nullptr || texture == g_Held)
        return;
    FlushVerts();
    g_Shadowed = g_Held;
    g_Held = texture;
    g_DepthClearPending = false;
}

// Put off because the depth buffer may still hold the shadowed texture's depth;
// WindowTarget_BeforeWrite or WindowTarget_Leave does the clear.
void WindowTarget_PendDepthClear()
{
    if (g_Held != nullptr)
        g_DepthClearPending = true;
}

bool WindowTarget_Shadows(const GR_Texture* texture)
{
    return texture != nullptr && texture == g_Shadowed;
}
