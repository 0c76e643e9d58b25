/*
 * Holds the window state that scripts read and set, and maps points between the window and the
 * room. The room draw is given SetViewRecord and ClearViewRecord through hooks installed at static
 * initialisation, and the records they keep feed the mapping. A window point first loses its
 * letterbox and port offsets, then goes through the camera's inverse matrix for version 2 data, or
 * through the view's rectangle and angle for other data. FindViewAt tries the recorded views, and
 * without a candidate the room is stretched over the shown area. Fullscreen and size changes are
 * only requested here, through pending values and a countdown.
 */
#include "shell/Graphics_Window.h"

#include "core/CommandLine_Switches.h"
#include "core/Message_Box.h"
#include "core/Game_Data.h"
#include "game/Run_State.h"
#include "room/Application_Surface.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Present.h"
#include "platform/window/Main_Window.h"
#include "platform/window/Platform_MessageBox.h"
#include "room/Room_Draw.h"
#include "room/Room_Views.h"
#include "shell/IO_Input.h"
#include "game/Option_Main.h"
#include "shell/Window_Main.h"

#include <climits>
#include <cmath>
#include <string>

int32_t g_WindowMinWidth = 0, g_WindowMinHeight = 0, g_WindowMaxWidth = 0, g_WindowMaxHeight = 0;
ViewRecord g_ViewRecords[VIEW_RECORD_COUNT];
// The number of entries with recorded set; setting, clearing and initialising records keep it in
// step.
int32_t g_ViewRecordCount = 0;

namespace {

std::string s_caption;
// The top byte is kept at 0xFF by the setter and removed by the getter, so scripts see only the
// lower 24 bits.
uint32_t s_colour = 0xFF000000u;
int s_cursorKind = 0;

constexpr float kPi = 3.1415927f;

// Scripts and rooms can make any float; a value outside int's range or not a number maps to the
// nearest end (or 0) rather than being undefined.
int ClampToInt(double value)
{
    // Tested first because both comparisons below are false for NaN, which would then reach the
    // undefined cast.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    // The cast cuts towards zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int>(value);
}

int RoundToInt(double value)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return ClampToInt(std::nearbyint(value));
}

bool UsableView(int view)
{
    return view >= 0 && view < VIEW_RECORD_COUNT && g_ViewRecords[view].recorded;
}

// A window point in application-surface pixels (before the port offset); false when the window
// has no area to scale from.
bool WindowToSurface(int x, int y, float* px, float* py)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    GetLetterboxRect(&left, &top, &right, &bottom);
    // The bars on both sides are taken as equal. With a window 1000 wide, left at 100, a surface
    // 400 wide and a scale of 1, x = 300 gives 400 / 800 * 200 = 100. A point on a bar is not
    // refused; it lands outside the surface.
    const float areaWidth = static_cast<float>(g_WindowWidth - 2 * left);
    const float areaHeight = static_cast<float>(g_WindowHeight - 2 * top);
    const float scaleX = g_ApplicationSurfaceState.screenScaleX;
    const float scaleY = g_ApplicationSurfaceState.screenScaleY;
    if (areaWidth == 0.0f || areaHeight == 0.0f || scaleX == 0.0f || scaleY == 0.0f)
        return false;
    float surfaceWidth = 0.0f, surfaceHeight = 0.0f;
    ApplicationSurfaceSize(&surfaceWidth, &surfaceHeight);
    *px = static_cast<float>(ClampToInt(surfaceWidth / areaWidth / scaleX * static_cast<float>(x - left)));
    *py = static_cast<float>(ClampToInt(static_cast<float>(y - top) * (surfaceHeight / areaHeight) / scaleY));
    return true;
}

