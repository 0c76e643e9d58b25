/*
 * Starts and stops the renderer, brackets its frames and turns 2D views into the matrices and
 * bounds that drawing uses. GR_D3D_Init sets up the device, default states, viewport, view and a
 * white texture; in a headless run GR_D3D_StartDevice later passes on what was recorded meanwhile.
 * Setting a view area rebuilds its matrices and visible rectangle and marks the model-space
 * rectangle as stale, and UpdateModelViewBounds works that one out again on request. Queued
 * vertices are flushed before each viewport change here, because they belong to the old viewport.
 */
#include "gfx/Graphics_FrontEnd.h"

#include "core/CommandLine_Switches.h"
#include "core/Game_Data_Reader.h"
#include "core/Matrix.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Graphics_Hooks.h"
#include "vm/Profiler.h"
#include "gfx/Vertex_Buffer.h"
#include "vm/RuntimeError.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/State_Block.h"
#include "gfx/Surface.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"

#include <cfloat>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <cstring>

int32_t g_ScreenViewWidth = 640, g_ScreenViewHeight = 480;
int32_t g_Viewport[4] = {-1, -1, -1, -1};
GR_ViewArea g_ViewArea = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
int32_t g_YSign = 1;
GR_ProjectionInfo g_Projection = {1, 1.0f, 32000.0f};
GR_Bounds g_VisibleBounds;
GR_Bounds g_ModelViewBounds;
// While this is set, g_ModelViewBounds is out of date; UpdateModelViewBounds must run before it is
// read.
uint8_t g_MatricesDirty = 0;
float g_CurrentDepth = 0.0f;
uint8_t g_CullingDisabled = 0;
int32_t g_WhiteTextureIndex = -1;
TextureEntry* g_pWhiteTextureEntry = nullptr;
int64_t g_LastPresentTime = 0;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Finds the upright box around a rectangle turned about its centre. Taking the sine and cosine as
// absolute values makes one formula serve all quadrants. A 100 by 50 view at 0, 0 turned by 90
// degrees gives rw = 50 and rh = 100, so the box runs from 25, -25 to 75, 75.
void ComputeBounds(float x, float y, float w, float h, float angle, GR_Bounds* out)
{
    // An angle this small counts as none. The box then grows by almost a pixel on each side, so
    // things that just touch the edge still count as visible.
    if (std::fabs(angle) < 0.001f) {
        *out = GR_Bounds{x - 0.999f, y - 0.999f, x + w + 0.999f, y + h + 0.999f};
        return;
    }
    const float s = std::fabs(std::sin(angle * kPi / 180.0f));
    const float c = std::fabs(std::cos(angle * kPi / 180.0f));
    const float rw = c * w + s * h;
    const float rh = s * w + c * h;
    *out = GR_Bounds{x + (w - rw) / 2.0f, y + (h - rh) / 2.0f, x + (w + rw) / 2.0f, y + (h + rh) / 2.0f};
}

// Places the camera over the centre of the view, 16000 in front of depth 0, with a far plane at
// 32000 that reaches depth 16000. The view is turned through the camera's up vector: an angle of
// 90 gives up = (-1, 0, 0).
void MakeViewMatrices(float x, float y, float w, float h, float angle, float* view, float* projection)
{
    const float a = -angle * kPi / 180.0f;
    const Vec3 eye{x + w / 2.0f, y + h / 2.0f, -16000.0f};
    const Vec3 target{x + w / 2.0f, y + h / 2.0f, 0.0f};
    const Vec3 up{std::sin(a), std::cos(a), 0.0f};
    Matrix lookAt;
    Matrix ortho;
    MatrixLookAt(lookAt, eye, target, up);
    // The negative height makes y grow downwards on the screen. With g_YSign at -1 the picture is
    // turned over.
    MatrixOrtho(ortho, w, -static_cast<float>(g_YSign) * h, 1.0f, 32000.0f);
    std::memcpy(view, lookAt.m, sizeof lookAt.m);
    std::memcpy(projection, ortho.m, sizeof ortho.m);
}

// A frame begun while the device waited for its first use; the device begins it when it comes up.
bool s_FrameBegunWithoutDevice = false;

void SetBackEndViewport(int x, int y, int width, int height)
{
    g_Viewport[0] = x;
    g_Viewport[1] = y;
    g_Viewport[2] = width;
    g_Viewport[3] = height;
    SetViewportAndScissor(x, y, width, height);
}

} // namespace

