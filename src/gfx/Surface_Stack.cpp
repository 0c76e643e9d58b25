// The surface-target stack. Every slot-0 set pushes an entry that remembers the viewport, the
// view and the targets to return to; the device's render-target stack is pushed only when the
// target really changes, and a reset pops it only when the targets differ from the saved ones,
// so redundant set and reset pairs cost no flush and no state change.
#include "gfx/Surface.h"

#include "core/Game_Data_Reader.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "vm/RuntimeError.h"

#include <algorithm>

namespace {

// What one slot-0 set must put back on its reset. The targets are those bound before the set, so
// comparing them with the current ones tells the reset whether anything changed.
struct SurfaceStackEntry
{
    int32_t viewport[4];
    float view[5]; // x, y, width, height, angle in degrees
    float viewMatrix[16];
    float projection[16];
    // When false, viewMatrix and projection were not filled by a successful camera save and must
    // not be used.
    bool cameraSaved; // the matrices hold a camera's
    uint8_t culling;
    int32_t targets[SURFACE_TARGET_SLOTS];
};

SurfaceStackEntry s_Stack[SURFACE_STACK_SIZE];
int32_t s_StackCount = 0;

// Must run before any target, viewport or view changes, as it records the current ones. It does no
// bounds check; SurfaceSetTarget has already refused a full stack.
void PushEntry()
{
    SurfaceStackEntry& entry = s_Stack[s_StackCount++];
    std::copy(g_Viewport, g_Viewport + 4, entry.viewport);
    entry.cameraSaved = g_IsVersion2Data && g_SurfaceHooks.saveCameraView != nullptr &&
                        g_SurfaceHooks.saveCameraView(entry.view, entry.viewMatrix, entry.projection);
    // Without a camera the plain view area is stored in the same five-value order, so RestoreView
    // can pass it to SetViewArea.
    if (!entry.cameraSaved) {
        const GR_ViewArea& v = g_ViewArea;
        const float view[5] = {v.x, v.y, v.width, v.height, v.angle};
        std::copy(view, view + 5, entry.view);
    }
    entry.culling = g_CullingDisabled;
    std::copy(g_SurfaceTargets, g_SurfaceTargets + SURFACE_TARGET_SLOTS, entry.targets);
}

// The viewport is set in either case; the plain view area is used only when no default camera
// could show the target.
void ShowWholeTarget(int32_t width, int32_t height)
{
    SetViewport(0, 0, width, height);
    if (!(g_IsVersion2Data && g_SurfaceHooks.showWholeTarget != nullptr &&
          g_SurfaceHooks.showWholeTarget(float(width), float(height))))
        SetViewArea(0.0f, 0.0f, float(width), float(height), 0.0f);
}

void RestoreView(const SurfaceStackEntry& entry)
{
    SetViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
    // Null matrices tell the hook to work from the view alone. If no camera is active any more,
    // the view area below takes over.
    if (g_IsVersion2Data && g_SurfaceHooks.restoreCameraView != nullptr &&
        g_SurfaceHooks.restoreCameraView(entry.view, entry.cameraSaved ? entry.viewMatrix : nullptr,
                                         entry.cameraSaved ? entry.projection : nullptr))
        return;
    SetViewArea(entry.view[0], entry.view[1], entry.view[2], entry.view[3], entry.view[4]);
}

} // namespace

int32_t g_SurfaceTargets[SURFACE_TARGET_SLOTS] = {-1, -1, -1, -1};

