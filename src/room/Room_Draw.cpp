// One frame of the running room: the application surface, Pre-Draw, each visible view (or the
// whole room) through its port and camera, Post-Draw, the surface to the window, the GUI events in
// window space and the cursor sprite.
#include "room/Room_Draw.h"
#include "room/Room_Views.h"

#include "core/Matrix.h"
#include "core/Game_Data.h"
#include "core/Saturating_Convert.h"
#include "core/Timing.h"
#include "game/Instance.h"
#include "game/Run_State.h"
#include "room/Application_Surface.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "vm/Profiler.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/State_Block.h"
#include "gfx/State_Manager.h"
#include "gfx/Surface.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Window_Target.h"
#include "room/Camera.h"
#include "game/Room.h"
#include "room/Room_Layers.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Code_Function.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cmath>

// Room_DrawFrame first settles the application surface, because the view scales are computed from
// its size. UpdateViews then moves the views and sets g_ViewScaleX and g_ViewScaleY, by which
// DrawViews scales its ports; with views off the scales stay 1 and DrawWholeRoom fills the
// surface. Both paths end in DrawRoomView, which draws what g_VisibleBounds covers. The steps
// share their state through globals such as the scales, g_ViewCurrent and the visible bounds, so
// their order matters. When surface and window have the same size, the room may be drawn in the
// window's own pixels, which spares the final copy.
ApplicationSurfaceState g_ApplicationSurfaceState = {1, 1, 0, 1.0f, 1.0f, -1, -1};
RoomWindowHooks g_RoomWindowHooks = {};
int64_t g_RenderTargetTime = 0;

