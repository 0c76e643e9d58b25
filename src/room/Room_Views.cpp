// The running room's facts that the mouse mapping reads, and the frame-draw state a game starts from.
#include "game/Room.h"
#include "room/Room_Views.h"

float g_ViewScaleX = 1.0f;
float g_ViewScaleY = 1.0f;
int32_t g_GUIWidth = -1;
int32_t g_GUIHeight = -1;
bool g_GUIMaximise = false;
float g_GUIOffsetX = GUI_OFFSET_UNSET;
float g_GUIOffsetY = GUI_OFFSET_UNSET;
float g_GUIScaleX = 1.0f;
float g_GUIScaleY = 1.0f;
bool g_DrawingGUI = false;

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

