/*
 * Serves the script switches of the application surface and the GUI layer's size, scale and
 * offset. The functions mostly write shared globals for the drawing code to pick up. The two GUI
 * setters also renew the transform at once when a GUI event is being drawn, and both begin with a
 * reset, so no scale or offset survives from an earlier call.
 */
#include "shell/Function_Gui_Layer.h"

#include "game/Run_State.h"
#include "room/Application_Surface.h"
#include "room/Room_Draw.h"
#include "room/Room_Views.h"
#include "shell/Builtin_Optional_Args.h"
#include "shell/Graphics_Window.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Math.h"

namespace {

// Script truth: a number must be above 0.5, so 1 is on while 0.5 and negative numbers are off.
bool Flag(int argc, const RValue* args)
{
    return OptionalArg(ZqGR, argc, args, 0) > 0.5;
}

// A GUI event drawing now goes on in the new space; otherwise the room draw takes it next frame.
void UpdateGuiTransform()
{
    if (g_DrawingGUI)
        ApplyGUITransform();
}

void ResetGuiSettings(bool maximise)
{
    g_GUIMaximise = maximise;
    // The marker keeps an offset nobody chose apart from a real offset of 0.
    g_GUIOffsetX = g_GUIOffsetY = GUI_OFFSET_UNSET;
    g_GUIScaleX = g_GUIScaleY = 1.0f;
}

void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const bool enable = Flag(argc, args);
    ApplicationSurfaceState& state = g_ApplicationSurfaceState;
    // Tests the request as it stood before this call, so it must come before the assignment below.
    // Turning off an 800 by 600 surface saves that size, and a second call to turn it off skips
    // this and keeps it.
    if (state.enabledRequested) {
        state.savedWidth = g_ApplicationSurfaceWidth;
        state.savedHeight = g_ApplicationSurfaceHeight;
    }
    state.enabledRequested = enable ? 1 : 0;
}

void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Reports what was last requested; the switch itself is not carried out in these functions.
    RValue_SetReal(&result, g_ApplicationSurfaceState.enabledRequested ? 1 : 0);
}

void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_AppSurfaceDrawEnabled = Flag(argc, args);
}

void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    GetLetterboxRect(&left, &top, &right, &bottom);
    // The last two numbers are the right and bottom edges, not a width and height.
    CreateRealArray(&result, 4, double(left), double(top), double(right), double(bottom));
}

void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_GUIWidth = OptionalArg(ZqGI32, argc, args, 0);
    g_GUIHeight = OptionalArg(ZqGI32, argc, args, 1);
    ResetGuiSettings(false);
    UpdateGuiTransform();
    RValue_SetReal(&result, 0);
}

// Two arguments that are both -1 keep the scales at 1; otherwise each argument given sets, in
// order, the x and y scales and the x and y offsets.
void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    ResetGuiSettings(true);
    // A negative size means unset, which makes F_DisplayGetGuiSize fall back to the application
    // surface. The reset above has to come first, because the arguments below overwrite its
    // defaults.
    g_GUIWidth = g_GUIHeight = -1;
    const bool bothUnset = argc == 2 && ZqGF(args, 0) == -1.0f && ZqGF(args, 1) == -1.0f;
    if (!bothUnset) {
        // The order of this array is the script's argument order. With the single argument 2, the
        // x scale becomes 2, the y scale stays 1 and both offsets stay unset.
        float* const targets[OPTIONAL_ARGS_MAX] = {&g_GUIScaleX, &g_GUIScaleY, &g_GUIOffsetX, &g_GUIOffsetY};
        for (int i = 0; i < argc && i < OPTIONAL_ARGS_MAX; ++i)
            *targets[i] = ZqGF(args, i);
    }
    UpdateGuiTransform();
}

template <bool Vertical>
void F_DisplayGetGuiSize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int32_t set = Vertical ? g_GUIHeight : g_GUIWidth;
    float width = 0.0f, height = 0.0f;
    ApplicationSurfaceSize(&width, &height);
    // Zero counts as a set size. With a surface 1280 wide, a GUI width of 640 gives 640 and one of
    // -1 gives 1280.
    RValue_SetReal(&result, set >= 0 ? double(set) : double(Vertical ? height : width));
}

constexpr BuiltinRoutine kGuiLayerRoutines[] = {
    {"display_set_gui_size", F_DisplaySetGuiSize},
    {"display_get_gui_width", F_DisplayGetGuiSize<false>},
    {"display_get_gui_height", F_DisplayGetGuiSize<true>},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise},
    {"display_set_gui_maximize", F_DisplaySetGuiMaximise},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable},
    {"application_get_position", F_ApplicationGetPosition},
    {"application_surface_enable", F_ApplicationSurfaceEnable},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled},
};

} // namespace

BuiltinRoutines GuiLayer_Routines()
{
    return kGuiLayerRoutines;
}
