#pragma once
// Surfaces: off-screen render targets that games draw into and then draw, save or read back, kept
// by id with their render-target textures; and the surface-target stack behind
// surface_set_target and surface_reset_target, kept in step with the device's render-target
// stack. The application surface that the room draw draws into is one of them.
#include <cstdint>
#include <functional>

class TBitmap;

struct SurfaceEntry
{
    int32_t id;
    int32_t texture; // texture index of its render target, -1 while it has none
    int32_t width, height;
};

constexpr int SURFACE_TARGET_SLOTS = 4;
constexpr int SURFACE_STACK_SIZE = 17;

// The lowest id tried for the next new surface; it only grows, so freed ids are never reused.
extern int32_t g_NextSurfaceId;
// The surface ids bound to render-target slots 0 to 3, -1 none.
extern int32_t g_SurfaceTargets[SURFACE_TARGET_SLOTS];
// Whether new surfaces get a depth buffer (surface_depth_disable turns it off).
extern bool g_SurfaceDepthEnabled;
// Set while the room draw makes the application surface.
extern bool g_CreatingApplicationSurface;

// What the surfaces take from the room draw above them, which fills the table when it is linked
// in. Unset, no surface is the application surface and views are plain view areas.
struct SurfaceHooks
{
    // The application surface's id (APPLICATION_SURFACE_NONE while there is none) and its stored
    // size.
    int32_t* applicationSurface;
    int32_t* applicationWidth;
    int32_t* applicationHeight;
    // The active camera's view (x, y, width, height, angle) and its view and projection matrices;
    // false when no camera is active.
    bool (*saveCameraView)(float view[5], float viewMatrix[16], float projection[16]);
    // Shows the whole of a target of the size through the default camera; false without one.
    bool (*showWholeTarget)(float width, float height);
    // Sets the active camera to a saved view, and to saved matrices when given; false when no
    // camera is active.
    bool (*restoreCameraView)(const float view[5], const float* viewMatrix, const float* projection);
    // True while the GUI events draw; and the GUI projection they draw with.
    bool (*drawingGUI)();
    void (*restoreGUIProjection)();
};
extern SurfaceHooks g_SurfaceHooks;

// ---- records and textures ----

// A new surface (id -1) or a new texture for an existing id; the id, or -1.
int32_t SurfaceCreate(int32_t width, int32_t height, int32_t id);
bool SurfaceExists(int32_t id);
// The record, or null.
SurfaceEntry* SurfaceGet(int32_t id);
// The size (the application surface's stored one for it); -1 for an id without a surface.
int32_t SurfaceGetWidth(int32_t id);
int32_t SurfaceGetHeight(int32_t id);
// The surface's texture index; -1 for an id without a surface.
int32_t SurfaceGetTexture(int32_t id);
// Leaves the application surface alone unless forced.
void SurfaceFree(int32_t id, bool force);
// Frees the texture but keeps the record (null for an id without one); a surface that is a
// current target is reset first.
SurfaceEntry* SurfaceReleaseTexture(int32_t id);
// Every surface, with its texture (display reset and shutdown).
void SurfaceFreeAll();
// Raises for a surface on the target stack; false when no new texture could be made.
bool SurfaceResize(int32_t id, int32_t width, int32_t height);
// True when the id is a current target or saved by an entry of the target stack.
bool SurfaceIsOnStack(int32_t id);
// Surfaces alive (debug resource counts).
int32_t Surface_Count();
// Visits every surface in id order.
void Surface_ForEach(const std::function<void(const SurfaceEntry&)>& visit);

// ---- pixels ----

// A new 32-bit bitmap of the rectangle; parts outside the surface are reported and left 0.
TBitmap* SurfaceGrabBitmap(int32_t id, int x, int y, int width, int height);
// Writes rows of width x 4 bytes (R, G, B, A, top row first) as a PNG file in the save area.
bool SurfaceSave(const char* name, const uint8_t* pixels, int width, int height);
// A new memory-manager block of width x height x 4 bytes read back from the surface, or null.
uint8_t* Surface_ReadPixels(int32_t id);
// Uploads width x height x 4 bytes as the surface's whole texture.
void Surface_WritePixels(int32_t id, const uint8_t* bytes);

// ---- drawing (angles in degrees; false for an id without a surface) ----

bool SurfaceDraw(int32_t id, float x, float y);
bool SurfaceDrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool SurfaceDrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// Whether a whole surface drawn in white at full alpha may be copied onto the target instead (on
// unless a test turns it off to compare the two).
extern bool g_SurfaceCopyWhenExact;
// SurfaceDrawStretched in white at full alpha done as a copy of the surface's pixels, when the
// draw would give exactly them: unscaled over the whole bound target, with nothing between texel
// and pixel (no game shader, blending, alpha test, fog, stencil, depth test or masked channel).
// False, with nothing drawn, otherwise.
bool SurfaceDrawByCopy(int32_t id, float x, float y, float width, float height);
// Raises "Trying to use non-existing surface." for an id without a surface.
bool SurfaceDrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, uint32_t colour, float alpha);
bool SurfaceDrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                        float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool SurfaceDrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
                      float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

// ---- targets ----

// Makes the surface the target of a slot (0 to 3); slot 0 saves the viewport, view and targets
// to return to. False for another slot.
bool SurfaceSetTarget(int slot, int32_t id);
bool SurfaceResetTarget();
int32_t SurfaceGetTarget();
// -1 for a slot outside 0 to 3.
int32_t SurfaceGetTargetExt(int slot);
// Entries on the surface-target stack.
int32_t SurfaceStackCount();
// Before a surface's texture goes: when it is a current target, one reset runs (with an empty
// stack its slot is unbound instead, so no device level keeps the freed texture).
void SurfaceLeaveTargets(int32_t id);
