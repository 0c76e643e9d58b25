// The window and display built-ins: thin readers of their arguments over the window's services.
#include "shell/Function_Window.h"
#include "draw/Function_Graphics.h"

#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Present.h"
#include "platform/window/Main_Window.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "core/Timing.h"
#include "shell/Window_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <SDL.h>

#include <algorithm>

namespace {

// Gives the window built-ins their common signature. The argument count has no name in it, so a
// body cannot test how many arguments came; the names result and args are what the bodies rely on.
#define WINDOW_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

void Real(RValue& result, double value)
{
    RValue_SetReal(&result, value);
}

WINDOW_ROUTINE(F_WindowGetCaption)
{
    (void)args;
    RValue_SetString(&result, WindowGetCaption());
}

WINDOW_ROUTINE(F_WindowSetCaption)
{
    // A string is passed on directly and undefined clears the caption. Any other kind goes through
    // ZqGS, which handles the conversion.
    const uint32_t kind = RValue_Kind(&args[0]);
    if (kind == VALUE_STRING)
        WindowSetCaption(RValue_GetString(&args[0]));
    else
        WindowSetCaption(kind == VALUE_UNDEFINED ? "" : ZqGS(args, 0));
}

WINDOW_ROUTINE(F_WindowGetColour)
{
    (void)args;
    Real(result, WindowGetColour());
}

WINDOW_ROUTINE(F_WindowSetColour)
{
    WindowSetColour(ZqGU32(args, 0));
}

WINDOW_ROUTINE(F_WindowGetCursor)
{
    (void)args;
    Real(result, WindowGetCursor());
}

WINDOW_ROUTINE(F_WindowSetCursor)
{
    WindowSetCursor(ZqGI32(args, 0));
}

WINDOW_ROUTINE(F_WindowGetFullscreen)
{
    (void)args;
    RValue_SetBool(&result, WindowGetFullscreen());
}

WINDOW_ROUTINE(F_WindowSetFullscreen)
{
    WindowSetFullscreen(ZqGB(args, 0));
}

WINDOW_ROUTINE(F_WindowGetWidth)
{
    (void)args;
    Real(result, WindowGetClientWidth());
}

WINDOW_ROUTINE(F_WindowGetHeight)
{
    (void)args;
    Real(result, WindowGetClientHeight());
}

WINDOW_ROUTINE(F_WindowGetX)
{
    (void)args;
    // The position comes as a pair, so x and y are both fetched and one is dropped. Starting from
    // 0 gives a defined answer even if nothing is written.
    int x = 0, y = 0;
    MainWindow_GetClientPosition(&x, &y);
    Real(result, x);
}

WINDOW_ROUTINE(F_WindowGetY)
{
    (void)args;
    int x = 0, y = 0;
    MainWindow_GetClientPosition(&x, &y);
    Real(result, y);
}

WINDOW_ROUTINE(F_WindowSetPosition)
{
    WindowSetPosition(ZqGI32(args, 0), ZqGI32(args, 1));
}

WINDOW_ROUTINE(F_WindowSetSize)
{
    WindowSetSize(ZqGI32(args, 0), ZqGI32(args, 1));
}

WINDOW_ROUTINE(F_WindowSetRectangle)
{
    // Moves first and then resizes, and marks the size as changed itself, which the separate
    // position and size built-ins do not do here.
    WindowSetPosition(ZqGI32(args, 0), ZqGI32(args, 1));
    WindowSetSize(ZqGI32(args, 2), ZqGI32(args, 3));
    g_WindowSizeChanged = 1;
}

WINDOW_ROUTINE(F_WindowCenter)
{
    (void)args;
    // A fullscreen window is left where it is.
    if (WindowGetFullscreen())
        return;
    int width = 0, height = 0;
    MainWindow_GetClientSize(&width, &height);
    // Halves the space left over on each axis: a 1280 by 720 client area on a 1920 by 1080 display
    // goes to 320, 180. A window larger than the display gets a negative position, so it overhangs
    // equally on both sides.
    MainWindow_MoveClient((GetDisplayWidth() - width) / 2, (GetDisplayHeight() - height) / 2);
}

// Each of the four limits is its own instance, with the address of the global variable as template
// argument. Storing the value alone is not enough: WindowApplyLimits has to follow so that the
// window takes up the new limit.
template <int32_t* Limit> WINDOW_ROUTINE(F_WindowSetLimit)
{
    *Limit = ZqGI32(args, 0);
    WindowApplyLimits();
}

WINDOW_ROUTINE(F_WindowGetVisible)
{
    (void)args;
    RValue_SetBool(&result, g_MainWindowShown != 0);
}

// Stands in for queries and settings that have no state here, always answering 0.
WINDOW_ROUTINE(F_AlwaysZero)
{
    (void)args;
    Real(result, 0);
}

// Accepts the call and does nothing; the result is left as the caller prepared it.
WINDOW_ROUTINE(F_NoEffect)
{
    (void)result;
    (void)args;
}

// Device 0 is the mouse here, as in the other mouse readers below.
WINDOW_ROUTINE(F_WindowMouseGetX)
{
    (void)args;
    Real(result, IO_GetDeviceX(0));
}

WINDOW_ROUTINE(F_WindowMouseGetY)
{
    (void)args;
    Real(result, IO_GetDeviceY(0));
}

WINDOW_ROUTINE(F_WindowMouseSet)
{
    WindowSetMousePosition(ZqGI32(args, 0), ZqGI32(args, 1));
}

// Common part of the two single-view readers. The first argument selects the view; the pointer's
// window position is converted through it, and wantX picks the coordinate to return.
void ViewMouse(RValue& result, RValue* args, bool wantX)
{
    int x = 0, y = 0;
    // The conversion yields both coordinates at once; they start at 0 in case it writes none.
    WindowToRoomThroughView(ZqGI32(args, 0), IO_GetDeviceX(0), IO_GetDeviceY(0), &x, &y);
    Real(result, wantX ? x : y);
}

WINDOW_ROUTINE(F_WindowViewMouseGetX)
{
    ViewMouse(result, args, true);
}

WINDOW_ROUTINE(F_WindowViewMouseGetY)
{
    ViewMouse(result, args, false);
}

// Takes no view number, unlike the reader above, and leaves the choice of view to
// DeviceMouseRoomX.
WINDOW_ROUTINE(F_WindowViewsMouseGetX)
{
    (void)args;
    Real(result, DeviceMouseRoomX(0));
}

WINDOW_ROUTINE(F_WindowViewsMouseGetY)
{
    (void)args;
    Real(result, DeviceMouseRoomY(0));
}

// Takes a rectangle as left, top, right, bottom and returns a flat array with eight numbers for
// each display: the part of the rectangle on that display, then the display's own bounds, both as
// left, top, right, bottom.
WINDOW_ROUTINE(F_WindowGetVisibleRects)
{
    // Read before the result is released and rebuilt as an array.
    const int x1 = ZqGI32(args, 0), y1 = ZqGI32(args, 1), x2 = ZqGI32(args, 2), y2 = ZqGI32(args, 3);
    // The old value has to go before the fields are overwritten by hand, or whatever it held would
    // be lost without being released.
    RValue_Free(&result);
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // Displays can only be asked for once SDL's video part is running; otherwise the array stays
    // empty. SDL reports an error as a negative count, which also skips the loop.
    const int displays = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
    RefDynamicArrayOfRValue* array = result.pArray;
    for (int display = 0; display < displays; ++display) {
        SDL_Rect bounds;
        // A display whose bounds cannot be read adds nothing, so the position of a group in the
        // array need not equal the display number.
        if (SDL_GetDisplayBounds(display, &bounds) != 0)
            continue;
        const int left = bounds.x, top = bounds.y, right = bounds.x + bounds.w, bottom = bounds.y + bounds.h;
        // The comparisons are strict, so touching edges do not count. A rectangle from x 1800 to
        // 2200 over displays 0 to 1920 and 1920 to 3840 gives 1800 to 1920 on the first and 1920
        // to 2200 on the second; one ending at 1920 misses the second.
        const bool overlaps = x2 > left && x1 < right && y2 > top && y1 < bottom;
        // Without an overlap the first four numbers are 0, but the display's bounds are still
        // reported.
        const int values[8] = {overlaps ? std::max(x1, left) : 0,  overlaps ? std::max(y1, top) : 0,
                               overlaps ? std::min(x2, right) : 0, overlaps ? std::min(y2, bottom) : 0,
                               left, top, right, bottom};
        // The old length is where this group starts, so it is taken before Resize changes it. The
        // elements are reached through the array again after growing, not through a pointer kept
        // from before.
        const int32_t base = array->m_length;
        array->Resize(base + 8);
        for (int i = 0; i < 8; ++i)
            RValue_SetReal(&array->m_elements[base + i], values[i]);
    }
}

WINDOW_ROUTINE(F_DisplayGetWidth)
{
    (void)args;
    Real(result, GetDisplayWidth());
}

WINDOW_ROUTINE(F_DisplayGetHeight)
{
    (void)args;
    Real(result, GetDisplayHeight());
}

WINDOW_ROUTINE(F_DisplayGetFrequency)
{
    (void)args;
    Real(result, g_RefreshRate);
}

WINDOW_ROUTINE(F_DisplayMouseGetX)
{
    (void)args;
    Real(result, GetCursorScreenX());
}

WINDOW_ROUTINE(F_DisplayMouseGetY)
{
    (void)args;
    Real(result, GetCursorScreenY());
}

WINDOW_ROUTINE(F_DisplayMouseSet)
{
    SetCursorScreenPos(ZqGI32(args, 0), ZqGI32(args, 1));
}

WINDOW_ROUTINE(F_DisplayReset)
{
    // Both settings are stored before the countdown is set to 1, so the reset it announces finds
    // the new values.
    GraphicsSetMultisample(ZqGI32(args, 0));
    GraphicsSetVsync(ZqGB(args, 1));
    g_DisplayResetCountdown = 1;
}

WINDOW_ROUTINE(F_DisplayGetSleepMargin)
{
    (void)args;
    Real(result, g_SleepMargin);
}

WINDOW_ROUTINE(F_DisplaySetSleepMargin)
{
    g_SleepMargin = ZqGI32(args, 0);
}

// The script's numbering is the reverse of the flag: 0 means that sleep timing is selected, 1 that
// it is not.
WINDOW_ROUTINE(F_DisplayGetTimingMethod)
{
    (void)args;
    Real(result, g_SleepTimingSelected ? 0 : 1);
}

WINDOW_ROUTINE(F_DisplaySetTimingMethod)
{
    // Turns the method back into the flag the getter reads, 0 into 1 and 1 into 0. Any other
    // number leaves the current choice alone.
    const int method = ZqGI32(args, 0);
    if (method == 0)
        g_SleepTimingSelected = 1;
    else if (method == 1)
        g_SleepTimingSelected = 0;
}

#undef WINDOW_ROUTINE

// The colour and color spellings share one function each, and the four size limits differ only in
// the variable they are bound to.
constexpr BuiltinRoutine kWindowRoutines[] = {
    {"window_get_caption", F_WindowGetCaption},
    {"window_set_caption", F_WindowSetCaption},
    {"window_get_colour", F_WindowGetColour},
    {"window_get_color", F_WindowGetColour},
    {"window_set_colour", F_WindowSetColour},
    {"window_set_color", F_WindowSetColour},
    {"window_get_cursor", F_WindowGetCursor},
    {"window_set_cursor", F_WindowSetCursor},
    {"window_get_fullscreen", F_WindowGetFullscreen},
    {"window_set_fullscreen", F_WindowSetFullscreen},
    {"window_get_width", F_WindowGetWidth},
    {"window_get_height", F_WindowGetHeight},
    {"window_get_x", F_WindowGetX},
    {"window_get_y", F_WindowGetY},
    {"window_set_position", F_WindowSetPosition},
    {"window_set_size", F_WindowSetSize},
    {"window_set_rectangle", F_WindowSetRectangle},
    {"window_center", F_WindowCenter},
    {"window_set_min_width", F_WindowSetLimit<&g_WindowMinWidth>},
    {"window_set_min_height", F_WindowSetLimit<&g_WindowMinHeight>},
    {"window_set_max_width", F_WindowSetLimit<&g_WindowMaxWidth>},
    {"window_set_max_height", F_WindowSetLimit<&g_WindowMaxHeight>},
    {"window_get_visible", F_WindowGetVisible},
    {"window_get_showborder", F_AlwaysZero},
    {"window_get_showicons", F_AlwaysZero},
    {"window_get_sizeable", F_AlwaysZero},
    {"window_get_stayontop", F_AlwaysZero},
    {"window_set_showborder", F_NoEffect},
    {"window_set_showicons", F_NoEffect},
    {"window_set_sizeable", F_NoEffect},
    {"window_set_stayontop", F_NoEffect},
    {"window_set_visible", F_NoEffect},
    {"window_default", F_NoEffect},
    {"window_view_mouse_set", F_NoEffect},
    {"window_views_mouse_set", F_NoEffect},
    {"window_mouse_get_x", F_WindowMouseGetX},
    {"window_mouse_get_y", F_WindowMouseGetY},
    {"window_mouse_set", F_WindowMouseSet},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY},
    {"window_get_visible_rects", F_WindowGetVisibleRects},
    {"display_get_width", F_DisplayGetWidth},
    {"display_get_height", F_DisplayGetHeight},
    {"display_get_frequency", F_DisplayGetFrequency},
    {"display_get_orientation", F_AlwaysZero},
    {"display_mouse_get_x", F_DisplayMouseGetX},
    {"display_mouse_get_y", F_DisplayMouseGetY},
    {"display_mouse_set", F_DisplayMouseSet},
    {"display_reset", F_DisplayReset},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin},
    {"display_get_timing_method", F_DisplayGetTimingMethod},
    {"display_set_timing_method", F_DisplaySetTimingMethod},
    {"display_set_ui_visibility", F_AlwaysZero},
    {"display_set_windows_alternate_sync", F_AlwaysZero},
};

} // namespace

BuiltinRoutines Window_Routines()
{
    return kWindowRoutines;
}

namespace {
// Sets the hook during static initialisation, so the table is offered without a direct call to
// this file; the constant itself only carries the assignment.
const bool s_RoutinesOffered = (g_pWindowRoutines = Window_Routines, true);
} // namespace
