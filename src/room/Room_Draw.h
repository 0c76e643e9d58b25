#pragma once
// Drawing the running room: the frame draw through views and cameras, the layers of a view with
// their elements, the legacy backgrounds and tiles of rooms without layers, and tile maps.
// Room_DrawFrame itself is declared with the layers' services to the frame (room/Room_Layers.h).

#include <cstdint>

class CBackground;
class CCamera;
class CRoom;
struct CLayer;
struct CLayerElement;
struct CLayerTilemapElement;
struct GR_Bounds;
struct GR_Texture;
struct TexturePageEntry;

// ---- the window, as the shell gives it ----

// What the room draw needs of the window; the shell fills the table when it is linked in. Unset,
// the window is cleared to black, its whole back buffer shows the application surface, no view
// is recorded for mapping window points into rooms and the mouse stands at (0, 0).
struct RoomWindowHooks
{
    uint32_t (*windowColour)();
    // The area of the window (left, top, right, bottom) that shows the application surface.
    void (*letterboxRect)(int* left, int* top, int* right, int* bottom);
    void (*setViewRecord)(int view, float portX, float portY, float portWidth, float portHeight, float viewX,
                          float viewY, float viewWidth, float viewHeight, float angle, int targetSurface,
                          int cameraId);
    void (*clearViewRecord)(int view);
    // The mouse in window pixels.
    void (*mousePosition)(int* x, int* y);
    // The window pixel that a room position shows through a view (draw_getpixel reads it).
    void (*roomToWindow)(int view, float x, float y, int* outX, int* outY);
};
extern RoomWindowHooks g_RoomWindowHooks;

// ---- the frame draw (Room_Draw.cpp) ----

// Draws the current room for one view into the current target; the rectangle becomes the
// visible rectangle.
void DrawRoomView(const GR_Bounds& rect);
// The per-frame view update: camera updates or the legacy follow rule, the window's view records
// and the view scale factors.
void UpdateViews();
// Sizes the drawing area from the current room's visible ports (the room itself with views off).
void RoomUpdateScreenSize();
// Where a surface of the size lands in an area of width x height with its aspect kept: centred,
// with bars on two sides.
void KeepAspectRect(float surfaceWidth, float surfaceHeight, float width, float height, float* x, float* y, float* w,
                    float* h);
// Blits a surface to the window's back buffer, letterboxed when the aspect is kept.
void DrawApplicationSurface(int32_t surface, float left, float top, float width, float height, bool keepAspect,
                            bool fullState);
// Clears the current target to the window colour.
void ClearToWindowColour();
// The frame of the cursor sprite that the room draw shows at the mouse.
extern int32_t g_CursorFrame;
// Accumulated microseconds spent switching and clearing render targets in the room draw.
extern int64_t g_RenderTargetTime;

// ---- cameras of views (Room_View_Camera.cpp) ----

// Sets the camera to the rectangle and angle and applies it; orthographic cameras go through a
// cache of 16 recent set-ups. Nothing for a null camera.
void SetupViewCamera(CCamera* camera, float x, float y, float width, float height, float angle);
// SetupViewCamera on the default camera, which then becomes the active camera.
void SetupDefaultCamera(float x, float y, float width, float height, float angle);
// Empties the camera set-up cache (a new game).
void ViewCameraCache_Clear();
// Cache slots holding a set-up, and set-ups served from the cache since the last clear.
int ViewCameraCache_Used();
int64_t ViewCameraCache_Hits();

// ---- the GUI transform (Room_GUI.cpp) ----

void ComputeGUITransform(float* view, float* inverse, float* xscale, float* yscale, float* xoffset, float* yoffset);
// Sets the GUI view matrix and the GUI visible rectangle.
void ApplyGUITransform();
// The full back-buffer viewport, the GUI projection and then ApplyGUITransform.
void RestoreGUIProjection();
// Window-to-GUI matrix, kept for mapping window positions into GUI space.
extern float g_GUIInverseMatrix[16];

// ---- layers (Layer_Draw.cpp) ----

void DrawRoomLayers(const GR_Bounds& rect);
void DrawLayerInstances(const GR_Bounds& rect, int32_t type, int32_t subtype);
// The Pre-Draw walk: clears the window once before the first event that runs when clear is set;
// true when it cleared.
bool DrawLayerInstancesWithClear(const GR_Bounds& rect, int32_t type, int32_t subtype, bool clear);
struct RValue;
void RunLayerScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype);
void CallLayerEffectHook(CLayer* layer, const char* name, int32_t type, int32_t subtype);
void SetLayerShader(int32_t shader);
void ResetLayerShader(int32_t shader);
void DrawBackgroundElement(const GR_Bounds& rect, CLayer* layer, CLayerElement* element);
// An instance's Draw event, else its sprite's default draw.
class CInstance;
void DrawInstanceDefault(CInstance* inst);
// Visible and neither dead, deactivated nor awaiting destruction.
bool InstanceDrawable(const CInstance* inst);
// A tile's own rectangle (x, y, scaled width and height) meets the visible rectangle.
bool TileInView(const GR_Bounds& rect, float x, float y, float width, float height);
// Draws a sequence element through g_SequenceElementHooks.
void DrawSequenceElement(const GR_Bounds& rect, CLayer* layer, CLayerElement* element);
// layer_force_draw_depth: every layer draws at the forced depth while the flag is set.
extern bool g_LayerDrawDepthForced;
extern int32_t g_LayerForcedDepth;

// Particle systems as the room draw sees them; the particle code fills the table. Without it the
// room has no automatically drawn particle systems.
struct RoomParticleHooks
{
    // The highest depth of the automatically drawn systems, -1e9 when there are none.
    float (*highestDepth)();
    // The next such depth strictly below the given one, -1e9 when none.
    float (*nextDepthBelow)(float depth);
    // Draws every automatically drawn system at the depth.
    void (*drawAtDepth)(float depth);
    // Draws one system by id when its automatic drawing is on.
    void (*drawSystem)(int32_t id);
};
extern RoomParticleHooks g_RoomParticleHooks;

// ---- legacy rooms (Room_Legacy_Draw.cpp) ----

void DrawLegacyRoom(const GR_Bounds& rect);
void DrawLegacyDepthMerge(const GR_Bounds& rect);
void DrawLegacyInstancesParticles(const GR_Bounds& rect);

// ---- tile maps and tiles (Tilemap_Draw.cpp) ----

// Where a tileset's tiles lie on its texture. batched is false for a trimmed page image, which
// is drawn tile by tile.
struct TilesetTexture
{
    GR_Texture* texture;
    float uOffset, vOffset, uSize, vSize, uStride, vStride;
    float r, s; // the image's scale on its page
    bool batched;
};
// False when the tileset has no image to draw from.
bool GetTilesetTexture(const CBackground* tileset, TilesetTexture* out);
// With a layer, the position comes from the element and the layer, and the depth is the current
// drawing depth.
void DrawTilemap(const GR_Bounds& bounds, CLayer* layer, CLayerTilemapElement* element, float x, float y, float depth);
void DrawTile(const GR_Bounds& bounds, CBackground* tileset, uint32_t word, int32_t frame, float x, float y, float depth);
