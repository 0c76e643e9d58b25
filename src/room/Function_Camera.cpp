// Built-in family: the camera and view built-ins, registered at the first initialisation before every family. The order fixes the ids.
#include "room/Camera.h"
#include "game/Room.h"
#include "room/Room_Views.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Builtin.h"

namespace {

// Gives scripts access to cameras and views. A camera routine checks its argument count and finds
// the camera by id through CameraArg, then reads or changes the CCamera; templates carry the
// repeated shapes, with the field or setter chosen at compile time. Changes to the rectangle or
// angle only mark the camera dirty, and the matrix routines rebuild a dirty camera before they use
// it. The view routines own no state and pass through to the built-in variables. This table gives
// each name its argument count, and kCameraRoutines gives it its code.
constexpr BuiltinSpec kCameraBuiltins[] = {
    {"camera_create", 0}, {"camera_create_view", 4}, {"camera_destroy", 1}, {"camera_apply", 1},
    {"camera_get_active", 0}, {"camera_get_default", 0}, {"camera_set_default", 1},
    {"camera_set_view_mat", 2}, {"camera_set_proj_mat", 2}, {"camera_set_update_script", 2},
    {"camera_set_begin_script", 2}, {"camera_set_end_script", 2}, {"camera_set_view_pos", 3},
    {"camera_set_view_size", 3}, {"camera_set_view_speed", 3}, {"camera_set_view_border", 3},
    {"camera_set_view_angle", 2}, {"camera_set_view_target", 2}, {"camera_get_view_mat", 1},
    {"camera_get_proj_mat", 1}, {"camera_get_update_script", 1}, {"camera_get_begin_script", 1},
    {"camera_get_end_script", 1}, {"camera_get_view_x", 1}, {"camera_get_view_y", 1},
    {"camera_get_view_width", 1}, {"camera_get_view_height", 1}, {"camera_get_view_speed_x", 1},
    {"camera_get_view_speed_y", 1}, {"camera_get_view_border_x", 1}, {"camera_get_view_border_y", 1},
    {"camera_get_view_angle", 1}, {"camera_get_view_target", 1},
    {"view_get_camera", 1}, {"view_get_visible", 1}, {"view_get_xport", 1}, {"view_get_yport", 1},
    {"view_get_wport", 1}, {"view_get_hport", 1}, {"view_get_surface_id", 1}, {"view_set_camera", 2},
    {"view_set_visible", 2}, {"view_set_xport", 2}, {"view_set_yport", 2}, {"view_set_wport", 2},
    {"view_set_hport", 2}, {"view_set_surface_id", 2},
};

void SetNumber(RValue& result, double value) { RValue_SetReal(&result, value); }

// The camera of argument 0, after the preset -1 and the count test; null when none has the id.
CCamera* CameraArg(RValue& result, int argc, RValue* args, int count, const char* name)
{
    // Set before any test, so each failure returns -1. Routines that write no result of their own,
    // such as camera_apply, return it on success too.
    SetNumber(result, -1);
    // The count must match exactly; extra arguments are refused just like missing ones.
    if (argc != count) {
        RuntimeError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    // An unknown id raises no error here: the caller gets null and leaves quietly with the -1.
    return g_CameraManager.GetCamera(ZqGI32(args, 0));
}

// The result is the new camera's id, the handle that the other camera routines take as argument 0.
void F_CameraCreate(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    SetNumber(result, -1);
    if (argc != 0) {
        RuntimeError("camera_create() - doesn't take any arguments");
        return;
    }
    SetNumber(result, g_CameraManager.CreateCamera()->GetID());
}

void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    // Tested before the camera is made, so a call with too few arguments leaves no camera behind.
    if (argc < 4) {
        RuntimeError("camera_create_view() - must have at least 4 arguments");
        return;
    }
    // The camera exists from here on, even when a later argument raises an error.
    CCamera* camera = g_CameraManager.CreateCamera();
    SetNumber(result, camera->GetID());
    camera->m_viewX = ZqGF(args, 0);
    camera->m_viewY = ZqGF(args, 1);
    camera->m_viewWidth = ZqGF(args, 2);
    camera->m_viewHeight = ZqGF(args, 3);
    // Arguments 4 to 9 are optional and filled from the left. A call with six sets angle and
    // target, while both speeds become -1 and both borders 0; anything past the tenth argument is
    // not read.
    camera->m_angle = argc > 4 ? ZqGF(args, 4) : 0.0f;
    camera->m_target = argc > 5 ? ZqGI32(args, 5) : -1;
    camera->m_speedX = argc > 6 ? ZqGF(args, 6) : -1.0f;
    camera->m_speedY = argc > 7 ? ZqGF(args, 7) : -1.0f;
    camera->m_borderX = argc > 8 ? ZqGF(args, 8) : 0.0f;
    camera->m_borderY = argc > 9 ? ZqGF(args, 9) : 0.0f;
    // The fields were written directly, without setting the dirty flag, so the matrices are built
    // here to match them.
    camera->BuildMatrices();
}

void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg(result, argc, args, 1, "camera_destroy");
    if (!camera)
        return;
    // The active camera is cleared first, so the manager is not left with a destroyed camera as
    // its active one.
    if (g_CameraManager.GetActiveCamera() == camera)
        g_CameraManager.SetActiveCamera(-1);
    g_CameraManager.DestroyCamera(camera->GetID());
}

