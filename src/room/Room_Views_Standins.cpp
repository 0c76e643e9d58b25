// STAND-IN: the running room and the camera manager, until the room subsystem is built. The
// room facts come from a record that tests set; no camera exists.
#include "room/Room_Views.h"

RunningRoomStandIn g_RunningRoomStandIn = {false, 0, 0, {}, {-1, -1, -1, -1, -1, -1, -1, -1}};

bool Room_RunningSize(int* width, int* height)
{
    if (!g_RunningRoomStandIn.running)
        return false;
    *width = g_RunningRoomStandIn.width;
    *height = g_RunningRoomStandIn.height;
    return true;
}

bool Room_ViewDrawsToWindow(int view)
{
    return g_RunningRoomStandIn.running && view >= 0 && view < 8 && g_RunningRoomStandIn.viewVisible[view] &&
           g_RunningRoomStandIn.viewTarget[view] == -1;
}

// STAND-IN: the camera manager looks the camera up, rebuilds dirty matrices and copies them.
bool Camera_GetInvViewProjMat(int, float*) { return false; }
bool Camera_GetViewProjMat(int, float*) { return false; }
