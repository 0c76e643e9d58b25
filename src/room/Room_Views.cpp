// The running room's facts that the mouse mapping reads, and the camera manager's stand-in.
#include "room/Room.h"
#include "room/Room_Views.h"

bool Room_RunningSize(int* width, int* height)
{
    if (g_pCurrentRoom == nullptr)
        return false;
    *width = g_pCurrentRoom->m_width;
    *height = g_pCurrentRoom->m_height;
    return true;
}

bool Room_ViewDrawsToWindow(int view)
{
    if (g_pCurrentRoom == nullptr || view < 0 || view >= 8)
        return false;
    const RoomView& v = g_pCurrentRoom->m_views[view];
    return v.visible && v.surface == -1;
}

// STAND-IN: the camera manager looks the camera up, rebuilds dirty matrices and copies them; no
// camera exists until it is built.
bool Camera_GetInvViewProjMat(int, float*) { return false; }
bool Camera_GetViewProjMat(int, float*) { return false; }