namespace {

void ClearViewRecord(int view)
{
    if (g_RoomWindowHooks.clearViewRecord)
        g_RoomWindowHooks.clearViewRecord(view);
}

void SetViewRecord(int view, const RoomView& v)
{
    if (g_RoomWindowHooks.setViewRecord)
        g_RoomWindowHooks.setViewRecord(view, float(v.portX), float(v.portY), float(v.portWidth), float(v.portHeight), v.x,
                                        v.y, v.width, v.height, v.angle, v.surface, v.camera);
}

// The layer walks here pass EVENT_DRAW with one of the subtypes below. Pre-Draw and Post-Draw run
// once a frame, Draw Begin and Draw End once for each room view drawn, and the three GUI subtypes
// once in window space.
constexpr int32_t EVENT_DRAW = 8;
constexpr int32_t SUBTYPE_DRAW_GUI = 64;
constexpr int32_t SUBTYPE_DRAW_BEGIN = 72;
constexpr int32_t SUBTYPE_DRAW_END = 73;
constexpr int32_t SUBTYPE_DRAW_GUI_BEGIN = 74;
constexpr int32_t SUBTYPE_DRAW_GUI_END = 75;
constexpr int32_t SUBTYPE_PRE_DRAW = 76;
constexpr int32_t SUBTYPE_POST_DRAW = 77;

GR_Bounds BackBufferRect()
{
    return GR_Bounds{0.0f, 0.0f, float(GetBackBufferWidth()), float(GetBackBufferHeight())};
}

// Keeps the application surface: made when missing (at the screen size the first time), resized
// when asked, freed while turned off.
void ApplicationSurfaceUpkeep()
{
    ApplicationSurfaceState& state = g_ApplicationSurfaceState;
    if (state.enabledRequested) {
        // On the step from off to on, the size kept in the state comes back, because the branch
        // for a surface turned off overwrites the global size with the back buffer's.
        if (!state.enabled && state.savedWidth > 0 && state.savedHeight > 0) {
            g_ApplicationSurfaceWidth = state.savedWidth;
            g_ApplicationSurfaceHeight = state.savedHeight;
        }
        if (!SurfaceExists(g_ApplicationSurface)) {
            if (g_ApplicationSurfaceWidth <= 0 || g_ApplicationSurfaceHeight <= 0) {
                GetScreenViewSize(&g_ApplicationSurfaceWidth, &g_ApplicationSurfaceHeight);
            }
            g_CreatingApplicationSurface = true;
            const int32_t id = SurfaceCreate(g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight, -1);
            g_CreatingApplicationSurface = false;
            // A failed creation leaves no id behind, so the enabled flag below comes out as 0 and
            // this frame goes straight to the window.
            g_ApplicationSurface = id >= 0 ? id : APPLICATION_SURFACE_NONE;
            if (id < 0)
                g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = 1;
        }
        if (g_ApplicationSurfacePendingWidth > 0 && g_ApplicationSurfacePendingHeight > 0) {
            const int32_t w = g_ApplicationSurfacePendingWidth, h = g_ApplicationSurfacePendingHeight;
            // The request is dropped before the attempt, so a resize that fails is not repeated on
            // each frame.
            g_ApplicationSurfacePendingWidth = g_ApplicationSurfacePendingHeight = -1;
            if (SurfaceResize(g_ApplicationSurface, w, h)) {
                g_ApplicationSurfaceWidth = w;
                g_ApplicationSurfaceHeight = h;
            } else {
                g_ApplicationSurface = APPLICATION_SURFACE_NONE;
            }
        }
    } else {
        // While the surface is off its size mirrors the window, so UpdateViews and DrawWholeRoom
        // can use the same two globals in both modes.
        g_ApplicationSurfaceWidth = GetBackBufferWidth();
        g_ApplicationSurfaceHeight = GetBackBufferHeight();
        if (SurfaceExists(g_ApplicationSurface))
            SurfaceFree(g_ApplicationSurface, true);
        g_ApplicationSurface = APPLICATION_SURFACE_NONE;
    }
    state.keepAspect = g_KeepAspect;
    // Without a surface made the frame draws straight into the window.
    state.enabled = state.enabledRequested && SurfaceExists(g_ApplicationSurface);
}

void ClearRoomTarget(const CRoom* room)
{
    const int64_t start = Timing_Time();
    // A room colour is forced opaque and takes precedence over the plain display clear. With
    // neither flag set, the target keeps what it already holds.
    if (room->m_showColour)
        ClearTargets(uint32_t(room->m_colour) | 0xFF000000u, 1.0f, 0, 7);
    else if (room->m_clearDisplay)
        ClearTargets(0, 1.0f, 0, 6);
    g_RenderTargetTime += Timing_Time() - start;
}

void DrawViews(CRoom* room)
{
    if (room->m_clearViewBackground)
        ClearToWindowColour();
    for (int v = 0; v < 8; ++v) {
        g_ViewCurrent = v;
        const RoomView& view = room->m_views[v];
        if (!view.visible)
            continue;
        // The scales are saved for each view and put back after it, so a change made while one
        // view draws can't shift the ports of the next.
        const float scaleX = g_ViewScaleX, scaleY = g_ViewScaleY;
        int32_t port[4];
        bool toSurface = false;
        if (view.surface == -1 || !SurfaceExists(view.surface)) {
            // Ports are given in unscaled window units: with a scale of 2, a port at x 320 and 320
            // wide becomes a viewport at 640 and 640 wide. The conversion saturates, so an
            // oversized product doesn't overflow the integer.
            port[0] = SaturatingTruncate<int32_t>(float(view.portX) * g_ViewScaleX);
            port[1] = SaturatingTruncate<int32_t>(float(view.portY) * g_ViewScaleY);
            port[2] = SaturatingTruncate<int32_t>(float(view.portWidth) * g_ViewScaleX);
            port[3] = SaturatingTruncate<int32_t>(float(view.portHeight) * g_ViewScaleY);
        } else {
            // Vertices still queued belong to the previous target, so they go out before the
            // target changes.
            FlushVerts();
            if (g_IsVersion2Data && g_CameraManager.GetCamera(view.camera))
                g_CameraManager.SetActiveCamera(view.camera);
            // The result is remembered so that the reset after the view runs only when a target
            // was really set; Room_DrawFrame stops with an error if the surface stack isn't empty
            // at the end.
            toSurface = SurfaceSetTarget(0, view.surface);
            // A view with its own surface fills it from corner to corner; neither the port's
            // position nor the view scales apply.
            port[0] = port[1] = 0;
            port[2] = SurfaceGetWidth(view.surface);
            port[3] = SurfaceGetHeight(view.surface);
        }
        SetViewport(port[0], port[1], port[2], port[3]);
        CCamera* camera = g_IsVersion2Data ? g_CameraManager.GetCamera(view.camera) : nullptr;
        if (g_IsVersion2Data) {
            if (camera) {
                g_CameraManager.SetActiveCamera(view.camera);
                camera->RunBeginScript();
                camera->Apply();
            }
        } else {
            SetViewArea(view.x, view.y, view.width, view.height, view.angle);
        }
        DrawRoomView(g_VisibleBounds);
        if (g_IsVersion2Data) {
            // The camera is looked up again instead of reusing the pointer, since events run by
            // DrawRoomView may have removed it or given the view another one.
            if ((camera = g_CameraManager.GetCamera(view.camera)) != nullptr) {
                g_CameraManager.SetActiveCamera(view.camera);
                camera->RunEndScript();
            }
            g_CameraManager.SetActiveCamera(-1);
        }
        if (toSurface)
            SurfaceResetTarget();
        g_ViewScaleX = scaleX;
        g_ViewScaleY = scaleY;
    }
    FlushVerts();
}

void DrawWholeRoom(CRoom* room)
{
    g_ViewCurrent = 0;
    FlushVerts();
    // This covers the whole target in both modes, because ApplicationSurfaceUpkeep sets the size
    // to the back buffer's while the surface is off.
    SetViewport(0, 0, g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight);
    const float w = float(room->m_width), h = float(room->m_height);
    if (g_IsVersion2Data)
        SetupDefaultCamera(0.0f, 0.0f, w, h, 0.0f);
    else
        SetViewArea(0.0f, 0.0f, w, h, 0.0f);
    DrawRoomView(g_VisibleBounds);
}

void DrawGUI()
{
    g_DrawingGUI = true;
    RestoreGUIProjection();
    // RestoreGUIProjection has just set these bounds, so they are read after it. The copy gives
    // the three passes the same rectangle even if an event changes g_VisibleBounds.
    const GR_Bounds rect = g_VisibleBounds;
    DrawLayerInstances(rect, EVENT_DRAW, SUBTYPE_DRAW_GUI_BEGIN);
    DrawLayerInstances(rect, EVENT_DRAW, SUBTYPE_DRAW_GUI);
    DrawLayerInstances(rect, EVENT_DRAW, SUBTYPE_DRAW_GUI_END);
    g_DrawingGUI = false;
}

void DrawCursor()
{
    if (!Sprite_Exists(g_CursorSprite))
        return;
    float view[16];
    MatrixIdentity(view);
    // Only the view matrix is replaced; the viewport and projection are those left by DrawGUI,
    // whose origin is the window's centre. Shifting by half the window puts mouse position (0, 0)
    // in the corner: in a window 640 wide, x 0 becomes -320.
    view[12] = -float(GetBackBufferWidth()) / 2.0f;
    view[13] = -float(GetBackBufferHeight()) / 2.0f;
    view[14] = 16000.0f;
    SetMatrix(MATRIX_VIEW, view);
    SetMatricesDirty();
    const uint8_t culling = g_CullingDisabled;
    g_CullingDisabled = 1;
    int x = 0, y = 0;
    if (g_RoomWindowHooks.mousePosition)
        g_RoomWindowHooks.mousePosition(&x, &y);
    Sprite_Data(g_CursorSprite)->Draw(float(g_CursorFrame), float(x), float(y), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    g_CullingDisabled = culling;
}

// The legacy follow rule of a view of older data: the view moves when the followed instance comes
// within the border of an edge, stays in the room and moves at most its speed a step.
float FollowAxis(float position, float border, float view, float size)
{
    // Borders that meet or overlap leave no free zone in the middle, so the view centres on the
    // instance. Otherwise it moves just far enough to restore the border: with view 0, size 640,
    // border 200 and position 500, 700 passes 640 and the result is 60.
    if (2.0f * border >= size)
        return position - size / 2.0f;
    if (view > position - border)
        return position - border;
    if (position + border > view + size)
        return position + border - size;
    return view;
}

float KeepInRoom(float n, float size, int32_t roomSize)
{
    // The far edge is applied last and wins. In a room smaller than the view the result is
    // negative: size 640 in a room of 300 gives -340.
    n = std::max(0.0f, n);
    if (n + size > float(roomSize))
        n = float(roomSize) - size;
    return n;
}

float LimitMove(float n, float current, int32_t speed)
{
    // A negative speed means no limit, so the view jumps to its goal. Speed 0 holds it still, and
    // speed 4 takes it from 100 towards 110 only as far as 104.
    if (speed < 0)
        return n;
    const float s = float(speed);
    if (current - n > s)
        return current - s;
    if (n - current > s)
        return current + s;
    return n;
}

void FollowView(const CRoom* room, RoomView& view)
{
    CInstance* inst = Camera_FollowedInstance(view.object);
    if (!inst)
        return;
    if (inst->m_instFlags & INST_BBOX_DIRTY)
        inst->ComputeBoundingBox(true);
    // Whole positions keep the view from shifting by fractions with the instance. The goal is
    // clamped to the room before the speed limit, so the limited step heads for a place the view
    // may stay at.
    const float ex = std::floor(inst->i_x), ey = std::floor(inst->i_y);
    float nx = FollowAxis(ex, float(view.borderX), view.x, view.width);
    float ny = FollowAxis(ey, float(view.borderY), view.y, view.height);
    nx = KeepInRoom(nx, view.width, room->m_width);
    ny = KeepInRoom(ny, view.height, room->m_height);
    view.x = LimitMove(nx, view.x, view.hspeed);
    view.y = LimitMove(ny, view.y, view.vspeed);
}

// Whether the game's code calls a built-in that reads the back buffer's pixels.
bool GameReadsScreen()
{
    // The test is whether the game's code refers to one of these names at all, not whether the
    // call happens in this frame.
    static constexpr const char* kReaders[] = {"screen_save", "screen_save_part", "draw_getpixel", "draw_getpixel_ext"};
    for (const char* name : kReaders)
        if (Function_IsReferenced(name))
            return true;
    return false;
}

// A frame whose back buffer will be cleared and then covered whole by the application surface
// can draw the room straight into the window: until the cover, the back buffer's pixels are
// never seen, so the window gives them up to the surface's. Only a read of the screen could tell.
GR_Texture* SurfaceToDrawInWindow()
{
    const GR_Texture* back = WindowTarget_Texture();
    // Each condition guards the swap: the surface must be drawn to the window automatically, the
    // window must still hold the back buffer's own texture, and nothing may read the screen. A
    // null result means the ordinary path with a copy at the end.
    if (!g_AppSurfaceDrawEnabled || back == nullptr || back != g_pBackBufferTexture || GameReadsScreen())
        return nullptr;
    GR_Texture* surface = TextureGet(SurfaceGetTexture(g_ApplicationSurface));
    // Only equal sizes allow one texture's pixels to stand for the other's without scaling. The
    // exchange comes last because it has an effect, and must not happen when an earlier test
    // fails.
    if (surface == nullptr || surface->width != back->width || surface->height != back->height ||
        !WindowTarget_Exchange(surface))
        return nullptr;
    return surface;
}

} // namespace

int32_t g_CursorFrame = 0;

void ClearToWindowColour()
{
    // Without the hook the colour is 0, and the alpha bits make it opaque black.
    const uint32_t colour = g_RoomWindowHooks.windowColour ? g_RoomWindowHooks.windowColour() : 0;
    ClearTargets(colour | 0xFF000000u, 1.0f, 0, 7);
}

void Room_DrawFrame()
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_DRAW_ROOM);
    ApplicationSurfaceUpkeep();
    // Read once after the upkeep, so the whole frame follows one decision about where the room is
    // drawn.
    const bool inUse = g_ApplicationSurfaceState.enabled != 0;
    const int bbw = GetBackBufferWidth(), bbh = GetBackBufferHeight();
    SetViewport(0, 0, bbw, bbh);
    if (g_IsVersion2Data)
        SetupDefaultCamera(0.0f, 0.0f, float(bbw), float(bbh), 0.0f);
    else
        SetViewArea(0.0f, 0.0f, float(bbw), float(bbh), 0.0f);
    g_ViewScaleX = g_ViewScaleY = 1.0f;

    CRoom* room = g_pCurrentRoom;
    const bool clearDisplay = room && room->m_clearDisplay;
    bool deferredClear = false;
    // The walk stands first in the condition because Pre-Draw events must run even when the room
    // asks for no clear. It returns false when it didn't clear, and the clear then falls to this
    // function.
    if (!DrawLayerInstancesWithClear(BackBufferRect(), EVENT_DRAW, SUBTYPE_PRE_DRAW, clearDisplay) && clearDisplay) {
        // With the surface in use the room doesn't touch the back buffer, so the clear can wait
        // until after the room, and may then be reduced to depth and stencil.
        if (inUse)
            deferredClear = true;
        else
            ClearToWindowColour();
    }
    GR_Texture* inWindow = deferredClear ? SurfaceToDrawInWindow() : nullptr;
    // Without a device the application surface cannot become the target; nothing is then reset.
    const bool onSurface = inUse && SurfaceSetTarget(0, g_ApplicationSurface);
    // The exchange succeeded but the surface didn't become the target, so the window's pixels go
    // back to the back buffer and the targets are bound again before the room draws.
    if (inWindow != nullptr && !onSurface) {
        WindowTarget_HandOver(g_pBackBufferTexture);
        BindRenderTargets();
    }
    // Needs the surface size from the upkeep and scales of 1 as set above, and must come before
    // DrawViews, which reads the new positions and scales.
    UpdateViews();
    if (room && room->m_layerCount == 0)
        room->SortTiles();
    if (room) {
        if (room->m_viewsEnabled)
            DrawViews(room);
        else
            DrawWholeRoom(room);
    }
    if (onSurface) {
        const int64_t start = Timing_Time();
        // Unless something took the surface's pixels out of the window meanwhile, the window now
        // shows the frame as the copy below would make it.
        if (inWindow != nullptr && WindowTarget_Texture() == inWindow)
            WindowTarget_HandOver(g_pBackBufferTexture);
        else
            inWindow = nullptr;
        SurfaceResetTarget();
        g_RenderTargetTime += Timing_Time() - start;
    }
    SetViewport(0, 0, bbw, bbh);
    SetViewArea(0.0f, 0.0f, float(bbw), float(bbh), 0.0f);

    const float scaleX = g_ViewScaleX, scaleY = g_ViewScaleY;
    // Post-Draw works in window pixels, so the view scales are set aside and restored after it.
    g_ViewScaleX = g_ViewScaleY = 1.0f;
    // The clear's colour is covered whole by the copy; its depth and stencil wait for what the
    // window is next asked to do.
    if (deferredClear && inWindow != nullptr)
        WindowTarget_PendDepthClear();
    else if (deferredClear)
        ClearToWindowColour();
    DrawLayerInstances(BackBufferRect(), EVENT_DRAW, SUBTYPE_POST_DRAW);
    // A target left set by an event would catch the surface copy, the GUI and the cursor, so the
    // frame ends here with an error instead.
    if (SurfaceStackCount() != 0) {
        g_ViewCurrent = 0;
        RuntimeError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }
    g_ViewScaleX = scaleX;
    g_ViewScaleY = scaleY;
    if (g_IsVersion2Data)
        SetDrawDepth(0.0f);
    // With automatic drawing off, getting the surface onto the window is left to the game.
    if (g_AppSurfaceDrawEnabled && inUse) {
        // Drawing still queued may yet take the surface's pixels out of the window.
        FlushVerts();
        if (!WindowTarget_Shadows(inWindow))
            DrawApplicationSurface(g_ApplicationSurface, 0.0f, 0.0f, float(bbw), float(bbh),
                                   g_ApplicationSurfaceState.keepAspect != 0, true);
    }
    // The GUI follows the surface copy so that it isn't covered, and the cursor comes last, on top
    // of it.
    DrawGUI();
    DrawCursor();
    g_ViewCurrent = 0;
}