void F_CameraApply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* camera = CameraArg(result, argc, args, 1, "camera_apply"))
        camera->Apply();
}

void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    CCamera* camera = g_CameraManager.GetActiveCamera();
    SetNumber(result, camera ? camera->GetID() : -1);
}

void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Looked up rather than returned as stored: destroying a camera does not change
    // g_DefaultCameraId, and an id whose camera is gone then reads as -1.
    CCamera* camera = g_CameraManager.GetCamera(g_DefaultCameraId);
    SetNumber(result, camera ? camera->GetID() : -1);
}

// Without an argument nothing changes.
void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1)
        return;
    const int32_t id = ZqGI32(args, 0);
    // An id without a camera is ignored and the previous default stays.
    if (g_CameraManager.GetCamera(id))
        g_DefaultCameraId = id;
}

// One body for the view and the projection matrix. All checks and conversions come before the
// first change to the camera, so a refused array leaves it as it was.
template <bool View> void SetMatrix(RValue& result, int argc, RValue* args)
{
    const char* name = View ? "camera_set_view_mat" : "camera_set_proj_mat";
    CCamera* camera = CameraArg(result, argc, args, 2, name);
    if (!camera)
        return;
    const RValue& arg = args[1];
    // The pointer is tested as well as the kind, since the length is read through it next.
    if (RValue_Kind(&arg) != VALUE_ARRAY || !arg.pArray) {
        RuntimeError("%s() - array invalid (has it been created properly?)", name);
        return;
    }
    // The array must be flat with exactly 16 numbers; a 4 by 4 array of arrays has length 4 and is
    // refused.
    if (arg.pArray->m_length != 16) {
        RuntimeError("%s() - must be 16 entries in array", name);
        return;
    }
    // Converted into a local copy, so the camera never holds a half-replaced matrix.
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = ZqGF(arg.pArray->m_elements, i);
    // A pending rectangle change must not be applied later over the new matrix.
    if (camera->IsDirty())
        camera->BuildMatrices();
    if (View)
        camera->SetViewMat(m);
    else
        camera->SetProjMat(m);
}

void F_CameraSetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { SetMatrix<true>(r, argc, args); }
void F_CameraSetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { SetMatrix<false>(r, argc, args); }

