#pragma once
// What the mouse mapping reads of the running room: its size and, per view, whether it is
// visible and draws to the window; and the cameras of version-2 data.

#include <cstdint>

// True when a room runs; its size then comes back.
bool Room_RunningSize(int* width, int* height);
// View 0-7 of the running room is visible and its target surface is the window (-1).
bool Room_ViewDrawsToWindow(int view);

// The camera's inverse view-projection matrix (out 16 floats), rebuilt when out of date; false
// when no camera has the id.
bool Camera_GetInvViewProjMat(int cameraId, float* matrix);
// The camera's view-projection matrix; false when no camera has the id.
bool Camera_GetViewProjMat(int cameraId, float* matrix);

// Frame-draw state that a new game starts from (Room_Init resets it).
// Factors from view-port units to application-surface pixels; 1 outside the view loop.
extern float g_ViewScaleX;
extern float g_ViewScaleY;
// GUI size (-1: follow the application surface), maximise flag, offsets and scales.
constexpr float GUI_OFFSET_UNSET = 2147483648.0f;
extern int32_t g_GUIWidth;
extern int32_t g_GUIHeight;
extern bool g_GUIMaximise;
extern float g_GUIOffsetX;
extern float g_GUIOffsetY;
extern float g_GUIScaleX;
extern float g_GUIScaleY;
// True while the GUI draw events run.
extern bool g_DrawingGUI;

// Rooms, layers and views.
void RegisterCameraFunctions();