bool SurfaceSetTarget(int slot, int32_t id)
{
    // Compared unsigned so that a negative slot is refused too.
    if (uint32_t(slot) >= uint32_t(SURFACE_TARGET_SLOTS))
        return false;
    const bool changes = id != g_SurfaceTargets[slot];
    if (changes) {
        if (!GraphicsHasDevice())
            return false;
        // Queued vertices belong to the old target, so they are drawn before the binding changes.
        FlushVerts();
    }
    const SurfaceEntry* surface = SurfaceGet(id);
    if (surface == nullptr) {
        RuntimeError("Trying to set a surface target that does not exist.");
        return false;
    }
    GR_Texture* texture = TextureGet(surface->texture);
    if (texture == nullptr)
        return false;
    if (s_StackCount >= SURFACE_STACK_SIZE) {
        RuntimeError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // Slots 1 to 3 push no entry of their own. They are undone by the reset of the enclosing
    // slot-0 set, whose entry saved all four slots.
    if (slot != 0) {
        if (!changes)
            return true;
        g_SurfaceTargets[slot] = id;
        return SetRenderTargetSlot(slot, texture);
    }
    // Pushed even when the target stays the same, so each successful slot-0 set has an entry for
    // its reset. Setting surface 5 twice stores targets -1 and then 5: the first reset finds 5
    // still bound and pops nothing, the second finds -1 and pops the device.
    PushEntry();
    if (!changes)
        return true;
    // The entry stays with the unchanged targets, so its reset pops nothing and the two stacks
    // stay in step.
    if (!PushRenderTarget()) {
        RuntimeError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // Binds after the device push, which keeps the previous target underneath for PopRenderTarget
    // to bring back.
    SetRenderTargetSlot(0, texture);
    ShowWholeTarget(surface->width, surface->height);
    g_SurfaceTargets[0] = id;
    SetMatricesDirty();
    return true;
}

bool SurfaceResetTarget()
{
    if (s_StackCount == 0) {
        RuntimeError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    // The reference stays readable after the count drops below, because entries live in a fixed
    // array and are overwritten only by a later push.
    const SurfaceStackEntry& entry = s_Stack[s_StackCount - 1];
    bool popped = false;
    // One differing slot is enough to need a device pop, so the search stops at the first.
    for (int slot = SURFACE_TARGET_SLOTS - 1; slot >= 0 && !popped; --slot)
        popped = entry.targets[slot] != g_SurfaceTargets[slot];
    if (popped) {
        // Returns before the count changes, so the entry is still there for a later reset.
        if (!GraphicsHasDevice())
            return false;
        FlushVerts();
        PopRenderTarget();
    }
    --s_StackCount;
    std::copy(entry.targets, entry.targets + SURFACE_TARGET_SLOTS, g_SurfaceTargets);
    g_CullingDisabled = entry.culling;
    // Leaving the last target during GUI events returns to the GUI projection rather than the
    // saved view. With entries remaining, the saved view is used, and only if the target changed.
    if (g_SurfaceHooks.drawingGUI != nullptr && g_SurfaceHooks.drawingGUI() && s_StackCount == 0) {
        if (g_SurfaceHooks.restoreGUIProjection != nullptr)
            g_SurfaceHooks.restoreGUIProjection();
    } else if (popped) {
        RestoreView(entry);
    }
    if (popped)
        SetMatricesDirty();
    return true;
}

int32_t SurfaceGetTarget()
{
    return g_SurfaceTargets[0];
}

int32_t SurfaceGetTargetExt(int slot)
{
    // The unsigned comparison turns -1 into a huge value, so one test rejects both ends of the
    // range.
    return uint32_t(slot) < uint32_t(SURFACE_TARGET_SLOTS) ? g_SurfaceTargets[slot] : -1;
}

int32_t SurfaceStackCount()
{
    return s_StackCount;
}

// Saved entries count as well as current slots, because a later reset would make those ids current
// again.
bool SurfaceIsOnStack(int32_t id)
{
    for (int slot = 0; slot < SURFACE_TARGET_SLOTS; ++slot)
        if (g_SurfaceTargets[slot] == id)
            return true;
    for (int32_t i = 0; i < s_StackCount; ++i)
        for (int slot = 0; slot < SURFACE_TARGET_SLOTS; ++slot)
            if (s_Stack[i].targets[slot] == id)
                return true;
    return false;
}

void SurfaceLeaveTargets(int32_t id)
{
    for (int slot = 0; slot < SURFACE_TARGET_SLOTS; ++slot) {
        if (g_SurfaceTargets[slot] != id)
            continue;
        // One reset restores all four slots together, so the search ends here instead of going on
        // through slots that have just changed.
        if (s_StackCount > 0) {
            SurfaceResetTarget();
            return;
        }
        // With no entry to return to, the slot is cleared by hand, and slots 1 to 3 are also
        // unbound on the device.
        g_SurfaceTargets[slot] = -1;
        if (slot != 0)
            SetRenderTargetSlot(slot, nullptr);
    }
}