// The projection as the renderer gets it: y negated, so that room y grows downwards.
template <bool View> void GetMatrix(RValue& result, int argc, RValue* args)
{
    // The template flag picks the name used in the error message as well as the matrix that is
    // read.
    CCamera* camera = CameraArg(result, argc, args, 1, View ? "camera_get_view_mat" : "camera_get_proj_mat");
    if (!camera)
        return;
    // After camera_set_view_pos the matrices are still the old ones until something rebuilds them;
    // doing it here lets a script read back what it has just set.
    if (camera->IsDirty())
        camera->BuildMatrices();
    float m[16];
    if (View) {
        camera->GetViewMat(m);
    } else {
        camera->GetProjMat(m);
        // Touches entries 1, 5, 9 and 13, the second of each group of four. Only the local copy
        // changes, so repeated reads give the same signs.
        for (int r = 0; r < 4; ++r)
            m[4 * r + 1] = -m[4 * r + 1];
    }
    // The result still holds the preset -1 and is released before the array is put in its place.
    // The array is new on each call, so a script may change it without affecting the camera.
    RValue_Free(&result);
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    ArraySetOwner(result.pArray);
    result.pArray->Resize(16);
    for (int i = 0; i < 16; ++i)
        RValue_SetReal(&result.pArray->m_elements[i], double(m[i]));
}

void F_CameraGetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GetMatrix<true>(r, argc, args); }
void F_CameraGetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { GetMatrix<false>(r, argc, args); }

// The setter is a template argument, so one body serves the update, begin and end scripts. The
// value is handed over unconverted, and the setter decides what to make of it.
template <void (CCamera::*Set)(const RValue&)> void SetScript(RValue& result, int argc, RValue* args, const char* name)
{
    if (CCamera* camera = CameraArg(result, argc, args, 2, name))
        (camera->*Set)(args[1]);
}

// Copies the stored value out as it is, whatever kind it has. The preset -1 stays only when the
// count is wrong or the camera is not found.
template <RValue CCamera::*Field> void GetScript(RValue& result, int argc, RValue* args, const char* name)
{
    CCamera* camera = CameraArg(result, argc, args, 1, name);
    if (!camera)
        return;
    RValue_Free(&result);
    RValue_Copy(&result, &(camera->*Field));
}

// Two floats; a change of the rectangle or the angle makes the matrices out of date.
template <float CCamera::*A, float CCamera::*B, bool Dirty> void SetPair(RValue& result, int argc, RValue* args, const char* name)
{
    // The expected count follows from the second field: camera_set_view_pos has one and needs 3
    // arguments, camera_set_view_angle passes nullptr and needs 2.
    CCamera* camera = CameraArg(result, argc, args, B ? 3 : 2, name);
    if (!camera)
        return;
    camera->*A = ZqGF(args, 1);
    // Resolved at compile time, so a null member pointer is never applied to the camera.
    if constexpr (B != nullptr)
        camera->*B = ZqGF(args, 2);
    // Only the flag is set, so a position and a size change in a row cost one rebuild instead of
    // two. Speed and border pass false and leave the matrices alone.
    if constexpr (Dirty)
        camera->m_dirty = true;
}

// Reads the field directly and needs no rebuild, because the setters write the fields at once and
// only the matrices lag behind. Floats are widened to double, so an angle set to 0.1 reads back as
// about 0.100000001.
template <typename T, T CCamera::*Field> void GetField(RValue& result, int argc, RValue* args, const char* name)
{
    if (CCamera* camera = CameraArg(result, argc, args, 1, name))
        SetNumber(result, double(camera->*Field));
}

void F_CameraSetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The target does not mark the camera dirty, so setting it alone causes no rebuild in the
    // matrix routines.
    if (CCamera* camera = CameraArg(result, argc, args, 2, "camera_set_view_target"))
        camera->m_target = ZqGI32(args, 1);
}

// Wraps a template call in the signature that the function table expects, dropping the two
// instance arguments. The name travels as an ordinary argument and is used for error messages.
#define CAMERA_ROUTINE(fn, call) \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { call; }