bool GR_D3D_Init(SDL_Window* window, int width, int height, uint32_t flags)
{
    // The frame size must be right before this call: 800 by 600 against the default frame of 640
    // by 480 is cut to 640 by 480.
    g_ScreenViewWidth = width > g_FrameWidth ? g_FrameWidth : width;
    g_ScreenViewHeight = height > g_FrameHeight ? g_FrameHeight : height;
    // A headless run shows nothing, and making the device (loading the GL driver, compiling the
    // shaders) costs more than the rest of its start-up: the device comes up when something is
    // first drawn, uploaded or read back. Until then every step below that needs it does nothing,
    // and GR_D3D_StartDevice does those steps when it comes.
    const bool deferDevice = g_Headless;
    const bool ok = GraphicsInit(window, g_ScreenViewWidth, g_ScreenViewHeight, flags, deferDevice);
    if (deferDevice && ok) {
        // A flag left from an earlier run would make the new device begin a frame nobody asked
        // for.
        s_FrameBegunWithoutDevice = false;
        GraphicsDeferDevice();
    }
    float identity[16];
    MatrixIdentity(identity);
    SetMatrix(MATRIX_WORLD, identity);
    TextureTableClear();
    StateBlockSetDefaults();
    if (deferDevice) {
        ResetRequestedRenderState();
    } else {
        ResetRenderState();
        ClearTargets(0, 1.0f, 0, 7);
    }
    // Also true while a device waits, so the viewport is recorded for it. The size comes from the
    // back buffer, as a fullscreen start has replaced the one passed in.
    if (GraphicsTakesState()) {
        FlushVerts();
        SetBackEndViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    }
    SetViewArea(0.0f, 0.0f, static_cast<float>(g_BackBufferWidth), static_cast<float>(g_BackBufferHeight), 0.0f);
    g_GraphicsHooks.debugOverlayInit();
    // Made only when there is none yet and the start succeeded; GraphicsFrontEndShutdown sets the
    // index back to -1 so the next start makes a new one.
    if (g_WhiteTextureIndex == -1 && ok) {
        const uint32_t white = 0xFFFFFFFF;
        g_WhiteTextureIndex = TextureCreateFromMemory(1, 1, &white, 4);
        g_pWhiteTextureEntry = TextureGetUsedEntry(g_WhiteTextureIndex);
    }
    return ok;
}

bool GR_D3D_StartDevice()
{
    if (!GraphicsStartDevice(true))
        return false;
    // The states, matrices and viewport recorded so far (start-up's and any the game set since)
    // go to the device.
    ApplyRenderStateToDevice();
    ClearTargets(0, 1.0f, 0, 7);
    ApplyViewportAndScissor();
    // BeginFrame only noted this frame. It has to be begun now, so that the GraphicsEndScene in
    // EndFrame has its counterpart.
    if (s_FrameBegunWithoutDevice) {
        s_FrameBegunWithoutDevice = false;
        GraphicsBeginScene();
    }
    return true;
}

bool BeginFrame()
{
    // Beginning a frame draws nothing: a device that waits for its first use begins it later.
    if (g_DevicePending) {
        s_FrameBegunWithoutDevice = true;
        return true;
    }
    if (!GraphicsHasDevice())
        return false;
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_START_FRAME);
    GraphicsBeginScene();
    return true;
}

bool EndFrame(bool present)
{
    if (!GraphicsHasDevice())
        return false;
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_END_FRAME);
    GraphicsEndScene();
    if (present) {
        const int64_t start = Timing_Time();
        GraphicsPresent();
        // Waiting for vsync is not work and is taken out: 16000 units in all with 15000 spent
        // waiting count as 1000.
        g_LastPresentTime = Timing_Time() - start - g_VsyncWaitTime;
    } else {
        GraphicsWaitForFrame();
        g_LastPresentTime = 0;
    }
    return true;
}

void SetScreenViewArea(int width, int height)
{
    if (width > GetBackBufferWidth())
        width = GetBackBufferWidth();
    if (height > GetBackBufferHeight())
        height = GetBackBufferHeight();
    // The clamped size is compared, so asking again for more than the frame holds changes nothing
    // and leaves the current view in place.
    if (width == g_ScreenViewWidth && height == g_ScreenViewHeight)
        return;
    g_ScreenViewWidth = width;
    g_ScreenViewHeight = height;
    if (GraphicsTakesState()) {
        FlushVerts();
        SetBackEndViewport(0, 0, width, height);
    }
    // The view starts over at 0, 0 without rotation, one unit to a pixel.
    SetViewArea(0.0f, 0.0f, static_cast<float>(g_ScreenViewWidth), static_cast<float>(g_ScreenViewHeight), 0.0f);
}

void GetScreenViewSize(int* width, int* height)
{
    *width = g_ScreenViewWidth;
    *height = g_ScreenViewHeight;
}

void SetViewport(int x, int y, int width, int height)
{
    if (!GraphicsHasDevice())
        return;
    FlushVerts();
    SetBackEndViewport(x, y, width, height);
}