void DrawRoomView(const GR_Bounds& rect)
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_DRAW_THE_ROOM);
    // The callers here pass g_VisibleBounds itself, so the parameter is a reference to the global
    // and follows changes made to it during the draw.
    g_VisibleBounds = rect;
    SetMatricesDirty();
    CRoom* room = g_pCurrentRoom;
    if (room) {
        ClearRoomTarget(room);
        DrawLayerInstances(rect, EVENT_DRAW, SUBTYPE_DRAW_BEGIN);
        if (room->m_layerCount > 0)
            DrawRoomLayers(rect);
        else
            DrawLegacyRoom(rect);
        DrawLayerInstances(rect, EVENT_DRAW, SUBTYPE_DRAW_END);
    }
}

void UpdateViews()
{
    CRoom* room = g_pCurrentRoom;
    if (!room)
        return;
    // Returns before the scales are computed, so they keep the value 1 that Room_DrawFrame set.
    if (!room->m_viewsEnabled) {
        for (int v = 0; v < 8; ++v)
            ClearViewRecord(v);
        return;
    }
    for (int v = 0; v < 8; ++v) {
        RoomView& view = room->m_views[v];
        if (!view.visible)
            continue;
        if (g_IsVersion2Data) {
            // Set around the update so that whatever it runs sees the index of the view being
            // updated.
            g_ViewCurrent = v;
            if (view.camera != -1)
                if (CCamera* camera = g_CameraManager.GetCamera(view.camera))
                    camera->Update();
            g_ViewCurrent = 0;
        } else {
            FollowView(room, view);
        }
    }
    // The limits start inverted, so the first visible port replaces them all; with none visible,
    // right stays below left and the scales remain as they were.
    float left = 999999.0f, top = 999999.0f, right = -999999.0f, bottom = -999999.0f;
    for (int v = 0; v < 8; ++v) {
        ClearViewRecord(v);
        const RoomView& view = room->m_views[v];
        if (!view.visible)
            continue;
        SetViewRecord(v, view);
        left = std::min(left, float(view.portX));
        top = std::min(top, float(view.portY));
        right = std::max(right, float(view.portX + view.portWidth));
        bottom = std::max(bottom, float(view.portY + view.portHeight));
    }
    // Without a visible port there is nothing to scale to.
    if (right > left && bottom > top) {
        // The box around all visible ports is stretched to the surface: ports spanning 0 to 640 on
        // a surface 1280 wide give a scale of 2.
        g_ViewScaleX = float(g_ApplicationSurfaceWidth) / (right - left);
        g_ViewScaleY = float(g_ApplicationSurfaceHeight) / (bottom - top);
    }
    g_ApplicationSurfaceState.screenScaleX = g_ViewScaleX;
    g_ApplicationSurfaceState.screenScaleY = g_ViewScaleY;
}