// The extra parentheses around each call are needed: the preprocessor would otherwise split the
// macro's argument at the commas inside it.
CAMERA_ROUTINE(F_SetUpdateScript, (SetScript<&CCamera::SetUpdateScript>(r, argc, args, "camera_set_update_script")))
CAMERA_ROUTINE(F_SetBeginScript, (SetScript<&CCamera::SetBeginScript>(r, argc, args, "camera_set_begin_script")))
CAMERA_ROUTINE(F_SetEndScript, (SetScript<&CCamera::SetEndScript>(r, argc, args, "camera_set_end_script")))
CAMERA_ROUTINE(F_GetUpdateScript, (GetScript<&CCamera::m_updateScript>(r, argc, args, "camera_get_update_script")))
CAMERA_ROUTINE(F_GetBeginScript, (GetScript<&CCamera::m_beginScript>(r, argc, args, "camera_get_begin_script")))
CAMERA_ROUTINE(F_GetEndScript, (GetScript<&CCamera::m_endScript>(r, argc, args, "camera_get_end_script")))
CAMERA_ROUTINE(F_SetViewPos, (SetPair<&CCamera::m_viewX, &CCamera::m_viewY, true>(r, argc, args, "camera_set_view_pos")))
CAMERA_ROUTINE(F_SetViewSize,
               (SetPair<&CCamera::m_viewWidth, &CCamera::m_viewHeight, true>(r, argc, args, "camera_set_view_size")))
CAMERA_ROUTINE(F_SetViewSpeed,
               (SetPair<&CCamera::m_speedX, &CCamera::m_speedY, false>(r, argc, args, "camera_set_view_speed")))
CAMERA_ROUTINE(F_SetViewBorder,
               (SetPair<&CCamera::m_borderX, &CCamera::m_borderY, false>(r, argc, args, "camera_set_view_border")))
CAMERA_ROUTINE(F_SetViewAngle, (SetPair<&CCamera::m_angle, nullptr, true>(r, argc, args, "camera_set_view_angle")))
CAMERA_ROUTINE(F_GetViewX, (GetField<float, &CCamera::m_viewX>(r, argc, args, "camera_get_view_x")))
CAMERA_ROUTINE(F_GetViewY, (GetField<float, &CCamera::m_viewY>(r, argc, args, "camera_get_view_y")))
CAMERA_ROUTINE(F_GetViewWidth, (GetField<float, &CCamera::m_viewWidth>(r, argc, args, "camera_get_view_width")))
CAMERA_ROUTINE(F_GetViewHeight, (GetField<float, &CCamera::m_viewHeight>(r, argc, args, "camera_get_view_height")))
CAMERA_ROUTINE(F_GetSpeedX, (GetField<float, &CCamera::m_speedX>(r, argc, args, "camera_get_view_speed_x")))
CAMERA_ROUTINE(F_GetSpeedY, (GetField<float, &CCamera::m_speedY>(r, argc, args, "camera_get_view_speed_y")))
CAMERA_ROUTINE(F_GetBorderX, (GetField<float, &CCamera::m_borderX>(r, argc, args, "camera_get_view_border_x")))
CAMERA_ROUTINE(F_GetBorderY, (GetField<float, &CCamera::m_borderY>(r, argc, args, "camera_get_view_border_y")))
CAMERA_ROUTINE(F_GetAngle, (GetField<float, &CCamera::m_angle>(r, argc, args, "camera_get_view_angle")))
CAMERA_ROUTINE(F_GetTarget, (GetField<int32_t, &CCamera::m_target>(r, argc, args, "camera_get_view_target")))

#undef CAMERA_ROUTINE

// ---- views: each acts as the built-in variable of its field with the view as array index ----

template <const char* Variable> void ViewGet(RValue& result, CInstance*, CInstance* self, int argc, RValue* args)
{
    // A missing view number means view 0. With the variable view_xport, view_get_xport(2) reads
    // view_xport[2].
    const int32_t view = argc > 0 ? ZqGI32(args, 0) : 0;
    const int id = FindBuiltinVariable(Variable);
    // When the variable is not found or has no getter, the result is left as the caller passed it.
    if (id >= 0 && g_BuiltinVariables[id].getter)
        g_BuiltinVariables[id].getter(self, view, &result);
}

