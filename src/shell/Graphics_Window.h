#pragma once
// The window's script-visible state (caption, colour, cursor, fullscreen, size and limits) and the
// mapping of window points into rooms through the views the room draw recorded last frame.
#include <cstdint>

// Caption: an owned copy, also the title of every message box.
void WindowSetCaption(const char* text);
const char* WindowGetCaption();

void WindowSetColour(uint32_t colour);
uint32_t WindowGetColour();

// The cursor kind of the built-ins (0 default, -1 none, -3 cross ...).
void WindowSetCursor(int kind);
int WindowGetCursor();
// The kind at window creation: 0 when the cursor shows, else -1.
void WindowResetCursorKind(int kind);
// The cursor table index of a kind; -1 for a kind without one.
int WindowCursorIndex(int kind);

void WindowSetFullscreen(bool on);
bool WindowGetFullscreen();
void WindowSetPosition(int x, int y);
void WindowSetSize(int width, int height);
void WindowSetMousePosition(int x, int y);
// The size the main window recorded; and the live client size.
int WindowGetWidth();
int WindowGetHeight();
int WindowGetClientWidth();
int WindowGetClientHeight();

// Client-size limits; 0 or less is no limit.
extern int32_t g_WindowMinWidth, g_WindowMinHeight, g_WindowMaxWidth, g_WindowMaxHeight;
void WindowApplyLimits();

// Offsets (left, top) of the area of the window that shows the application surface, and its
// right and bottom edges.
void GetLetterboxRect(int* left, int* top, int* right, int* bottom);

// The application surface's size; the back buffer's until the surface exists.
void ApplicationSurfaceSize(float* width, float* height);

constexpr int VIEW_RECORD_COUNT = 32;
struct ViewRecord
{
    uint8_t recorded;
    float viewX, viewY, viewWidth, viewHeight;
    float portX, portY, portWidth, portHeight;
    float angle; // degrees
    int32_t targetSurface; // -1: the window
    int32_t cameraId;
};
extern ViewRecord g_ViewRecords[VIEW_RECORD_COUNT];
extern int32_t g_ViewRecordCount;

void SetViewRecord(int view, float portX, float portY, float portWidth, float portHeight, float viewX, float viewY,
                   float viewWidth, float viewHeight, float angle, int targetSurface, int cameraId);
void ClearViewRecord(int view);
void InitViewRecords();

// Each leaves the outputs unchanged where the view cannot map the point.
void WindowToRoomThroughView(int view, int x, int y, int* outX, int* outY);
void RoomToWindowThroughView(int view, float x, float y, int* outX, int* outY);
void WindowMouseToRoom(int x, int y, int* outX, int* outY);
int ViewAtWindowPoint(int x, int y);
int DeviceMouseRoomX(int device);
int DeviceMouseRoomY(int device);