// The view whose area holds the point, searching from view 31 down; mapped receives the room point
// of the last candidate mapped (the lowest-numbered) when none holds it.
int FindViewAt(int x, int y, int* mappedX, int* mappedY, bool* anyCandidate)
{
    *anyCandidate = false;
    int roomWidth = 0, roomHeight = 0;
    if (!Room_RunningSize(&roomWidth, &roomHeight))
        return -1;
    // Where areas overlap, the view with the higher number wins.
    for (int view = VIEW_RECORD_COUNT - 1; view >= 0; --view) {
        if (!UsableView(view) || !Room_ViewDrawsToWindow(view))
            continue;
        *anyCandidate = true;
        const ViewRecord& r = g_ViewRecords[view];
        WindowToRoomThroughView(view, x, y, mappedX, mappedY);
        // Version 2 data tests the surface point against the port; other data tests the mapped
        // room point against the view's rectangle.
        if (g_IsVersion2Data) {
            float px = 0.0f, py = 0.0f;
            // The near edges count and the far ones do not, so ports that touch do not both claim
            // the shared edge.
            if (WindowToSurface(x, y, &px, &py) && px >= r.portX && px < r.portX + r.portWidth && py >= r.portY &&
                py < r.portY + r.portHeight)
                return view;
        } else {
            const float mx = static_cast<float>(*mappedX);
            const float my = static_cast<float>(*mappedY);
            if (mx >= r.viewX && mx < r.viewX + r.viewWidth && my >= r.viewY && my < r.viewY + r.viewHeight)
                return view;
        }
    }
    return -1;
}

} // namespace

void ApplicationSurfaceSize(float* width, float* height)
{
    // Both sides must be positive, or both come from the back buffer; the two sources are not
    // mixed.
    const bool made = g_ApplicationSurfaceWidth > 0 && g_ApplicationSurfaceHeight > 0;
    *width = static_cast<float>(made ? g_ApplicationSurfaceWidth : GetBackBufferWidth());
    *height = static_cast<float>(made ? g_ApplicationSurfaceHeight : GetBackBufferHeight());
}

void WindowSetCaption(const char* text)
{
    s_caption = text != nullptr ? text : "";
    MainWindow_SetTitle(s_caption.c_str());
}

const char* WindowGetCaption()
{
    // The pointer is into the owned string, so it must not be kept across a WindowSetCaption call.
    return s_caption.c_str();
}

namespace {

int ShowWindowMessageBox(const char* text)
{
    static const char* const kOk[] = {"OK"};
    GraphicsPrepareForDialog();
    const PlatformMessageBox box{WindowGetCaption(), text, kOk, 1, 0, 0};
    // A headless run shows no box and answers -1, though the graphics were still prepared for one.
    return g_Headless ? -1 : PlatformMessageBox_Show(box);
}

// Message boxes stand over the main window and carry its caption.
const bool s_MessageBoxInstalled = (g_pShowMessageBox = ShowWindowMessageBox, true);

void MouseWindowPosition(int* x, int* y)
{
    *x = IO_GetDeviceX(0);
    *y = IO_GetDeviceY(0);
}

} // namespace

void WindowSetColour(uint32_t colour)
{
    s_colour = colour | 0xFF000000u;
}

uint32_t WindowGetColour()
{
    return s_colour & 0xFFFFFFu;
}

int WindowCursorIndex(int kind)
{
    switch (kind) {
    case 0: case -2: return 0;
    case -1: case -5: return 1;
    case -3: return 2;
    case -4: return 3;
    case -6: return 4;
    case -7: return 5;
    case -8: return 6;
    case -9: return 7;
    case -10: return 8;
    case -11: return 9;
    case -12: case -21: return 10;
    case -13: case -14: case -15: case -16: case -17: case -18: return 11;
    case -19: return 12;
    case -22: return 14;
    // Kinds such as -20, and positive ones, have no index; WindowSetCursor then leaves the current
    // cursor in place.
    default: return -1;
    }
}

void WindowSetCursor(int kind)
{
    // Stored before the checks, so WindowGetCursor returns the requested kind even when the shown
    // cursor does not change.
    s_cursorKind = kind;
    const int index = WindowCursorIndex(kind);
    if (index < 0 || !g_OptionShowCursor)
        return;
    g_CurrentCursor = index;
    MainWindow_ApplyCursor(index);
}

int WindowGetCursor()
{
    return s_cursorKind;
}

void WindowResetCursorKind(int kind)
{
    s_cursorKind = kind;
}