template <const char* Variable> void ViewSet(RValue&, CInstance*, CInstance* self, int argc, RValue* args)
{
    const int32_t view = argc > 0 ? ZqGI32(args, 0) : 0;
    RValue value;
    // A missing value is written as 0. The value is always passed on as a real, also for the
    // camera, visibility and surface variables.
    RValue_SetReal(&value, argc > 1 ? ZqGR(args, 1) : 0.0);
    const int id = FindBuiltinVariable(Variable);
    // Going through the variable's own setter gives the function the same effect as an assignment
    // to the variable in a script. The result is not written.
    if (id >= 0 && g_BuiltinVariables[id].setter)
        g_BuiltinVariables[id].setter(self, view, &value);
}

// Named arrays are needed because a string literal cannot be a template argument; each one makes
// its own pair of ViewGet and ViewSet routines.
constexpr char kViewCamera[] = "view_camera";
constexpr char kViewVisible[] = "view_visible";
constexpr char kViewXport[] = "view_xport";
constexpr char kViewYport[] = "view_yport";
constexpr char kViewWport[] = "view_wport";
constexpr char kViewHport[] = "view_hport";
constexpr char kViewSurface[] = "view_surface_id";

// Lists the same names as kCameraBuiltins, in the same order. A new built-in needs an entry in
// both tables.
constexpr BuiltinRoutine kCameraRoutines[] = {
    {"camera_create", F_CameraCreate}, {"camera_create_view", F_CameraCreateView},
    {"camera_destroy", F_CameraDestroy}, {"camera_apply", F_CameraApply},
    {"camera_get_active", F_CameraGetActive}, {"camera_get_default", F_CameraGetDefault},
    {"camera_set_default", F_CameraSetDefault}, {"camera_set_view_mat", F_CameraSetViewMat},
    {"camera_set_proj_mat", F_CameraSetProjMat}, {"camera_set_update_script", F_SetUpdateScript},
    {"camera_set_begin_script", F_SetBeginScript}, {"camera_set_end_script", F_SetEndScript},
    {"camera_set_view_pos", F_SetViewPos}, {"camera_set_view_size", F_SetViewSize},
    {"camera_set_view_speed", F_SetViewSpeed}, {"camera_set_view_border", F_SetViewBorder},
    {"camera_set_view_angle", F_SetViewAngle}, {"camera_set_view_target", F_CameraSetViewTarget},
    {"camera_get_view_mat", F_CameraGetViewMat}, {"camera_get_proj_mat", F_CameraGetProjMat},
    {"camera_get_update_script", F_GetUpdateScript}, {"camera_get_begin_script", F_GetBeginScript},
    {"camera_get_end_script", F_GetEndScript}, {"camera_get_view_x", F_GetViewX},
    {"camera_get_view_y", F_GetViewY}, {"camera_get_view_width", F_GetViewWidth},
    {"camera_get_view_height", F_GetViewHeight}, {"camera_get_view_speed_x", F_GetSpeedX},
    {"camera_get_view_speed_y", F_GetSpeedY}, {"camera_get_view_border_x", F_GetBorderX},
    {"camera_get_view_border_y", F_GetBorderY}, {"camera_get_view_angle", F_GetAngle},
    {"camera_get_view_target", F_GetTarget},
    {"view_get_camera", ViewGet<kViewCamera>}, {"view_get_visible", ViewGet<kViewVisible>},
    {"view_get_xport", ViewGet<kViewXport>}, {"view_get_yport", ViewGet<kViewYport>},
    {"view_get_wport", ViewGet<kViewWport>}, {"view_get_hport", ViewGet<kViewHport>},
    {"view_get_surface_id", ViewGet<kViewSurface>}, {"view_set_camera", ViewSet<kViewCamera>},
    {"view_set_visible", ViewSet<kViewVisible>}, {"view_set_xport", ViewSet<kViewXport>},
    {"view_set_yport", ViewSet<kViewYport>}, {"view_set_wport", ViewSet<kViewWport>},
    {"view_set_hport", ViewSet<kViewHport>}, {"view_set_surface_id", ViewSet<kViewSurface>},
};

} // namespace

// Hands over both tables in one call, so this is the one entry point the rest of the program needs
// from here.
void RegisterCameraFunctions()
{
    FUNCTION_ADD_TABLE(kCameraBuiltins, kCameraRoutines);
}