void RoomUpdateScreenSize()
{
    CRoom* room = g_pCurrentRoom;
    if (!room)
        return;
    int32_t width = 0, height = 0;
    if (room->m_viewsEnabled) {
        for (const RoomView& view : room->m_views)
            if (view.visible) {
                width = std::max(width, view.portX + view.portWidth);
                height = std::max(height, view.portY + view.portHeight);
            }
        // At least 8 by 8 remains when no view is visible or the ports are tiny; the back buffer's
        // size then caps the result.
        width = std::max(width, 8);
        height = std::max(height, 8);
    } else {
        width = room->m_width;
        height = room->m_height;
    }
    width = std::min(width, GetBackBufferWidth());
    height = std::min(height, GetBackBufferHeight());
    int32_t current = 0, currentHeight = 0;
    GetScreenViewSize(&current, &currentHeight);
    // The area is set only when it differs from the present one, so repeated calls with the same
    // size change nothing.
    if (width != current || height != currentHeight)
        SetScreenViewArea(width, height);
}

void KeepAspectRect(float surfaceWidth, float surfaceHeight, float width, float height, float* x, float* y, float* w,
                    float* h)
{
    *x = *y = 0.0f;
    *w = width;
    *h = height;
    // Written as a negated comparison so that a size that is not a number also keeps the full
    // area, instead of reaching the divisions.
    if (!(surfaceWidth > 0.0f) || !(surfaceHeight > 0.0f))
        return;
    // A 320 x 240 surface in 1280 x 720 would need a height of 960 at full width, so it becomes
    // 960 wide with bars of 160 left and right. A 1280 x 720 surface in 640 x 480 becomes 360 high
    // with bars of 60 above and below.
    const float a = surfaceWidth / surfaceHeight;
    if (height > width / a) {
        *h = surfaceHeight / surfaceWidth * width;
        *y = (height - *h) / 2.0f;
    } else if (height < width / a) {
        *w = a * height;
        *x = (width - *w) / 2.0f;
    }
}