void WindowSetFullscreen(bool on)
{
    // A repeated request stops here, so it neither restarts the countdown nor overwrites the saved
    // windowed size.
    if ((g_FullscreenRequested != 0) == on)
        return;
    // Past the check above this means going to fullscreen, the moment to save the back buffer's
    // size as the windowed one.
    if (!g_FullscreenRequested) {
        g_WindowedWidth = g_BackBufferWidth;
        g_WindowedHeight = g_BackBufferHeight;
    }
    g_FullscreenRequested = on ? 1 : 0;
    g_DisplayResetCountdown = 10;
}

bool WindowGetFullscreen()
{
    return g_FullscreenRequested != 0;
}

void WindowSetPosition(int x, int y)
{
    // The layer places the client area itself, so the frame and caption need no allowance here.
    if (!WindowGetFullscreen())
        MainWindow_MoveClient(x, y);
}

void WindowSetSize(int width, int height)
{
    if (width < 1 || height < 1)
        return;
    // Stored before the return below, so a size asked for in fullscreen is still recorded.
    g_PendingWidth = width;
    g_PendingHeight = height;
    if (WindowGetFullscreen() || (WindowGetClientWidth() == width && WindowGetClientHeight() == height))
        return;
    // A countdown above 10 or at exactly 1 is left to run; others restart, so 0 or 5 becomes 10.
    if (g_DisplayResetCountdown <= 10 && g_DisplayResetCountdown != 1)
        g_DisplayResetCountdown = 10;
}

void WindowSetMousePosition(int x, int y)
{
    if (g_WindowHasFocus)
        MainWindow_SetClientCursorPos(x, y);
}

int WindowGetWidth()
{
    return g_WindowWidth;
}

int WindowGetHeight()
{
    return g_WindowHeight;
}

int WindowGetClientWidth()
{
    int width = 0, height = 0;
    MainWindow_GetClientSize(&width, &height);
    return width;
}

int WindowGetClientHeight()
{
    int width = 0, height = 0;
    MainWindow_GetClientSize(&width, &height);
    return height;
}

void WindowApplyLimits()
{
    MainWindow_SetSizeLimits(g_WindowMinWidth, g_WindowMinHeight, g_WindowMaxWidth, g_WindowMaxHeight);
}

void GetLetterboxRect(int* left, int* top, int* right, int* bottom)
{
    *left = *top = 0;
    const int backWidth = GetBackBufferWidth();
    const int backHeight = GetBackBufferHeight();
    *right = backWidth;
    *bottom = backHeight;
    const ApplicationSurfaceState& surface = g_ApplicationSurfaceState;
    // Without a kept aspect, or without an enabled surface that has a size, the area stays the
    // whole back buffer.
    if (!surface.keepAspect || !surface.enabled || g_ApplicationSurfaceWidth <= 0 || g_ApplicationSurfaceHeight <= 0)
        return;
    const float W = static_cast<float>(backWidth);
    const float H = static_cast<float>(backHeight);
    const float w = static_cast<float>(g_ApplicationSurfaceWidth);
    const float h = static_cast<float>(g_ApplicationSurfaceHeight);
    const float aspect = w / h;
    // The window is taller than the surface's shape, so the bars go above and below. A 1000 x 1000
    // back buffer and a 400 x 200 surface show 1000 * 200 / 400 = 500 rows, from 250 to 750.
    if (H > W / aspect) {
        const float shown = W * h / w;
        *top = ClampToInt((H - shown) / 2.0f);
        *bottom = ClampToInt(static_cast<float>(*top) + shown);
    } else {
        // The bars go left and right: a 1000 x 400 back buffer and a square surface show 400
        // columns, from 300 to 700.
        const float shown = aspect * H;
        *left = ClampToInt((W - shown) / 2.0f);
        *right = ClampToInt(static_cast<float>(*left) + shown);
    }
}

void SetViewRecord(int view, float portX, float portY, float portWidth, float portHeight, float viewX, float viewY,
                   float viewWidth, float viewHeight, float angle, int targetSurface, int cameraId)
{
    if (view < 0 || view >= VIEW_RECORD_COUNT)
        return;
    ViewRecord& r = g_ViewRecords[view];
    // Only the first recording of a view counts; recording it again just replaces the values.
    if (!r.recorded)
        ++g_ViewRecordCount;
    // Filled by position: the struct has the view before the port, the reverse of the parameters,
    // so reordering its fields would silently swap values.
    r = ViewRecord{1, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, targetSurface, cameraId};
}

