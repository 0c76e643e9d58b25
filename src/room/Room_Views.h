#pragma once
// What the mouse mapping reads of the running room: its size and, per view, whether it is
// visible and draws to the window; and the cameras of version-2 data.

// True when a room runs; its size then comes back.
bool Room_RunningSize(int* width, int* height);
// View 0-7 of the running room is visible and its target surface is the window (-1).
bool Room_ViewDrawsToWindow(int view);

// The camera's inverse view-projection matrix (out 16 floats), rebuilt when out of date; false
// when no camera has the id.
bool Camera_GetInvViewProjMat(int cameraId, float* matrix);
// The camera's view-projection matrix; false when no camera has the id.
bool Camera_GetViewProjMat(int cameraId, float* matrix);