// Sets the whole view: the recorded area, the visible bounds and both matrices. SetViewBounds
// replaces only the bounds, SetViewMatrices only the matrices.
void SetViewArea(float x, float y, float width, float height, float angle)
{
    g_ViewArea = GR_ViewArea{x, y, width, height, angle};
    ComputeBounds(x, y, width, height, angle, &g_VisibleBounds);
    float view[16];
    float projection[16];
    MakeViewMatrices(x, y, width, height, angle, view, projection);
    g_Projection = GR_ProjectionInfo{1, 1.0f, 32000.0f};
    SetMatrices(nullptr, view, projection);
    // Sprite culling reads the visible rectangle in model space, which the new view changes.
    SetMatricesDirty();
}

void SetViewBounds(float x, float y, float width, float height, float angle)
{
    ComputeBounds(x, y, width, height, angle, &g_VisibleBounds);
}

void SetViewMatrices(float x, float y, float width, float height, float angle)
{
    float view[16];
    float projection[16];
    MakeViewMatrices(x, y, width, height, angle, view, projection);
    SetMatrix(MATRIX_VIEW, view);
    SetMatricesDirty();
    SetMatrix(MATRIX_PROJECTION, projection);
    SetMatricesDirty();
    g_Projection = GR_ProjectionInfo{1, 1.0f, 32000.0f};
    // The visible bounds still describe the earlier view, and culling against them could drop
    // sprites that the new matrices show.
    g_CullingDisabled = 1;
}

void SetMatricesDirty()
{
    g_MatricesDirty = 1;
}

// Takes the visible rectangle back through the inverse of the world matrix, so sprites can be
// tested in their own coordinates without transforming each one. The work is done only after a
// change.
void UpdateModelViewBounds()
{
    if (!g_MatricesDirty)
        return;
    float m[16];
    GetMatrix(MATRIX_WORLD, m);
    MatrixInvert(m);
    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;
    const GR_Bounds& b = g_VisibleBounds;
    // All four corners are needed, since under a rotation any of them can become the outermost.
    const float corners[4][2] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    for (const auto& corner : corners) {
        // Points are row vectors at depth 0, with the translation in m[12] and m[13]. For a world
        // matrix that doubles and then moves by 100, the inverse has m[0] = 0.5 and m[12] = -50,
        // so x = 640 becomes 270.
        const float x = std::trunc(corner[0] * m[0] + corner[1] * m[4] + m[12]);
        const float y = std::trunc(corner[0] * m[1] + corner[1] * m[5] + m[13]);
        minX = std::fmin(minX, x);
        maxX = std::fmax(maxX, x);
        minY = std::fmin(minY, y);
        maxY = std::fmax(maxY, y);
    }
    g_ModelViewBounds = GR_Bounds{minX, minY, maxX, maxY};
    g_MatricesDirty = 0;
}

void SetDrawDepth(float depth)
{
    // Keeps the depth within 16000 either side of zero, the span the camera is set up for: 20000
    // becomes 16000.
    g_CurrentDepth = depth < -16000.0f ? -16000.0f : (depth > 16000.0f ? 16000.0f : depth);
}

void MatrixIdentity(float* matrix)
{
    std::memset(matrix, 0, 16 * sizeof(float));
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
}

// Inverts a 4 by 4 matrix in place, as its cofactors divided by the determinant. Returns false and
// leaves the matrix untouched when the determinant is exactly zero.
bool MatrixInvert(float* m)
{
    // The cofactors go to a separate array because each one reads elements of the original.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Reuses the first column of cofactors. For a diagonal of 2, 2, 2, 1, inv[0] is 4 and the
    // determinant 8, so m[0] ends as 0.5.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f)
        return false;
    for (int i = 0; i < 16; ++i)
        m[i] = inv[i] / det;
    return true;
}

bool GraphicsResetAfterResize()
{
    SurfaceFreeAll();
    GraphicsApplyWindowMode();
    ClearTargets(0, 1.0f, 0, 7);
    // With version 2 data the recorded states are applied again after the reset; otherwise they
    // return to the defaults.
    if (g_IsVersion2Data)
        StateBlockApplyAll();
    else
        ResetRenderState();
    return true;
}

void GraphicsFrontEndShutdown()
{
    // The texture goes first, while the context it may live on still exists.
    TextureFree(g_WhiteTextureIndex);
    g_WhiteTextureIndex = -1;
    g_pWhiteTextureEntry = nullptr;
    SurfaceFreeAll();
    VertexBuffer_ReleaseDeviceBuffers();
    GraphicsShutdown();
}

// Reads a region of one pixel. A failed read gives 0, which a caller cannot tell from a pixel
// whose bytes are all zero.
uint32_t ReadScreenPixel(int x, int y)
{
    uint8_t* pixel = GetScreenRegionData(x, y, 1, 1);
    if (pixel == nullptr)
        return 0;
    uint32_t value;
    // Copied bytewise, so the buffer needs no particular alignment.
    std::memcpy(&value, pixel, 4);
    std::free(pixel);
    return value;
}