void ClearViewRecord(int view)
{
    if (view < 0 || view >= VIEW_RECORD_COUNT)
        return;
    if (g_ViewRecords[view].recorded)
        --g_ViewRecordCount;
    g_ViewRecords[view] = ViewRecord{};
}

void InitViewRecords()
{
    for (ViewRecord& r : g_ViewRecords)
        r = ViewRecord{};
    g_ViewRecordCount = 0;
    // Both the requested and the current state are set, so the application surface starts enabled.
    g_ApplicationSurfaceState.enabledRequested = 1;
    g_ApplicationSurfaceState.enabled = 1;
}

void WindowToRoomThroughView(int view, int x, int y, int* outX, int* outY)
{
    if (!UsableView(view))
        return;
    const ViewRecord& r = g_ViewRecords[view];
    if (r.portWidth == 0.0f || r.portHeight == 0.0f)
        return;
    float px = 0.0f, py = 0.0f;
    if (!WindowToSurface(x, y, &px, &py))
        return;
    // The port's corner is cut to whole pixels before it is subtracted, as WindowToSurface's
    // results are whole too.
    px -= static_cast<float>(ClampToInt(r.portX));
    py -= static_cast<float>(ClampToInt(r.portY));
    if (g_IsVersion2Data) {
        float m[16];
        if (!Camera_GetInvViewProjMat(r.cameraId, m))
            return;
        // Turns the port position into the range -1 to 1: 80 pixels into a port 320 wide gives
        // 0.25 * 2 - 1 = -0.5. The matrix is then applied without a division by w, and the added
        // 0.5 makes the cut to int round to nearest for positive results.
        const float nx = px / r.portWidth * 2.0f - 1.0f;
        const float ny = py / r.portHeight * 2.0f - 1.0f;
        *outX = ClampToInt(m[0] * nx + m[4] * ny + m[12] + 0.5f);
        *outY = ClampToInt(m[1] * nx + m[5] * ny + m[13] + 0.5f);
        return;
    }
    // Scales port pixels to view units: 80 pixels in a port 320 wide that shows 640 units gives
    // 160.
    const float fx = px * r.viewWidth / r.portWidth;
    const float fy = py * r.viewHeight / r.portHeight;
    if (std::fabs(r.angle) < 0.0001f) {
        *outX = RoundToInt(r.viewX + fx);
        *outY = RoundToInt(fy + r.viewY);
        return;
    }
    // Turns the point about the view's centre, opposite to RoomToWindowThroughView. Half the width
    // is cut to a whole number, half the height is not: 321 gives 160, but 241 gives 120.5.
    const float a = -r.angle * kPi / 180.0f;
    const int halfWidth = ClampToInt(r.viewWidth * 0.5f);
    const float dx = static_cast<float>(ClampToInt(fx - static_cast<float>(halfWidth)));
    const float dy = static_cast<float>(ClampToInt(fy - r.viewHeight * 0.5f));
    *outX = RoundToInt(std::cos(a) * dx + (static_cast<float>(halfWidth) + r.viewX) + std::sin(a) * dy);
    *outY = RoundToInt((r.viewHeight * 0.5f + r.viewY) - std::sin(a) * dx + std::cos(a) * dy);
}