void DrawApplicationSurface(int32_t surface, float left, float top, float width, float height, bool keepAspect,
                            bool fullState)
{
    FlushVerts();
    if (SurfaceGetTexture(surface) < 0)
        return;
    // States left by the game's drawing, such as blending or depth testing, would alter the copied
    // picture, so they are switched off for it.
    if (fullState) {
        SetRenderState(RS_CULLMODE, 0);
        SetRenderState(RS_ZTESTENABLE, 0);
        SetRenderState(RS_LIGHTING, 0);
        SetRenderState(RS_FOGENABLE, 0);
        SetRenderState(RS_ALPHABLENDENABLE, 0);
        SetRenderState(RS_ALPHATESTENABLE, 0);
        SetRenderState(RS_STENCILENABLE, 0);
    }
    float x = 0.0f, y = 0.0f, w = width, h = height;
    if (keepAspect)
        KeepAspectRect(float(SurfaceGetWidth(surface)), float(SurfaceGetHeight(surface)), width, height, &x, &y, &w, &h);
    // A copy of the pixels needs no pass of the rasterizer over the whole window.
    if (!SurfaceDrawByCopy(surface, left + x, top + y, w, h))
        SurfaceDrawStretched(surface, left + x, top + y, w, h, 0xFFFFFF, 1.0f);
    // The queued quad must go out while the states above still hold; only then are the game's
    // states applied again.
    FlushVerts();
    if (fullState)
        StateBlockApplyAll();
}
