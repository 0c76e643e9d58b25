// Setting a camera up for a view rectangle. Orthographic set-ups are cached: a view whose
// rectangle did not change since a recent frame takes its matrices from the cache instead of
// building them again.
#include "room/Room_Draw.h"

#include "core/Matrix.h"
#include "game/Run_Loop.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Surface.h"
#include "game/Run_State.h"
#include "room/Camera.h"
#include "game/Room.h"
#include "room/Room_Views.h"
#include "vm/VM_Strings.h"

#include <algorithm>
#include <cmath>

namespace {

// Lookups scan all slots in turn, so a larger cache also makes each miss dearer.
constexpr int CACHE_SLOTS = 16;

// One remembered orthographic set-up. The stamp is the frame in which it was last used, and -1
// marks an empty slot whose camera must not be read as a match.
struct CachedCamera
{
    CCamera camera;
    int32_t stamp = -1;
};

CachedCamera s_cache[CACHE_SLOTS];
int64_t s_hits = 0;

// The difference is taken in double and compared with the global epsilon, so rectangles that
// differ only by rounding count as the same.
bool Near(float a, float b)
{
    return std::fabs(double(a) - double(b)) <= g_MathEpsilon;
}

// The surface-target stack saves and restores the view through the active camera.
bool SaveCameraView(float view[5], float viewMatrix[16], float projection[16])
{
    // With no active camera the output arrays stay untouched and false tells the caller so. The
    // five numbers go out as x, y, width, height, angle, the order RestoreCameraView reads them
    // in.
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    if (camera == nullptr)
        return false;
    const float saved[5] = {camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(), camera->GetViewHeight(),
                            camera->GetViewAngle()};
    std::copy(saved, saved + 5, view);
    camera->GetViewMat(viewMatrix);
    camera->GetProjMat(projection);
    return true;
}

bool ShowWholeTarget(float width, float height)
{
    // The check is needed here because SetupDefaultCamera makes the default id active even when no
    // such camera exists.
    if (g_CameraManager.GetCamera(g_DefaultCameraId) == nullptr)
        return false;
    SetupDefaultCamera(0.0f, 0.0f, width, height, 0.0f);
    return true;
}

// An entry saved while no camera was active holds no matrices: the camera keeps the ones its
// view rectangle gives it.
bool RestoreCameraView(const float view[5], const float* viewMatrix, const float* projection)
{
    CCamera* camera = g_CameraManager.GetActiveCamera();
    if (camera == nullptr)
        return false;
    // The saved matrices must follow this call, which sets matrices of its own from the rectangle.
    // Any cache entry is also filled inside it, so the restored matrices never enter the cache.
    SetupViewCamera(camera, view[0], view[1], view[2], view[3], view[4]);
    if (viewMatrix != nullptr && projection != nullptr) {
        camera->SetViewMat(viewMatrix);
        camera->SetProjMat(projection);
        camera->Apply();
    }
    return true;
}

bool DrawingGUI()
{
    return g_DrawingGUI;
}

// The initialiser is positional, so its order must match the fields of SurfaceHooks.
const bool s_SurfaceHooksInstalled =
    (g_SurfaceHooks = SurfaceHooks{&g_ApplicationSurface, &g_ApplicationSurfaceWidth, &g_ApplicationSurfaceHeight,
                                   SaveCameraView, ShowWholeTarget, RestoreCameraView, DrawingGUI, RestoreGUIProjection},
     true);

} // namespace

// A camera that is not axis-aligned orthographic gets a look-at and perspective pair each time and
// bypasses the cache. Otherwise a matching slot is copied, or the matrices are built and then
// remembered.
void SetupViewCamera(CCamera* camera, float x, float y, float width, float height, float angle)
{
    if (!camera)
        return;
    if (!camera->IsAxisAlignedOrtho()) {
        // Degrees become radians with the sign turned. The up vector is (0, 1) at angle 0 and
        // about (-1, 0) at 90.
        const float r = -angle * 0.017453292f;
        Matrix view, projection;
        const float cx = x + width / 2.0f, cy = y + height / 2.0f;
        // The eye stands one view width away from the rectangle's centre on the negative z side
        // and looks at the plane z = 0.
        MatrixLookAt(view, Vec3{cx, cy, -width}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(r), std::cos(r), 0.0f});
        MatrixPerspective(projection, 1.0f, -(height / width), 1.0f, 32000.0f);
        camera->SetViewMat(view.m);
        camera->SetProjMat(projection.m);
        camera->Apply();
        g_ViewArea = GR_ViewArea{x, y, width, height, angle};
        SetViewBounds(x, y, width, height, angle);
        return;
    }
    for (CachedCamera& slot : s_cache) {
        const CCamera& c = slot.camera;
        if (slot.stamp != -1 && Near(c.GetViewHeight(), height) && Near(c.GetViewWidth(), width) &&
            Near(c.GetViewX(), x) && Near(c.GetViewY(), y) && Near(c.GetViewAngle(), angle)) {
            // A hit renews the stamp, which keeps views in steady use from being picked for
            // replacement.
            slot.stamp = g_FrameNumber;
            camera->CopyViewState(c);
            camera->Apply();
            ++s_hits;
            return;
        }
    }
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(angle);
    // BuildOrtho takes the centre, not the corner: x 100 with width 640 gives 420. The size and
    // angle must be set on the camera beforehand.
    camera->BuildOrtho(x + width / 2.0f, y + height / 2.0f);
    camera->Apply();
    CachedCamera* chosen = nullptr;
    for (CachedCamera& slot : s_cache)
        if (slot.stamp == -1) {
            chosen = &slot;
            break;
        }
    // With no empty slot left, the one unused for longest is replaced. The strict comparison keeps
    // the earliest slot on a tie.
    if (!chosen) {
        chosen = &s_cache[0];
        for (CachedCamera& slot : s_cache)
            if (slot.stamp < chosen->stamp)
                chosen = &slot;
    }
    chosen->stamp = g_FrameNumber;
    // The copy comes after the build, so the slot holds the finished state.
    chosen->camera.CopyViewState(*camera);
}

void SetupDefaultCamera(float x, float y, float width, float height, float angle)
{
    SetupViewCamera(g_CameraManager.GetCamera(g_DefaultCameraId), x, y, width, height, angle);
    g_CameraManager.SetActiveCamera(g_DefaultCameraId);
}

void ViewCameraCache_Clear()
{
    // Resetting the stamps is enough: the old camera data stays in place but is never matched
    // again.
    for (CachedCamera& slot : s_cache)
        slot.stamp = -1;
    s_hits = 0;
}

int ViewCameraCache_Used()
{
    int used = 0;
    for (const CachedCamera& slot : s_cache)
        used += slot.stamp != -1;
    return used;
}

int64_t ViewCameraCache_Hits()
{
    return s_hits;
}