void RoomToWindowThroughView(int view, float x, float y, int* outX, int* outY)
{
    *outX = RoundToInt(x);
    *outY = RoundToInt(y);
    // The outputs already hold the rounded room point, so that is what the early returns leave,
    // not the caller's old values.
    if (!UsableView(view))
        return;
    const ViewRecord& r = g_ViewRecords[view];
    if (r.viewWidth == 0.0f || r.viewHeight == 0.0f)
        return;
    if (g_IsVersion2Data) {
        float m[16];
        if (!Camera_GetViewProjMat(r.cameraId, m))
            return;
        const float cx = x * m[0] + y * m[4] + m[12];
        const float cy = x * m[1] + y * m[5] + m[13];
        // The room point is taken at depth 0. Dividing by w gives -1 to 1 across the port, so 0 in
        // a port 320 wide at x = 10 becomes 170.
        const float cw = x * m[3] + y * m[7] + m[15];
        if (cw == 0.0f)
            return;
        *outX = ClampToInt((cx / cw * 0.5f + 0.5f) * r.portWidth + r.portX);
        *outY = ClampToInt((cy / cw * 0.5f + 0.5f) * r.portHeight + r.portY);
        return;
    }
    const float fx = (x - r.viewX) * r.portWidth / r.viewWidth;
    const float fy = (y - r.viewY) * r.portHeight / r.viewHeight;
    if (std::fabs(r.angle) < 0.01f) {
        *outX = RoundToInt(r.portX + fx);
        *outY = RoundToInt(fy + r.portY);
        return;
    }
    // Turns about the port's centre, after the offset was scaled to port pixels. The letterbox is
    // not added, so the result is a point on the application surface.
    const float a = r.angle * kPi / 180.0f;
    const float halfWidth = r.portWidth * 0.5f;
    const float dx = fx - halfWidth;
    const float dy = fy - r.portHeight * 0.5f;
    *outX = RoundToInt(std::cos(a) * dx + halfWidth + r.portX + std::sin(a) * dy);
    *outY = RoundToInt(r.portHeight * 0.5f + r.portY - std::sin(a) * dx + std::cos(a) * dy);
}

void WindowMouseToRoom(int x, int y, int* outX, int* outY)
{
    bool anyCandidate = false;
    FindViewAt(x, y, outX, outY, &anyCandidate);
    // With a candidate the outputs are kept even if no view holds the point, so a mouse outside
    // the views still gets a room position.
    if (anyCandidate)
        return;
    int left = 0, top = 0, right = 0, bottom = 0;
    GetLetterboxRect(&left, &top, &right, &bottom);
    int roomWidth = 0, roomHeight = 0;
    double factorX = 1.0, factorY = 1.0;
    if (Room_RunningSize(&roomWidth, &roomHeight)) {
        const int areaWidth = g_WindowWidth - 2 * left;
        const int areaHeight = g_WindowHeight - 2 * top;
        // A room 640 wide in an area of 1280 gives 0.5, so 100 pixels from the area's left edge is
        // room x 50. An empty area gives 0 instead of dividing by zero.
        factorX = areaWidth != 0 ? static_cast<double>(roomWidth) / areaWidth : 0.0;
        factorY = areaHeight != 0 ? static_cast<double>(roomHeight) / areaHeight : 0.0;
    }
    *outX = ClampToInt((x - left) * factorX);
    *outY = ClampToInt((y - top) * factorY);
}

int ViewAtWindowPoint(int x, int y)
{
    int mappedX = 0, mappedY = 0;
    bool anyCandidate = false;
    // Gives -1 when no view holds the point, even if there were candidates; the mapped point is
    // discarded.
    return FindViewAt(x, y, &mappedX, &mappedY, &anyCandidate);
}

namespace {

// Device d's position in the room: its window position when no room runs.
void DeviceMouseRoom(int device, int* x, int* y)
{
    *x = *y = 0;
    if (device < 0 || device >= IO_MOUSE_DEVICES)
        return;
    *x = IO_GetDeviceX(device);
    *y = IO_GetDeviceY(device);
    int width = 0, height = 0;
    // The window position is passed by value, so the same variables can receive the result; if the
    // mapping writes nothing, they keep the window position.
    if (Room_RunningSize(&width, &height))
        WindowMouseToRoom(*x, *y, x, y);
}

} // namespace

int DeviceMouseRoomX(int device)
{
    int x = 0, y = 0;
    // Maps both coordinates and keeps one; a device out of range gives 0.
    DeviceMouseRoom(device, &x, &y);
    return x;
}

int DeviceMouseRoomY(int device)
{
    int x = 0, y = 0;
    DeviceMouseRoom(device, &x, &y);
    return y;
}

namespace {

// The room draw clears to the window colour, letterboxes the application surface, records the
// views that window points are mapped through and draws the cursor sprite at the mouse.
const bool s_RoomWindowInstalled =
    (g_RoomWindowHooks = RoomWindowHooks{WindowGetColour, GetLetterboxRect, SetViewRecord, ClearViewRecord,
                                         MouseWindowPosition, RoomToWindowThroughView},
     true);

} // namespace
