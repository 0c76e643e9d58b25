// The frame loop and the debug overlay below reach the window and input through the hooks
// filled here.
#include "game/Frame_Hooks.h"

#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "shell/Input_Services.h"
#include "shell/Virtual_Keys.h"

namespace {

// Both pointers must be valid, because they are written without a test. The values are whatever
// g_IOFrame holds at the time of the call.
void MousePosition(int* x, int* y)
{
    *x = g_IOFrame.mouseX;
    *y = g_IOFrame.mouseY;
}

// The flag exists for its initialiser: the comma expression assigns the whole hook table during
// static initialisation, then yields true. The order of such initialisers across source files is
// not fixed, so another file's static initialiser must not count on the hooks being set.
// Designated initialisers have to follow the order in which the struct declares its members, so a
// new hook goes in at its declared place.
const bool s_FrameWindowHooksFilled = (g_FrameWindowHooks = FrameWindowHooks{
                                           .startInputFrame = IO_StartFrame,
                                           .processPauseEvent = ProcessPauseEvent,
                                           .keyboardEvents = IO_ProcessKeyboardEvents,
                                           .joystickEvents = IO_ProcessJoystickEvents,
                                           .mouseEvents = IO_ProcessMouseEvents,
                                           .clearInput = ClearInput,
                                           .queueGamepadDiscovered = IO_QueueGamepadDiscovered,
                                           .setCursor = WindowSetCursor,
                                           .setWindowColour = WindowSetColour,
                                           .drawVirtualKeys = IO_DrawVirtualKeys,
                                           .clearVirtualKeys = VirtualKey_ClearAll,
                                           .windowWidth = WindowGetWidth,
                                           .windowHeight = WindowGetHeight,
                                           .mousePosition = MousePosition,
                                           .mouseButtonReleased = IO_MouseButtonReleased,
                                       },
                                       true);

} // namespace
